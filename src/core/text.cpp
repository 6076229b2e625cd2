/*
 * Small C-string and path helpers; split_words returns pointers into the caller's own buffer, so
 * that buffer must outlive the words.
 */
#include "core/text.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace core {

int file_exists(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 ? 1 : 0;
}

int read_int(const char* text) {
    long v = strtol(text, nullptr, 10);
    // strtol already saturates at the bounds of long, so the cast below never wraps.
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
        // Words past max_words are still cut apart but not counted.
        if (count < max_words) words[count++] = p;
        while (*p && !is_separator(*p)) ++p;
    }
    words[count] = nullptr;
    return count;
}

} // namespace core
