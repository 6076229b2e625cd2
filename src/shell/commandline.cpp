// Command-line options.  Every option is one row of a table; the parser walks the
// arguments and lets the row's kind decide whether a value follows.
#include "shell/commandline.h"

#include <cstdio>
#include <cstdlib>
#include <strings.h>

#include "core/settings.h"
#include "core/text.h"

namespace shell {

// Rows pair a switch name, without its dash, with the setting it writes. The kind must match the
// target's real type, because the parser casts the untyped pointer by it; the size matters only
// for strings. The row with the empty name ends the lookup and must stay last.
const OptionSpec option_table[] = {
    {"log", core::settings.log, OPT_STRING, int(sizeof core::settings.log)},
    {"cpu", &core::settings.cpu, OPT_INT, 0},
    {"omt", &core::settings.omt, OPT_INT, 0},
    {"razor", &core::settings.razor, OPT_INT, 0},
    {"report", &core::settings.report, OPT_FLAG, 0},
    {"hd1", &core::settings.hd1, OPT_INT, 0},
    {"hd2", &core::settings.hd2, OPT_INT, 0},
    {"", nullptr, OPT_NONE, 0},
};

// Returns 0 once the arguments are used up, or 1 at the first one it cannot use; settings written
// before that stay changed. With "-cpu 1 -report", i goes from 1 to 3 after cpu takes its value,
// then to 4 after report is set to 1.
int parse_command_line(int argc, char** argv, const OptionSpec* table) {
    int i = 1;
    while (i < argc) {
        const char* arg = argv[i];
        if (arg[0] != '-') {
            fprintf(stderr, "Error in command line processing.  option expected at argument %d\n",
                    i);
            return 1;
        }
        // Names must match in full, ignoring case; an unknown one stops at the empty-named row.
        const OptionSpec* row = table;
        while (row->name[0] && strcasecmp(row->name, arg + 1) != 0) ++row;
        if (!row->name[0]) {
            fprintf(stderr, "Error. option %s not found.\n", arg);
            return 1;
        }
        if (row->kind < OPT_NONE || row->kind > OPT_FLAG) {
            fprintf(stderr, "Error.  Do not understand command line switch.");
            return 1;
        }
        if (row->kind == OPT_STRING || row->kind == OPT_INT || row->kind == OPT_REAL) {
            if (i + 1 >= argc) {
                fprintf(stderr, "Error.  No argument.\n");
                return 1;
            }
            // Taken as the value even if it begins with a dash; a string is cut to size - 1
            // characters.
            const char* value = argv[i + 1];
            if (row->kind == OPT_STRING)
                snprintf(static_cast<char*>(row->target), row->size, "%s", value);
            else if (row->kind == OPT_INT)
                *static_cast<int*>(row->target) = core::read_int(value);
            else
                *static_cast<double*>(row->target) = strtod(value, nullptr);
            i += 2;
        } else {
            if (row->kind == OPT_FLAG) *static_cast<int*>(row->target) = 1;
            i += 1;
        }
    }
    return 0;
}

void print_usage(const char* program) {
    fprintf(stderr, "\nusage: %s {options} \n\n", program);
    fprintf(stderr, "  -log FILE      log file name\n");
    fprintf(stderr, "  -cpu {0|1}     cpu time?\n");
    fprintf(stderr, "  -help          display this help message\n");
    fprintf(stderr, "  -lmr {1|0}     use late move reductions\n");
    fprintf(stderr, "  -ckq {1|0}     use checks in quies\n");
    fprintf(stderr, "  -nmp {1|0}     use null move pruning\n");
    fprintf(stderr, "\n");
}

// Bounds razor from above only: 12 becomes 8, while 8 or less, negatives included, stays.
void clamp_settings() {
    if (core::settings.razor > 8) core::settings.razor = 8;
}

} // namespace shell
