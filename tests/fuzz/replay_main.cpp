// Replays files through a fuzz harness without the fuzzer: every argument is a
// file, or a directory whose files are all replayed (a missing directory holds
// nothing).  A harness check or a sanitizer report ends the run with the name
// of the input on standard error; otherwise the count of inputs is printed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

#include "harness.h"

namespace {

int replayed = 0;

void replay_file(const char* path) {
    FILE* f = fopen(path, "rb");
    if (!f) {
        fprintf(stderr, "replay: cannot open %s\n", path);
        exit(2);
    }
    static uint8_t data[1 << 20];
    size_t n = fread(data, 1, sizeof data, f);
    fclose(f);
    fprintf(stderr, "replay: %s (%zu bytes)\n", path, n);
    // A heap copy of exactly the input's size, so that reading past its end is
    // caught as it is under the fuzzer.
    uint8_t* copy = static_cast<uint8_t*>(malloc(n ? n : 1));
    memcpy(copy, data, n);
    LLVMFuzzerTestOneInput(copy, n);
    free(copy);
    ++replayed;
}

int by_name(const dirent** a, const dirent** b) {
    return strcmp((*a)->d_name, (*b)->d_name);
}

void replay_path(const char* path) {
    struct stat st;
    if (stat(path, &st) != 0) return;
    if (!S_ISDIR(st.st_mode)) {
        replay_file(path);
        return;
    }
    dirent** names = nullptr;
    int n = scandir(path, &names, nullptr, by_name);
    for (int i = 0; i < n; ++i) {
        char full[4096];
        snprintf(full, sizeof full, "%s/%s", path, names[i]->d_name);
        struct stat entry;
        if (names[i]->d_name[0] != '.' && stat(full, &entry) == 0 && S_ISREG(entry.st_mode))
            replay_file(full);
        free(names[i]);
    }
    free(names);
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) replay_path(argv[i]);
    fprintf(stderr, "replayed %d inputs\n", replayed);
    return 0;
}
