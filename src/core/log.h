// The log file named on the command line: every command received and the
// progress of the searches.  Without a log file nothing is written.
#pragma once
#include <cstdio>

namespace core {

extern FILE* log_file;

// printf-style append to the log file, flushed; nothing without a log file.
void log_write(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

} // namespace core
