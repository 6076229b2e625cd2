// The personality file: text lines of a weight's name, its middle-game value and
// its endgame value.  Loading replaces every weight; names the file does not
// give are left at 0.
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

#include "core/text.h"
#include "eval/params.h"

namespace eval {

namespace {

// A decimal integer as the personality file writes it: optional sign, then
// digits up to the first other character; none gives 0.  Only the low 31 bits
// survive, so the arithmetic may wrap freely.
uint32_t parse_lane(const char* t) {
    bool neg = false;
    if (*t == '+' || *t == '-') neg = *t++ == '-';
    uint32_t v = 0;
    while (*t >= '0' && *t <= '9') v = v * 10u + uint32_t(*t++ - '0');
    if (neg) v = 0u - v;
    return v & 0x7FFFFFFFu;
}

} // namespace

int load_personality(const char* path) {
    if (path == nullptr || path[0] == '\0' || strcasecmp(path, "<empty>") == 0) return 0;
    if (!core::file_exists(path)) return 0;
    // Only a regular file can be a personality: a directory cannot be read, a
    // device such as /dev/zero never ends and opening a FIFO would wait for a
    // writer.  Such paths are treated like a file that cannot be opened.
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    FILE* f = fopen(path, "r");
    if (f == nullptr) return 0;

    for (int i = 0; i < NUM_PARAMS; ++i) params[i] = 0;
    char line[1023];
    while (fgets(line, sizeof line, f) != nullptr) {
        if (line[0] == '#') continue;
        char* words[5];
        int n = 0;
        char* save = nullptr;
        for (char* w = strtok_r(line, " \t\r\n", &save); w != nullptr;
             w = strtok_r(nullptr, " \t\r\n", &save)) {
            if (n < 4) words[n] = w;
            ++n;
        }
        if (n != 3) continue;
        for (int i = 0; i < NUM_PARAMS; ++i)
            if (strcmp(words[0], param_names[i]) == 0) {
                params[i] = (uint64_t(parse_lane(words[1])) << 32) | parse_lane(words[2]);
                break;
            }
    }
    fclose(f);
    build_eval_tables();
    return 1;
}

} // namespace eval
