// orlo-tools tune DATA -out FILE [options]: fits the weights to the results of
// the labelled positions in DATA and writes them as a personality file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "eval/params.h"
#include "tools/commands.h"
#include "tune/data.h"
#include "tune/personality_writer.h"
#include "tune/score.h"
#include "tune/tuner.h"

namespace tools {

namespace {

// Turns the command line into a TuneArgs, splits the samples into a training and a held-back part,
// and lets run_tuning do the fitting. A single Record, owned by cmd_tune, travels through
// run_tuning as an untyped context pointer and comes back in save_after_pass, which builds the
// file's header from it and the current progress. The Record therefore has to be filled in before
// the tuning starts. A bad option or weight name ends with 2 before any file is opened, a file or
// data failure with 1.
const char* const usage_text =
    "usage: orlo-tools tune DATA -out FILE [-start FILE] [-weights NAME,NAME,...]\n"
    "                  [-threads N] [-passes N] [-min-gain X] [-holdout PERCENT]\n"
    "                  [-max-change PERCENT] [-stop-on-held]\n";

// The strings point into argv and are not copied. Null in data or out means not given, which
// parse_args refuses at its end; null in start or weights selects the default behaviour.
struct TuneArgs {
    const char* data = nullptr;
    const char* out = nullptr;
    const char* start = nullptr;
    const char* weights = nullptr;
    // 0 stands for not given and is replaced by the hardware's thread count; the option itself
    // accepts nothing below 1.
    int threads = 0;
    int passes = 100;
    double min_gain = 1e-6;
    int holdout = 10;
    int max_change = 0; // percent, 0: unbounded
    bool stop_on_held = false;
};

// What the header of the written file says; filled as the tuning goes.
struct Record {
    // Borrowed from cmd_tune, so the arguments must outlive every save.
    const TuneArgs* args;
    size_t positions, train, held;
    long malformed;
    std::string tuned_names;
    std::string bound; // how far a weight may move
    // Result of the latest save only: a later success clears an earlier failure, and the other way
    // round.
    bool saved;
};

std::string header_of(const Record& r, const tune::TuneProgress& p) {
    // snprintf cuts the text at this size, so long paths or a long weight list shorten the header
    // instead of overrunning the buffer.
    char text[1024];
    snprintf(text, sizeof text,
             "Made by orlo-tools tune from %s: %zu positions (%zu for training, %zu held back),"
             " %ld malformed lines skipped\n"
             "Fitted a logistic curve of the quiescence score (White's view) to the game"
             " results\n"
             "Started from %s; weights tuned: %s; %s\n"
             "Logistic scale K %.6f, %d passes%s\n"
             "Mean squared error: training %.7f -> %.7f, held back %.7f -> %.7f",
             r.args->data, r.positions, r.train, r.held, r.malformed,
             r.args->start ? r.args->start : "the built-in weights", r.tuned_names.c_str(),
             r.bound.c_str(), p.k, p.passes,
             r.args->stop_on_held ? " (stopping once the held-back error rises)" : "",
             p.train_before, p.train_error, p.held_before, p.held_error);
    return text;
}

// Has the signature run_tuning expects of its callback; context must be the Record given along
// with it. A failed write is reported and remembered but does not stop the tuning.
void save_after_pass(const tune::TuneProgress& p, void* context) {
    Record& r = *static_cast<Record*>(context);
    r.saved = tune::save_personality(r.args->out, header_of(r, p).c_str());
    if (!r.saved) fprintf(stderr, "orlo-tools tune: cannot write %s\n", r.args->out);
}

// Marks the weights named in list ("a,b,c"); returns the first unknown name or "".
std::string mark_weights(const char* list, bool* tuned) {
    std::string names(list);
    size_t at = 0;
    // The <= lets a trailing comma count as one more, empty name: for "a," the second round starts
    // at 2, the length of the string, and finds "". With < that typing slip would pass unnoticed.
    while (at <= names.size()) {
        size_t comma = names.find(',', at);
        // With no further comma the length is npos, which makes substr take the rest of the
        // string.
        std::string name = names.substr(at, comma == std::string::npos ? comma : comma - at);
        int found = -1;
        for (int i = 0; i < eval::NUM_PARAMS; ++i)
            if (name == eval::param_names[i]) found = i;
        // An empty name gets a text of its own because an empty return value means that all names
        // were found. Flags set before the failure stay set, so the caller must give up.
        if (found < 0) return name.empty() ? std::string("(an empty name)") : name;
        tuned[found] = true;
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return "";
}

// Fills a from the arguments; false means a usage error, and a may then be half filled. A repeated
// option overwrites the earlier value, while a second DATA is refused.
bool parse_args(int argc, char** argv, TuneArgs& a) {
    for (int i = 0; i < argc; ++i) {
        const char* arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        // Reads the value after the current option into out and steps over it, so the loop does
        // not take it for DATA. On failure neither out nor i changes.
        auto number = [&](int& out, int low) {
            char* end = nullptr;
            long v = value ? strtol(value, &end, 10) : 0;
            // The null test must come first, since end is set only when strtol ran. The upper
            // limit keeps v within int and also catches strtol's clamped result for huge numbers.
            if (!value || *end || v < low || v > 1000000) return false;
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
        } else if (strcmp(arg, "-start") == 0 && value) {
            a.start = value, ++i;
        } else if (strcmp(arg, "-weights") == 0 && value) {
            a.weights = value, ++i;
        } else if (strcmp(arg, "-threads") == 0) {
            ok = number(a.threads, 1);
        } else if (strcmp(arg, "-passes") == 0) {
            ok = number(a.passes, 0);
        } else if (strcmp(arg, "-holdout") == 0) {
            // Below 100, so that a file with any sample leaves at least one for training: 99
            // percent of 5 samples rounds down to 4.
            ok = number(a.holdout, 0) && a.holdout < 100;
        } else if (strcmp(arg, "-stop-on-held") == 0) {
            a.stop_on_held = true;
        } else if (strcmp(arg, "-max-change") == 0) {
            ok = number(a.max_change, 0);
        } else if (strcmp(arg, "-min-gain") == 0 && value) {
            char* end = nullptr;
            a.min_gain = strtod(value, &end);
            // The comparison is false for NaN too, so "nan" is refused along with negative
            // numbers.
            ok = *end == '\0' && a.min_gain >= 0;
            ++i;
        } else {
            ok = false;
        }
        if (!ok) return false;
    }
    return a.data && a.out;
}

} // namespace

int cmd_tune(int argc, char** argv) {
    TuneArgs args;
    if (!parse_args(argc, argv, args)) {
        fputs(usage_text, stderr);
        return 2;
    }
    tune::TuneOptions options{};
    options.max_passes = args.passes;
    options.min_gain = args.min_gain;
    // From percent to a fraction: 25 becomes 0.25, and 0 stays 0 for no limit.
    options.max_change = args.max_change / 100.0;
    options.stop_on_held = args.stop_on_held;
    Record record{&args, 0, 0, 0, 0, "all 43", "each within the tuner's bounds", false};
    if (args.max_change)
        record.bound = "each within " + std::to_string(args.max_change) + "% of its starting value";
    if (args.weights) {
        // mark_weights only switches flags on, so the weights not named keep the state that the
        // empty braces gave them.
        std::string unknown = mark_weights(args.weights, options.tuned);
        if (!unknown.empty()) {
            fprintf(stderr, "orlo-tools tune: no weight is named %s\n", unknown.c_str());
            return 2;
        }
        record.tuned_names = args.weights;
    } else {
        for (bool& t : options.tuned) t = true;
    }
    // Loaded before the tuning, which is to start from these weights instead of the built-in ones.
    if (args.start && !eval::load_personality(args.start)) {
        fprintf(stderr, "orlo-tools tune: cannot read the personality file %s\n", args.start);
        return 1;
    }

    FILE* in = fopen(args.data, "r");
    if (!in) {
        fprintf(stderr, "orlo-tools tune: cannot open %s\n", args.data);
        return 1;
    }
    std::vector<tune::Sample> train;
    tune::DataSummary data = tune::read_samples(in, args.data, train, stderr);
    fclose(in);
    // The held-back part is the end of the file: the data is written game by
    // game, so it shares no game with the training part.
    size_t held_count = train.size() * size_t(args.holdout) / 100;
    // Copied out before train is cut, since the resize destroys these elements. The division
    // rounds down: 1005 samples at 10 percent give 100 held back and 905 for training, and 9
    // samples give none held back.
    std::vector<tune::Sample> held(train.end() - long(held_count), train.end());
    train.resize(train.size() - held_count);
    record.positions = size_t(data.samples);
    record.train = train.size();
    record.held = held.size();
    record.malformed = data.malformed;
    // As the holdout is below 100 percent, this happens only when no sample was read at all.
    if (train.empty()) {
        fprintf(stderr, "orlo-tools tune: %s holds no position to train on\n", args.data);
        return 1;
    }

    int threads = args.threads ? args.threads : int(std::thread::hardware_concurrency());
    tune::Scorer scorer;
    tune::scorer_init(scorer, threads);
    printf("tuning on %zu positions (%zu held back) with %d threads\n", train.size(), held.size(),
           scorer.threads);
    tune::TuneProgress p =
        tune::run_tuning(scorer, train, held, options, stdout, save_after_pass, &record);
    // Saves once more with the final progress, so the file and its header match the figures
    // printed below and record.saved tells whether the finished result was written.
    save_after_pass(p, &record);
    printf("%ld lines read, %ld positions, %ld malformed lines skipped\n", data.lines, data.samples,
           data.malformed);
    printf("K %.6f, %d passes; training error %.7f -> %.7f, held back %.7f -> %.7f\n", p.k,
           p.passes, p.train_before, p.train_error, p.held_before, p.held_error);
    // The guard avoids a division by zero when no scoring time was measured.
    printf("%.0f positions evaluated per second\n",
           scorer.seconds > 0 ? double(scorer.scored) / scorer.seconds : 0.0);
    if (!record.saved) return 1;
    printf("wrote %s\n", args.out);
    return 0;
}

} // namespace tools
