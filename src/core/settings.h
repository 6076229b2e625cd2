// Settings from the command line; fixed once start-up has read them, and read
// by every layer above (the search reads razor, hd1, hd2 and cpu).
#pragma once

namespace core {

struct Settings {
    char log[512];
    int cpu;
    int omt;
    int razor;
    int report;
    int hd1;
    int hd2;
};
extern Settings settings;

} // namespace core
