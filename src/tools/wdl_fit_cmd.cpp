// orlo-tools wdl-fit DATA -out FILE|-print|-check [-records] [-net FILE|builtin|off]
// [-holdout PERCENT] [-threads N]: fits the win/draw/loss model of one
// evaluation to the results of the labelled positions in DATA (text lines, or
// datagen's 32-byte records), prints its constants as the engine's table takes
// them, the log-loss on the training and held-back positions and the
// calibration of its chances on the held-back ones; -check measures the
// constants in force instead of fitting.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "eval/evaluate.h"
#include "eval/nnue_network.h"
#include "search/wdl.h"
#include "tools/commands.h"
#include "tune/data.h"
#include "tune/records.h"
#include "tune/score.h"
#include "tune/wdl_fit.h"

namespace tools {

namespace {

const char* const usage_text =
    "usage: orlo-tools wdl-fit DATA -out FILE|-print|-check [-records]\n"
    "                  [-net FILE|builtin|off] [-holdout PERCENT] [-threads N]\n";

// Where the fit starts: an even curve of a few pawns' width whatever the
// material, and no shift, so that the result does not depend on the constants
// in force.
constexpr search::WdlModel FIT_START = {.offset = {100.0, 100.0}, .scale = {100.0, 100.0}};
// The calibration check: every group of at least this many held-back
// positions within this many percentage points of its prediction.
constexpr long CHECK_MIN_GROUP = 500;
constexpr double CHECK_TOLERANCE = 5.0;
constexpr int DEFAULT_HOLDOUT = 10;

struct FitArgs {
    const char* data = nullptr;
    const char* out = nullptr;
    bool print = false;
    bool check = false;   // no fit: the constants in force against all of DATA
    bool records = false; // DATA is datagen's records
    const char* net = "builtin";
    int holdout = -1; // -1: not given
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
        } else if (strcmp(arg, "-check") == 0) {
            a.check = true;
        } else if (strcmp(arg, "-records") == 0) {
            a.records = true;
        } else if (strcmp(arg, "-net") == 0 && value) {
            a.net = value, ++i;
        } else if (strcmp(arg, "-holdout") == 0) {
            ok = number(a.holdout, 0, 99);
        } else if (strcmp(arg, "-threads") == 0) {
            ok = number(a.threads, 1, 1024);
        } else {
            ok = false;
        }
        if (!ok) return false;
    }
    // One of the three: the constants go to a file or only to the screen, or
    // no constants are fitted.  A check holds nothing back: it fits nothing.
    const int modes = (a.out != nullptr) + a.print + a.check;
    return a.data && modes == 1 && !(a.check && a.holdout >= 0);
}

const char* table_name(bool network) {
    return network ? "wdl_network_model" : "wdl_weights_model";
}

void format_table(const search::WdlModel& m, bool network, char* out, size_t cap) {
    snprintf(out, cap,
             "const WdlModel %s = {.offset = {%.2f, %.2f}, .scale = {%.2f, %.2f}, "
             ".offset_bend = %.2f, .scale_bend = %.2f, .shift = %.2f};",
             table_name(network), m.offset[0], m.offset[1], m.scale[0], m.scale[1], m.offset_bend,
             m.scale_bend, m.shift);
}

// The curves at the three points (the bends as the values they give at the
// middle one) and the shift.
void print_constants(const search::WdlModel& m) {
    const search::WdlCurve middle = search::wdl_curve(m, search::WDL_MIDDLE_MATERIAL);
    printf("offset %.2f cp with bare kings, %.2f cp with half the material, %.2f cp with all of "
           "it; steepness %.2f cp, %.2f cp, %.2f cp; shift %.2f cp\n",
           m.offset[0], middle.offset, m.offset[1], m.scale[0], middle.scale, m.scale[1], m.shift);
}

// Prints the calibration table of one chance over the points and its check.
void print_calibration(const char* what, const char* where, const search::WdlModel& m,
                       const tune::WdlPoint* points, size_t n) {
    std::vector<int> predicted(n);
    std::unique_ptr<bool[]> happened(new bool[n]);
    const bool win = strcmp(what, "win") == 0;
    for (size_t i = 0; i < n; ++i) {
        const search::Wdl w = search::wdl_of_score(m, points[i].score, points[i].material);
        predicted[i] = win ? w.win : w.loss;
        happened[i] = points[i].outcome == (win ? tune::WDL_WIN : tune::WDL_LOSS);
    }
    tune::Calibration c = tune::calibrate(predicted.data(), happened.get(), n);
    printf("\ncalibration of the %s chance on %s (side to move's view):\n", what, where);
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
}

// What was read, and where the held-back part begins.
struct Data {
    std::vector<tune::Sample> samples;
    std::vector<uint8_t> game_starts; // records only: 1 where a game starts
    char read[80];                    // the counts line's start: what was read
    char skipped[80];                 // and its end: what was skipped
};

