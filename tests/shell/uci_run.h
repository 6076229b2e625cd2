// Runs UCI command text through the engine's reader and interpreter, the way
// main does, and returns what the engine printed.
#pragma once

#include <string>

#include "shell/input.h"
#include "shell/uci.h"
#include "support/capture.h"

namespace shell_test {

// Executes every line of text; returns standard output.
inline std::string run(const std::string& text) {
    std::string out = test_support::capture_stdout([&] {
        shell::input_set_text(text.c_str());
        while (!shell::input_closed()) shell::uci_poll();
    });
    shell::input_set_text(nullptr);
    return out;
}

} // namespace shell_test
