// The engine's tables for a test process, built once.
#pragma once
#include "board/general/tables.h"
#include "eval/startup.h"

namespace test_support {

inline void init_engine() {
    static bool done = false;
    if (done) return;
    done = true;
    board::init_tables();
    eval::init_keys_and_evaluation();
}

} // namespace test_support
