#include "core/log.h"

#include <cstdarg>

namespace core {

FILE* log_file = nullptr;

void log_write(const char* fmt, ...) {
    if (!log_file) return;
    // One formatted block and one write, so that lines written by the UCI thread
    // and by the search thread never interleave inside a line.
    char buf[8192];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    fputs(buf, log_file);
    fflush(log_file);
}

} // namespace core