// Reads DATA as text lines or as records; false when it cannot be read.
bool read_data(const FitArgs& a, Data& d) {
    FILE* in = fopen(a.data, a.records ? "rb" : "r");
    if (!in) {
        fprintf(stderr, "orlo-tools wdl-fit: cannot open %s\n", a.data);
        return false;
    }
    if (a.records) {
        tune::RecordSummary r = tune::read_records(in, a.data, d.samples, &d.game_starts, stderr);
        fclose(in);
        if (r.fault) return false;
        long games = 0;
        for (uint8_t start : d.game_starts) games += start;
        snprintf(d.read, sizeof d.read, "%ld records read (%ld games)", r.records, games);
        snprintf(d.skipped, sizeof d.skipped, "%s",
                 r.torn_bytes ? "a torn last record skipped" : "no torn record");
        return true;
    }
    tune::DataSummary t = tune::read_samples(in, a.data, d.samples, stderr);
    fclose(in);
    snprintf(d.read, sizeof d.read, "%ld lines read", t.lines);
    snprintf(d.skipped, sizeof d.skipped, "%ld malformed lines skipped", t.malformed);
    return true;
}

// The first held-back position: the last `holdout` percent of the positions,
// and in a record file from the start of the game that reaches that point, so
// that no game is on both sides.
size_t split_at(const Data& d, int holdout) {
    const size_t n = d.samples.size();
    size_t at = n - n * size_t(holdout) / 100;
    if (d.game_starts.empty() || at == n) return at;
    while (at < n && !d.game_starts[at]) ++at;
    return at;
}

} // namespace

int cmd_wdl_fit(int argc, char** argv) {
    FitArgs args;
    if (!parse_args(argc, argv, args)) {
        fputs(usage_text, stderr);
        return 2;
    }
    bool network = false;
    if (!use_network_arg("wdl-fit", args.net, network)) return 1;
    Data data;
    if (!read_data(args, data)) return 1;
    const size_t n = data.samples.size();
    const int holdout = args.holdout >= 0 ? args.holdout : DEFAULT_HOLDOUT;
    // A check fits nothing: every position is measured.
    const size_t train = args.check ? 0 : split_at(data, holdout);
    const size_t held = n - train;
    if (n == 0 || (!args.check && train == 0)) {
        fprintf(stderr, "orlo-tools wdl-fit: %s holds no position to %s\n", args.data,
                args.check ? "check" : "fit to");
        return 1;
    }

    const int threads = args.threads ? args.threads : int(std::thread::hardware_concurrency());
    tune::Scorer scorer;
    tune::scorer_init(scorer, threads);
    tune::scorer_use_network(scorer, network);
    std::vector<int> scores(n);
    tune::score_samples(scorer, data.samples.data(), n, scores.data());
    std::vector<tune::WdlPoint> points(n);
    for (size_t i = 0; i < n; ++i) points[i] = tune::wdl_point(data.samples[i], scores[i]);
    const tune::WdlPoint* held_points = points.data() + train;

    if (args.check)
        printf("%s, %zu positions (all checked against the constants in force), %s\n", data.read, n,
               data.skipped);
    else
        printf("%s, %zu positions (%zu for the fit, %zu held back: the last %d %%%s), %s\n",
               data.read, n, train, held, holdout, args.records ? " from the start of a game" : "",
               data.skipped);
    char evaluator[64];
    if (network)
        snprintf(evaluator, sizeof evaluator, "the network %s", eval::network.name);
    else
        snprintf(evaluator, sizeof evaluator, "the 43 weights");
    printf("quiescence scores of %s on %d threads, %.0f positions a second\n", evaluator,
           scorer.threads, scorer.seconds > 0 ? double(scorer.scored) / scorer.seconds : 0.0);

    const search::WdlModel& in_force = search::wdl_model_for(network);
    if (args.check) {
        printf("the constants in force, %s (src/search/wdl.cpp):\n", table_name(network));
        print_constants(in_force);
        printf("log-loss, nats a position: %.5f (the outcomes' frequencies alone: %.5f)\n",
               tune::wdl_log_loss(in_force, points.data(), n),
               tune::wdl_frequency_loss(points.data(), n, points.data(), n));
        print_calibration("win", "all the positions", in_force, points.data(), n);
        print_calibration("loss", "all the positions", in_force, points.data(), n);
        return 0;
    }

    tune::WdlFitResult fit = tune::fit_wdl(points.data(), train, FIT_START);
    const search::WdlModel& m = fit.model;
    printf("fitted in %d steps%s\n", fit.steps, fit.converged ? "" : " (step limit reached)");
    print_constants(m);
    char table[224];
    format_table(m, network, table, sizeof table);
    printf("the table (src/search/wdl.cpp):\n    %s\n", table);
    printf("log-loss, nats a position: training %.5f (the outcomes' frequencies alone: %.5f)",
           fit.loss, tune::wdl_frequency_loss(points.data(), train, points.data(), train));
    if (held)
        printf(", held back %.5f (%.5f; the constants in force: %.5f)\n",
               tune::wdl_log_loss(m, held_points, held),
               tune::wdl_frequency_loss(points.data(), train, held_points, held),
               tune::wdl_log_loss(in_force, held_points, held));
    else
        printf(", nothing held back\n");

    if (held) {
        print_calibration("win", "the held-back positions", m, held_points, held);
        print_calibration("loss", "the held-back positions", m, held_points, held);
    }

    if (args.out) {
        FILE* f = fopen(args.out, "w");
        if (!f ||
            fprintf(f,
                    "// orlo-tools wdl-fit %s: quiescence scores of %s, %zu positions for the "
                    "fit, %zu held back\n"
                    "%s\n",
                    args.data, evaluator, train, held, table) < 0 ||
            fclose(f) != 0) {
            fprintf(stderr, "orlo-tools wdl-fit: cannot write %s\n", args.out);
            return 1;
        }
        printf("wrote %s\n", args.out);
    }
    return 0;
}

} // namespace tools
