// Small shared services: settings, the log writer, the clock and text helpers.
#pragma once
#include <cstdio>

namespace shell {

// Settings from the command line; fixed once start-up has read them.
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

extern FILE* log_file;

extern const char* const version_text; // "1.3.2 KZ"

// printf-style append to the log file, flushed; nothing without a log file.
void log_write(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Seconds in whole milliseconds: wall clock, or process CPU time when cpu != 0.
double now_seconds(int cpu);
int file_exists(const char* path);
// Leading digits with an optional sign, 0 when there are none; a number beyond
// an int stops at the int's bounds (a huge depth stays a huge one).
int read_int(const char* text);
void to_lower(char* text);
// Splits line in place at blanks, tabs, line feeds and carriage returns; words
// must hold max_words + 1 entries.  Returns the count; words[count] is null.
int split_words(char* line, char** words, int max_words = 4095);

} // namespace shell
