// orlo-tools wdl-fit DATA -out FILE|-print [-holdout PERCENT] [-threads N]:
// fits the win/draw/loss model to the results of the labelled positions in
// DATA, prints its constants as the engine's table takes them, the log-loss
// on the training and held-back positions and the calibration of its chances
// on the held-back ones.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "search/wdl.h"
#include "tools/commands.h"
#include "tune/data.h"
#include "tune/score.h"
#include "tune/wdl_fit.h"

namespace tools {

namespace {

const char* const usage_text =
    "usage: orlo-tools wdl-fit DATA -out FILE|-print [-holdout PERCENT] [-threads N]\n";

// Where the fit starts: an even curve of a few pawns' width whatever the
// material, so that the result does not depend on the constants in force.
constexpr search::WdlModel FIT_START = {.offset = {100.0, 100.0}, .scale = {100.0, 100.0}};
// The calibration check: every group of at least this many held-back
// positions within this many percentage points of its prediction.
constexpr long CHECK_MIN_GROUP = 500;
constexpr double CHECK_TOLERANCE = 5.0;

struct FitArgs {
    const char* data = nullptr;
    const char* out = nullptr;
    bool print = false;
    int holdout = 10;
    int threads = 0;
};

bool parse_args(int argc, char** argv, FitArgs& a) {
    for (int i = 0; i < argc; ++i) {
        const char* arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        auto number = [&](int& out, int low, int high) {
            char* end = nullptr;
            long v = value ? strtol(value, &end, 10) : 0;
            if (!value || !*value || *end || v < low || v > high) return false;
            out = int(v);
            ++i;
            return true;
        };
        bool ok = true;
        if (arg[0] != '-') {
            if (a.data) return false;
            a.data = arg;
        } else if (strcmp(arg, "-out") == 0 && value) {
            a.out = value, ++i;
        } else if (strcmp(arg, "-print") == 0) {
            a.print = true;
        } else if (strcmp(arg, "-holdout") == 0) {
            ok = number(a.holdout, 0, 99);
        } else if (strcmp(arg, "-threads") == 0) {
            ok = number(a.threads, 1, 1024);
        } else {
            ok = false;
        }
        if (!ok) return false;
    }
    // One of the two, not both: the constants go to a file or only to the screen.
    return a.data && (a.out != nullptr) != a.print;
}

void format_table(const search::WdlModel& m, char* out, size_t cap) {
    snprintf(out, cap,
             "const WdlModel wdl_model = {.offset = {%.2f, %.2f}, .scale = {%.2f, %.2f}};",
             m.offset[0], m.offset[1], m.scale[0], m.scale[1]);
}

// Prints the calibration table of one chance and its check; returns the check.
tune::CalibrationCheck print_calibration(const char* what, const int* predicted,
                                         const bool* happened, size_t n) {
    tune::Calibration c = tune::calibrate(predicted, happened, n);
    printf("\ncalibration of the %s chance on the held-back positions (side to move's view):\n",
           what);
    printf("  predicted  positions  mean predicted  observed  difference\n");
    for (int g = 0; g < 10; ++g) {
        const tune::CalibrationGroup& row = c.groups[g];
        char range[16];
        snprintf(range, sizeof range, "%d-%d %%", 10 * g, 10 * g + 10);
        if (row.count == 0) {
            printf("  %-9s  %9ld\n", range, row.count);
            continue;
        }
        printf("  %-9s  %9ld  %12.1f %%  %6.1f %%  %+8.1f\n", range, row.count, row.predicted,
               row.observed, row.observed - row.predicted);
    }
    tune::CalibrationCheck check = tune::check_calibration(c, CHECK_MIN_GROUP, CHECK_TOLERANCE);
    if (check.groups_checked == 0)
        printf("check (observed within %.0f points of predicted in every group of at least %ld "
               "positions): no group is that large, nothing to check\n",
               CHECK_TOLERANCE, CHECK_MIN_GROUP);
    else
        printf("check (observed within %.0f points of predicted in every group of at least %ld "
               "positions): %s (%d group%s, largest difference %.1f points)\n",
               CHECK_TOLERANCE, CHECK_MIN_GROUP, check.passed ? "passed" : "FAILED",
               check.groups_checked, check.groups_checked == 1 ? "" : "s", check.worst);
    return check;
}

} // namespace

int cmd_wdl_fit(int argc, char** argv) {
    FitArgs args;
    if (!parse_args(argc, argv, args)) {
        fputs(usage_text, stderr);
        return 2;
    }
    FILE* in = fopen(args.data, "r");
    if (!in) {
        fprintf(stderr, "orlo-tools wdl-fit: cannot open %s\n", args.data);
        return 1;
    }
    std::vector<tune::Sample> samples;
    tune::DataSummary data = tune::read_samples(in, args.data, samples, stderr);
    fclose(in);
    // The held-back part is the end of the file: the data is written game by
    // game, so it shares no game with the training part.
    const size_t held = samples.size() * size_t(args.holdout) / 100;
    const size_t train = samples.size() - held;
    if (train == 0) {
        fprintf(stderr, "orlo-tools wdl-fit: %s holds no position to fit to\n", args.data);
        return 1;
    }

    const int threads = args.threads ? args.threads : int(std::thread::hardware_concurrency());
    tune::Scorer scorer;
    tune::scorer_init(scorer, threads);
    std::vector<int> scores(samples.size());
    tune::score_samples(scorer, samples.data(), samples.size(), scores.data());
    std::vector<tune::WdlPoint> points(samples.size());
    for (size_t i = 0; i < samples.size(); ++i) points[i] = tune::wdl_point(samples[i], scores[i]);
    const tune::WdlPoint* held_points = points.data() + train;

    printf("%ld lines read, %ld positions (%zu for the fit, %zu held back: the last %d %%), %ld "
           "malformed lines skipped\n",
           data.lines, data.samples, train, held, args.holdout, data.malformed);
    printf("quiescence scores on %d threads, %.0f positions a second\n", scorer.threads,
           scorer.seconds > 0 ? double(scorer.scored) / scorer.seconds : 0.0);

    tune::WdlFitResult fit = tune::fit_wdl(points.data(), train, FIT_START);
    const search::WdlModel& m = fit.model;
    printf("fitted in %d steps%s\n", fit.steps, fit.converged ? "" : " (step limit reached)");
    printf("offset %.2f cp with bare kings, %.2f cp with the full material; steepness %.2f cp, "
           "%.2f cp\n",
           m.offset[0], m.offset[1], m.scale[0], m.scale[1]);
    char table[160];
    format_table(m, table, sizeof table);
    printf("the table (src/search/wdl.cpp):\n    %s\n", table);
    printf("log-loss, nats a position: training %.5f (the outcomes' frequencies alone: %.5f)",
           fit.loss, tune::wdl_frequency_loss(points.data(), train, points.data(), train));
    if (held)
        printf(", held back %.5f (%.5f)\n", tune::wdl_log_loss(m, held_points, held),
               tune::wdl_frequency_loss(points.data(), train, held_points, held));
    else
        printf(", nothing held back\n");

    if (held) {
        std::vector<int> win(held), loss(held);
        std::unique_ptr<bool[]> won(new bool[held]), lost(new bool[held]);
        for (size_t i = 0; i < held; ++i) {
            const search::Wdl w =
                search::wdl_of_score(m, held_points[i].score, held_points[i].material);
            win[i] = w.win;
            loss[i] = w.loss;
            won[i] = held_points[i].outcome == tune::WDL_WIN;
            lost[i] = held_points[i].outcome == tune::WDL_LOSS;
        }
        print_calibration("win", win.data(), won.get(), held);
        print_calibration("loss", loss.data(), lost.get(), held);
    }

    if (args.out) {
        FILE* f = fopen(args.out, "w");
        if (!f ||
            fprintf(f,
                    "// orlo-tools wdl-fit %s: %zu positions for the fit, %zu held back\n"
                    "%s\n",
                    args.data, train, held, table) < 0 ||
            fclose(f) != 0) {
            fprintf(stderr, "orlo-tools wdl-fit: cannot write %s\n", args.out);
            return 1;
        }
        printf("wrote %s\n", args.out);
    }
    return 0;
}

} // namespace tools
