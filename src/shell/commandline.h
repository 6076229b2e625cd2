// The command line: a table of options, each writing one setting.
#pragma once

namespace shell {

enum OptionKind { OPT_NONE = 0, OPT_STRING = 1, OPT_INT = 2, OPT_REAL = 3, OPT_FLAG = 4 };

struct OptionSpec {
    const char* name; // "" ends the table
    void* target;     // char[size], int or double, by kind
    int kind;
    int size; // bytes of a text target
};

// The engine's options, writing into shell::settings.
extern const OptionSpec option_table[];

// Returns 0, or 1 after printing what was wrong on standard error.
int parse_command_line(int argc, char** argv, const OptionSpec* table);
void print_usage(const char* program);
// Brings parsed settings into their working range (razor at most 8).
void clamp_settings();

} // namespace shell
