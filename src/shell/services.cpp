/*
 * Process-wide settings and log handle, with helpers for time, files and in-place text; of the
 * functions, only the log writer reads that shared state.
 */
#include "shell/services.h"

#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>

namespace shell {

Settings settings = {"", 0, 0, 0, 0, 10, 14};
FILE* log_file = nullptr;
const char* const version_text = "1.3.2 KZ";

void log_write(const char* fmt, ...) {
    if (!log_file) return;
    // Longer messages are cut to 8191 characters plus the terminator.
    char buf[8192];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    fputs(buf, log_file);
    fflush(log_file);
}

static long long to_ms(long long sec, long long usec) {
    return sec * 1000 + usec / 1000;
}

double now_seconds(int cpu) {
    if (cpu) {
        rusage ru;
        getrusage(RUSAGE_SELF, &ru);
        // User and system time are each cut to whole milliseconds before adding: 1.9 ms and 1.9 ms
        // give 2, not 3.
        long long ms = to_ms(ru.ru_utime.tv_sec, 0) + ru.ru_utime.tv_usec / 1000 +
                       to_ms(ru.ru_stime.tv_sec, 0) + ru.ru_stime.tv_usec / 1000;
        return double(ms) * 0.001;
    }
    timeval tv;
    gettimeofday(&tv, nullptr);
    return double(to_ms(tv.tv_sec, tv.tv_usec)) * 0.001;
}

int file_exists(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 ? 1 : 0;
}

int read_int(const char* text) {
    // strtol stops at the bounds of long on overflow, so the checks below catch even longer
    // numbers.
    long v = strtol(text, nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return int(v);
}

void to_lower(char* text) {
    for (; *text; ++text)
        if (*text >= 'A' && *text <= 'Z') *text = char(*text - 'A' + 'a');
}

static bool is_separator(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

int split_words(char* line, char** words, int max_words) {
    int count = 0;
    char* p = line;
    while (*p) {
        while (*p && is_separator(*p)) *p++ = '\0';
        if (!*p) break;
        // Words past max_words are still terminated in line but not stored, which keeps the
        // closing null within max_words + 1 entries.
        if (count < max_words) words[count++] = p;
        while (*p && !is_separator(*p)) ++p;
    }
    words[count] = nullptr;
    return count;
}

} // namespace shell
