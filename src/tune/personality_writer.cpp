/*
 * Prints the weights in force as text, the commented header first, and can put that text in place
 * of a file on disk. The text goes to a ".tmp" file beside the target, which is renamed only once
 * writing and closing succeeded.
 */
#include "tune/personality_writer.h"

#include <cstring>
#include <string>

#include "eval/params.h"

namespace tune {

void write_personality(FILE* out, const char* header) {
    for (const char* line = header; line && *line;) {
        const char* end = strchr(line, '\n');
        size_t len = end ? size_t(end - line) : strlen(line);
        fprintf(out, "# %.*s\n", int(len), line);
        line += len + (end ? 1 : 0);
    }
    for (int i = 0; i < eval::NUM_PARAMS; ++i)
        fprintf(out, "%s %d %d\n", eval::param_names[i], eval::mg_of(eval::params[i]),
                eval::eg_of(eval::params[i]));
}

bool save_personality(const char* path, const char* header) {
    std::string tmp = std::string(path) + ".tmp";
    FILE* f = fopen(tmp.c_str(), "w");
    if (!f) return false;
    write_personality(f, header);
    bool ok = ferror(f) == 0;
    // fclose stands before ok so that the file is closed even after a write error.
    ok = fclose(f) == 0 && ok;
    if (ok) ok = rename(tmp.c_str(), path) == 0;
    if (!ok) remove(tmp.c_str());
    return ok;
}

} // namespace tune
