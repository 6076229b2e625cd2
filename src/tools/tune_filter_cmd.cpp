// orlo-tools tune-filter DATA -out FILE [-threads N]: keeps the labelled
// positions that the evaluation can judge by itself: not in check, and with a
// quiescence search that leaves the static score as it is.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tools/commands.h"
#include "tune/data.h"
#include "tune/score.h"

namespace tools {

// Reads the samples together with their source lines, has the scorer flag the quiet ones, and
// writes the flagged lines out unchanged in their original order. Samples, lines and flags are
// parallel arrays tied together by index alone, so none may be sorted or thinned out by itself.
// Returns 2 for a usage error and 1 when a file cannot be opened or written.
int cmd_tune_filter(int argc, char** argv) {
    const char* data = nullptr;
    const char* out = nullptr;
    int threads = int(std::thread::hardware_concurrency());
    bool ok = true;
    for (int i = 0; i < argc && ok; ++i) {
        if (strcmp(argv[i], "-out") == 0 && i + 1 < argc) {
            out = argv[++i];
        } else if (strcmp(argv[i], "-threads") == 0 && i + 1 < argc) {
            threads = atoi(argv[++i]);
            // atoi gives 0 for text that does not start with a number, so this test refuses such
            // text as well as 0 and negative counts.
            ok = threads >= 1;
        } else if (argv[i][0] != '-' && !data) {
            data = argv[i];
        } else {
            // Also reached by an option whose value is missing at the end of the line and by a
            // second DATA.
            ok = false;
        }
    }
    if (!ok || !data || !out) {
        fprintf(stderr, "usage: orlo-tools tune-filter DATA -out FILE [-threads N]\n");
        return 2;
    }
    FILE* in = fopen(data, "r");
    if (!in) {
        fprintf(stderr, "orlo-tools tune-filter: cannot open %s\n", data);
        return 1;
    }
    std::vector<tune::Sample> samples;
    std::vector<std::string> lines;
    tune::DataSummary sum = tune::read_samples(in, data, samples, stderr, &lines);
    fclose(in);

    tune::Scorer scorer;
    tune::scorer_init(scorer, threads);
    std::vector<char> quiet;
    tune::mark_quiet(scorer, samples.data(), samples.size(), quiet);

    // Opening with "w" empties an existing file, so it waits until DATA has been read and closed.
    FILE* f = fopen(out, "w");
    if (!f) {
        fprintf(stderr, "orlo-tools tune-filter: cannot write %s\n", out);
        return 1;
    }
    size_t kept = 0;
    for (size_t i = 0; i < samples.size(); ++i)
        if (quiet[i]) {
            fprintf(f, "%s\n", lines[i].c_str());
            ++kept;
        }
    bool written = ferror(f) == 0;
    // fclose flushes what is still buffered and can fail even if each fprintf succeeded. It stands
    // before the && so that the file is closed after an earlier error too.
    written = fclose(f) == 0 && written;
    printf("kept %zu of %zu positions, %ld malformed lines skipped\n", kept, samples.size(),
           sum.malformed);
    return written ? 0 : 1;
}

} // namespace tools
