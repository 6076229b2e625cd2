// orlo-tools train DATA... -out FILE [flags]: trains the network that `Use
// NNUE` evaluates with from datagen's records, on many threads, as
// scripts/train-nnue does with PyTorch: the same model, loss, optimiser,
// learning-rate schedule, clipping, target, held-back set, shuffles and
// output file, and from one seed the same first weights.
#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/clock.h"
#include "eval/nnue_network.h"
#include "tools/commands.h"
#include "train/check.h"
#include "train/checkpoint.h"
#include "train/model.h"
#include "train/records.h"
#include "train/reference_rng.h"
#include "train/trainer.h"

namespace tools {

namespace {

// Trains a network from record files, or with -measure only reports a network's losses. The
// command line is parsed into one Args, then records are read, turned into targets and split by
// index into trained and held-back sets. The trainer works on one float array, which is quantised
// to an integer network and saved after every epoch with a checkpoint. Seeded generators decide
// the split, the first weights and the shuffles, so the order of their draws is part of the
// result. The finished file is checked at the end against the float weights.
const char* const usage_text =
    "usage: orlo-tools train DATA... -out FILE [-epochs N] [-lambda L] [-threads T]\n"
    "                  [-batch N] [-lr R] [-lr-end F] [-holdout PERCENT] [-seed S]\n"
    "                  [-name NAME] [-max-positions N] [-eval-scale K] [-init FILE]\n"
    "                  [-resume FILE.ckpt] [-hidden 256|512] [-buckets 1|8] [-mirror]\n"
    "                  [-holdout-files N] [-warmup STEPS]\n"
    "       orlo-tools train DATA... -measure -init FILE [-holdout PERCENT | -holdout-files N]\n"
    "                  [-lambda L] [-eval-scale K] [-seed S] [-threads T] [-max-positions N]\n";

// Upper limit on the positions used by the final check; a smaller pool is used whole.
constexpr int CHECK_POSITIONS = 256;

// The initial values here are the defaults, and parse_args overwrites what the command line names.
// Empty strings mean that the option was not given.
struct Args {
    std::vector<std::string> data;
    std::string out, name, init, resume;
    long epochs = 10;
    // Share of the target taken from the recorded score; the remaining 1 - lambda comes from the
    // game result.
    double lambda = 0.75;
    // 0 stands for one thread per usable processor, filled in by cmd_train; the option itself
    // accepts 1 or more.
    long threads = 0;
    long batch = 16384;
    double lr = 1e-3;
    double lr_end = 0.01;
    double holdout = 5.0;
    // holdout has a nonzero default, so its value alone cannot show whether the user set it. The
    // clash with -holdout-files is detected through this flag.
    bool holdout_given = false;
    // The last holdout_files DATA files are held back whole (0: a seeded
    // random holdout percent of every file's records, as the script does).
    long holdout_files = 0;
    long warmup = 0;
    long long seed = 1;
    long long max_positions = 0;
    double eval_scale = 400.0;
    train::Architecture arch;
    // -measure: the -init network's losses on the same split a training run
    // would make, and nothing written; the way to compare networks on games
    // none of them was trained on before any match is played.
    bool measure = false;
    // Set by any of -hidden, -buckets and -mirror, even when the value equals the default, so that
    // -measure can refuse them.
    bool arch_given = false;
};

// Accepts the text only if all of it is a decimal number within low..high: "12x" and the empty
// string fail. strtoll reports overflow through errno alone, hence the reset before the call. On
// failure out keeps its old value.
bool read_integer(const char* text, long long low, long long high, long long& out) {
    if (!text || !*text) return false;
    char* end = nullptr;
    errno = 0;
    const long long v = strtoll(text, &end, 10);
    if (*end || errno || v < low || v > high) return false;
    out = v;
    return true;
}

// Same contract as read_integer. strtod also understands "inf" and "nan", which the isfinite test
// turns away, so later range checks see finite numbers only.
bool read_real(const char* text, double& out) {
    if (!text || !*text) return false;
    char* end = nullptr;
    errno = 0;
    const double v = strtod(text, &end);
    if (*end || errno || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// Returns false in every case, so a parser can report and give up in one statement. The format may
// use at most two %s and no other conversion, since both arguments are strings.
bool fail(const char* format, const char* a = "", const char* b = "") {
    fprintf(stderr, "orlo-tools train: ");
    fprintf(stderr, format, a, b);
    fprintf(stderr, "\n");
    return false;
}

// The stem of a path: its last component without the extension, as Python's
// os.path.splitext(os.path.basename(path))[0].
std::string stem(const std::string& path) {
    const size_t slash = path.rfind('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = base.rfind('.');
    // Leading dots belong to the name and do not start an extension. "nets/a.b.nnue" gives "a.b",
    // while ".nnue" has its last dot at 0 and lead 1, so it stays whole.
    size_t lead = 0;
    while (lead < base.size() && base[lead] == '.') ++lead;
    if (dot != std::string::npos && dot >= lead) base.resize(dot);
    return base;
}

// Fills a from the command line in two stages: each option is read and range-checked by itself,
// then combinations are checked once everything is known. On any error a message has been printed
// and a may be partly filled.
bool parse_args(int argc, char** argv, Args& a) {
    for (int i = 0; i < argc; ++i) {
        std::string arg = argv[i];
        // A lone "-" or an empty argument counts as a DATA path.
        if (arg.size() < 2 || arg[0] != '-') {
            a.data.push_back(arg);
            continue;
        }
        // One dash or two, so that the script's command line carries over.
        const std::string name = arg.compare(0, 2, "--") == 0 ? arg.substr(2) : arg.substr(1);
        // Options that take a value. A new one needs an entry here and a branch below; with the
        // entry alone its value would be consumed and silently ignored.
        static const char* const known[] = {
            "out",    "epochs",  "lambda", "threads", "batch",         "lr",
            "lr-end", "holdout", "seed",   "name",    "max-positions", "eval-scale",
            "init",   "resume",  "hidden", "buckets", "holdout-files", "warmup"};
        // The one switch, which takes no value.
        if (name == "mirror") {
            a.arch.mirrored = true;
            a.arch_given = true;
            continue;
        }
        if (name == "measure") {
            a.measure = true;
            continue;
        }
        bool found = false;
        for (const char* k : known) found = found || name == k;
        if (!found) return fail("unknown option %s", arg.c_str());
        if (i + 1 >= argc) return fail("%s needs a value", arg.c_str());
        // The next argument is taken whatever it looks like, so a value may itself begin with a
        // dash.
        const char* value = argv[++i];
        long long n = 0;
        double x = 0;
        // Both helpers read the current value and write to the field only on success. The
        // conversion to long loses nothing because the callers' upper limits are at most
        // INT32_MAX.
        auto integer = [&](long long low, long long high, long& out) {
            if (!read_integer(value, low, high, n))
                return fail("%s wants a whole number of at least %s", arg.c_str(),
                            std::to_string(low).c_str());
            out = long(n);
            return true;
        };
        auto real = [&](double& out) {
            if (!read_real(value, x)) return fail("%s wants a number, not %s", arg.c_str(), value);
            out = x;
            return true;
        };
        bool ok = true;
        if (name == "out") a.out = value;
        if (name == "name") a.name = value;
        if (name == "init") a.init = value;
        if (name == "resume") a.resume = value;
        if (name == "epochs") ok = integer(1, 1000000, a.epochs);
        if (name == "threads") ok = integer(1, 1024, a.threads);
        if (name == "batch") ok = integer(1, 1 << 30, a.batch);
        if (name == "hidden" || name == "buckets") {
            int& field = name == "hidden" ? a.arch.hidden : a.arch.buckets;
            const bool hidden = name == "hidden";
            // The first bound keeps n small enough for int; the second test admits only the exact
            // sizes the network format knows.
            if (!read_integer(value, 0, 1 << 20, n) ||
                (hidden ? n != eval::NET_NARROW && n != eval::NET_WIDE
                        : n != 1 && n != eval::NET_MAX_BUCKETS))
                return fail("%s wants %s", arg.c_str(), hidden ? "256 or 512" : "1 or 8");
            field = int(n);
            a.arch_given = true;
        }
        if (name == "lambda") ok = real(a.lambda);
        if (name == "lr") ok = real(a.lr);
        if (name == "lr-end") ok = real(a.lr_end);
        if (name == "holdout") {
            ok = real(a.holdout);
            a.holdout_given = true;
        }
        if (name == "holdout-files") ok = integer(1, 1000000, a.holdout_files);
        if (name == "warmup") ok = integer(0, INT32_MAX, a.warmup);
        if (name == "eval-scale") ok = real(a.eval_scale);
        if (name == "seed") {
            ok = read_integer(value, 0, INT64_MAX, a.seed) ||
                 fail("%s wants a whole number of at least 0", arg.c_str());
        }
        if (name == "max-positions") {
            ok = read_integer(value, 0, INT64_MAX, a.max_positions) ||
                 fail("%s wants a whole number of at least 0", arg.c_str());
        }
        if (!ok) return false;
    }
    // These checks wait until the whole line is read, so the order of the options does not matter.
    if (a.data.empty()) return fail("no DATA file");
    if (a.measure) {
        if (a.init.empty()) return fail("-measure needs -init FILE, the network to measure");
        if (!a.out.empty() || !a.resume.empty())
            return fail("-measure writes nothing: -out and -resume do not go with it");
        if (a.arch_given)
            return fail("-measure takes the network's own shape: -hidden, -buckets and "
                        "-mirror do not go with it");
    }
    if (a.out.empty() && !a.measure) return fail("-out FILE is required");
    if (!(a.lambda >= 0 && a.lambda <= 1)) return fail("-lambda must be between 0 and 1");
    // 100 is excluded because it would leave nothing to train on.
    if (!(a.holdout >= 0 && a.holdout < 100))
        return fail("-holdout must be at least 0 and below 100");
    if (a.holdout_files > 0 && a.holdout_given)
        return fail("-holdout and -holdout-files exclude each other");
    // With three DATA files, 1 or 2 may be held back, but not 3.
    if (a.holdout_files > 0 && size_t(a.holdout_files) >= a.data.size())
        return fail("-holdout-files must leave at least one DATA file to train on");
    if (!(a.lr > 0) || !(a.lr_end > 0 && a.lr_end <= 1) || !(a.eval_scale > 0))
        return fail("-lr and -eval-scale must be positive, -lr-end in (0, 1]");
    if (!a.init.empty() && !a.resume.empty()) return fail("-init and -resume exclude each other");
    // An output "nets/run7.nnue" names the network "run7". The cut gives the longest length the
    // next test accepts, but a derived name must still pass the character test.
    if (a.name.empty() && !a.measure) a.name = stem(a.out).substr(0, eval::NET_NAME_BYTES - 1);
    bool printable = a.name.size() < size_t(eval::NET_NAME_BYTES) && !a.name.empty();
    // Bytes of 0x80 and above fail whether char is signed or not: they are either negative or
    // above 0x7E.
    for (char c : a.name) printable = printable && c >= 0x20 && c < 0x7F;
    if (!printable && !a.measure)
        return fail("-name must be printable ASCII of 1 to %s characters",
                    std::to_string(eval::NET_NAME_BYTES - 1).c_str());
    return true;
}

// Python's str() of a float: 0.75, 1.0, 400.0.
std::string python_float(double x) {
    // %.15g drops a trailing ".0", so 400 prints as "400" and gets it back. Text with a point, an
    // exponent, or the n of "nan" and "inf" is left alone.
    char text[64];
    snprintf(text, sizeof text, "%.15g", x);
    std::string s = text;
    if (s.find_first_of(".en") == std::string::npos) s += ".0";
    return s;
}

// Python's format "{:,.0f}".
std::string thousands(double x) {
    char digits[64];
    snprintf(digits, sizeof digits, "%.0f", x);
    std::string s = digits, out;
    // Skips the sign, so that -123456 becomes "-123,456" and not "-,123,456".
    const size_t lead = s[0] == '-' ? 1 : 0;
    for (size_t i = 0; i < s.size(); ++i) {
        // A comma goes in wherever a multiple of three digits remains: 1234567 has 6 left at index
        // 1 and 3 left at index 4, giving "1,234,567".
        if (i > lead && (s.size() - i) % 3 == 0) out += ',';
        out += s[i];
    }
    return out;
}

// Counts the processors this process may run on, not those in the machine, so an affinity limit is
// respected. Falls back to 1 if the mask cannot be read.
int cpu_count() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
    return 1;
}

} // namespace

// Returns 2 when the arguments or input are refused before training, 1 when writing a file or the
// final check fails, and 0 otherwise. The cheap refusals come first, ahead of reading records and
// training.
int cmd_train(int argc, char** argv) {
    Args a;
    if (!parse_args(argc, argv, a)) {
        fputs(usage_text, stderr);
        return 2;
    }
    if (a.threads == 0) a.threads = cpu_count();
    // The trainer takes at most this many.
    if (a.threads > train::Trainer::max_threads()) a.threads = train::Trainer::max_threads();

    // A folder that is missing or read-only is found before the training.
    if (!a.measure) {
        // The probe uses a neighbouring name because opening the output itself with "wb" would
        // empty an existing network there.
        const std::string tmp = a.out + ".tmp";
        FILE* f = fopen(tmp.c_str(), "wb");
        if (!f) {
            fprintf(stderr, "orlo-tools train: cannot write %s: %s\n", a.out.c_str(),
                    strerror(errno));
            return 2;
        }
        fclose(f);
        remove(tmp.c_str());
    }

    // The starting network is read before the records, so that a file it
    // cannot use is refused at once.
    std::unique_ptr<eval::Network> start;
    if (!a.init.empty()) {
        start.reset(new eval::Network);
        char why[160];
        if (!eval::read_network_named(a.init.c_str(), *start, why, sizeof why)) {
            fprintf(stderr, "orlo-tools train: cannot start from %s: %s\n", a.init.c_str(), why);
            return 2;
        }
        // The shape must be settled before the weights are allocated, since arch determines their
        // size.
        if (a.measure) {
            a.arch.hidden = start->hidden;
            a.arch.buckets = start->buckets;
            a.arch.mirrored = start->mirrored;
        }
    }

    const double started = core::now_seconds(0);
    std::vector<train::Record> records;
    std::string error;
    // Held back by files, the trained files' records come first (at most
    // -max-positions of them) and the held-back files' after them, whole:
    // whole games held back, so that no held-back position has a neighbour of
    // its own game among the trained ones.
    const size_t trained_files = a.data.size() - size_t(a.holdout_files);
    // The held-back files are the last ones named, so the order of DATA arguments matters: for A B
    // C with -holdout-files 1, A and B are trained.
    const std::vector<std::string> trained_paths(a.data.begin(),
                                                 a.data.begin() + long(trained_files));
    if (!train::read_record_files(trained_paths, size_t(a.max_positions), records, error, stderr)) {
        fprintf(stderr, "orlo-tools train: %s\n", error.c_str());
        return 2;
    }
    // With files held back, this is the boundary in records: indices below it are trained and
    // those from it on are held back.
    const size_t n_trained_records = records.size();
    if (a.holdout_files > 0) {
        std::vector<train::Record> held_records;
        const std::vector<std::string> held_paths(a.data.begin() + long(trained_files),
                                                  a.data.end());
        // The 0 means no limit, so -max-positions does not shorten the held-back files.
        if (!train::read_record_files(held_paths, 0, held_records, error, stderr)) {
            fprintf(stderr, "orlo-tools train: %s\n", error.c_str());
            return 2;
        }
        records.insert(records.end(), held_records.begin(), held_records.end());
    }
    const size_t n = records.size();
    const double k = a.eval_scale;
    std::vector<float> targets(n);
    for (size_t i = 0; i < n; ++i) {
        // Halving puts the result on the same 0 to 1 scale as the sigmoid of the score. With score
        // 400, K 400, lambda 0.75 and result 2, the target is 0.75 * 0.731 + 0.25 * 1 = 0.798.
        const double result = double(float(records[i].result) * 0.5f);
        targets[i] = float(a.lambda / (1.0 + std::exp(-double(records[i].score) / k)) +
                           (1.0 - a.lambda) * result);
    }

    // The held-back records and the training order: as the script draws them,
    // or, held back by files, the trained records shuffled by the same draw.
    train::NumpyGenerator rng(uint64_t(a.seed));
    // Both hold indices into records, not copies; being 32 bits wide, they require fewer than 2^32
    // records.
    std::vector<uint32_t> held, train_set;
    if (a.holdout_files > 0) {
        train_set.resize(n_trained_records);
        rng.permutation(train_set.data(), n_trained_records);
        // Held-back indices are appended in file order without a draw from the generator.
        for (size_t i = n_trained_records; i < n; ++i) held.push_back(uint32_t(i));
    } else {
        std::vector<uint32_t> order(n);
        rng.permutation(order.data(), n);
        // The conversion rounds down: 5 percent of 1010 records is 50.5, so 50 are held back.
        const size_t n_cut = size_t(double(n) * a.holdout / 100.0);
        held.assign(order.begin(), order.begin() + long(n_cut));
        // Sorting leaves the same records held back but fixes their order, on which the check
        // positions picked at the end depend. The trained part keeps its shuffled order.
        std::sort(held.begin(), held.end());
        train_set.assign(order.begin() + long(n_cut), order.end());
    }
    const size_t n_held = held.size();
    // Past this point n and the trained count are at least 1, so the averages below do not divide
    // by zero.
    if (train_set.empty()) {
        fprintf(stderr, "orlo-tools train: no records left to train on\n");
        return 2;
    }
    double pieces = 0;
    // The average is an estimate from the first 100000 records at most.
    const size_t sample = n < 100000 ? n : 100000;
    for (size_t i = 0; i < sample; ++i) pieces += records[i].pieces;
    printf("data: %zu records from %zu files (%.1f pieces a position), %zu trained, %zu held back, "
           "read in %.1f s; lambda %s, K %s, batch %ld, %ld threads\n",
           n, a.data.size(), pieces / double(sample), train_set.size(), n_held,
           core::now_seconds(0) - started, python_float(a.lambda).c_str(), python_float(k).c_str(),
           a.batch, a.threads);
    const train::Architecture& arch = a.arch;
    printf("network: %d inputs, %d hidden neurons a side, %d output bucket%s%s\n", train::INPUTS,
           arch.hidden, arch.buckets, arch.buckets == 1 ? "" : "s by material",
           arch.mirrored ? ", mirrored inputs" : "");

    std::unique_ptr<train::Floats> weights;
    try {
        weights = std::make_unique<train::Floats>(arch.padded());
    } catch (const std::bad_alloc&) {
        fprintf(stderr, "orlo-tools train: no memory for the network\n");
        return 2;
    }
    // Everything that follows shares this one array: initialisation, checkpoint reading, training,
    // quantising and the final check.
    float* w = weights->data();
    // The seed's weights first: a narrower network given to -init keeps the
    // seed's for the neurons it does not have.
    train::init_from_seed(w, arch, uint64_t(a.seed));
    if (start) {
        const eval::Network* net = start.get();
        std::string reason;
        // Writes over the seed's weights, so it has to come after init_from_seed.
        if (!train::init_from_network(w, arch, *net, reason)) {
            fprintf(stderr, "orlo-tools train: cannot start from %s: %s\n", a.init.c_str(),
                    reason.c_str());
            return 2;
        }
        char wider[96] = "";
        if (net->hidden < arch.hidden)
            snprintf(wider, sizeof wider,
                     ", its %d neurons the first %d of %d (seed %ld for the rest)", net->hidden,
                     net->hidden, arch.hidden, long(a.seed));
        printf("%s: %s (name %s%s%s%s)\n", a.measure ? "measured" : "first weights",
               a.init.c_str(), net->name, wider,
               net->buckets < arch.buckets ? ", its one output in every bucket" : "",
               net->mirrored == arch.mirrored ? ""
               : net->mirrored                ? ", a mirrored network's weights for plain inputs"
                                              : ", a plain network's weights for mirrored inputs");
    }
    // Later calls pass only index lists, so records and targets must keep their contents and order
    // from here on.
    train::Trainer trainer(arch, w, records.data(), targets.data(), int(a.threads), k);
    if (a.measure) {
        // The float model of the file's integers, as the first epoch of a
        // training run from it would see them before its first step.
        const double trained_loss =
            trainer.loss_sum(train_set.data(), train_set.size()) / double(train_set.size());
        // With nothing held back the loss is NAN, which prints as nan instead of a misleading
        // zero.
        const double held_loss =
            n_held ? trainer.loss_sum(held.data(), held.size()) / double(n_held) : NAN;
        printf("loss  trained records %.6f  held-back %.6f  %.1f s\n", trained_loss, held_loss,
               core::now_seconds(0) - started);
        return 0;
    }

    // Rounds up so that a last partial batch counts as a step: 100000 records in batches of 16384
    // make 7.
    const long steps_per_epoch = long((train_set.size() + size_t(a.batch) - 1) / size_t(a.batch));
    train::Schedule schedule;
    schedule.lr = a.lr;
    schedule.end = a.lr_end;
    // Covers the epochs before a resume as well, to match step, which also counts from the start
    // of the first epoch.
    schedule.total_steps = steps_per_epoch * a.epochs;
    schedule.warmup = a.warmup;

    const std::string checkpoint = a.out + ".ckpt";
    // Describes this run. The three fields set here stay fixed and are compared with a resumed
    // checkpoint; epoch and adam_steps are filled in before each save.
    train::CheckpointInfo info;
    info.batch = uint32_t(a.batch);
    info.records = n;
    info.seed = uint64_t(a.seed);
    long first_epoch = 1;
    if (!a.resume.empty()) {
        train::CheckpointInfo got;
        // Replaces the weights and both optimiser moments, so it must follow the initialisation
        // above and the trainer's construction.
        if (!train::read_checkpoint(a.resume, arch, got, w, trainer.first_moment(),
                                    trainer.second_moment(), error)) {
            fprintf(stderr, "orlo-tools train: cannot resume from %s\n", error.c_str());
            return 2;
        }
        // The split, the shuffles and the steps per epoch derive from these values. With a
        // different one, the restored epoch number would no longer point to the same place in the
        // training order.
        if (got.records != n || got.batch != info.batch || got.seed != info.seed) {
            fprintf(stderr,
                    "orlo-tools train: cannot resume from %s: it was made from %llu records "
                    "with batch %u and seed %llu, this run has %zu, %u and %llu\n",
                    a.resume.c_str(), (unsigned long long)got.records, got.batch,
                    (unsigned long long)got.seed, n, info.batch, (unsigned long long)info.seed);
            return 2;
        }
        trainer.adam_steps = long(got.adam_steps);
        // A checkpoint after epoch 3 continues at 4. If that is beyond -epochs, the loop does not
        // run and the restored weights are written out as the result.
        first_epoch = long(got.epoch) + 1;
        printf("resumed from %s after epoch %u\n", a.resume.c_str(), got.epoch);
    }

    // The epochs' shuffles come from one generator, the resumed epochs' too.
    train::TorchGenerator gen(uint64_t(a.seed));
    std::vector<uint32_t> perm(train_set.size());
    // Draws and discards the finished epochs' shuffles, so the generator stands where an
    // uninterrupted run would have it.
    for (long e = 1; e < first_epoch; ++e) gen.randperm(perm.data(), perm.size());
    long step = (first_epoch - 1) * steps_per_epoch;
    std::unique_ptr<eval::Network> q(new eval::Network);
    for (long epoch = first_epoch; epoch <= a.epochs; ++epoch) {
        const double t0 = core::now_seconds(0);
        gen.randperm(perm.data(), perm.size());
        // Turns positions within train_set into record indices in place; the next randperm refills
        // the array.
        for (uint32_t& i : perm) i = train_set[i];
        // The result is a sum over the records, divided by their number when printed.
        const double loss = trainer.train(perm.data(), perm.size(), int(a.batch), schedule, step);
        step += steps_per_epoch;
        const double held_loss =
            n_held ? trainer.loss_sum(held.data(), held.size()) / double(n_held) : NAN;
        const double seconds = core::now_seconds(0) - t0;
        // step has already moved on, so step - 1 gives the rate of the epoch's last step. The
        // time, and so the speed, includes the held-back loss.
        printf("epoch %3ld  train loss %.6f  held-back loss %.6f  lr %.3g  %.1f s  %s pos/s\n",
               epoch, loss / double(perm.size()), held_loss, schedule.at(step - 1), seconds,
               thousands(double(perm.size()) / seconds).c_str());
        fflush(stdout);
        info.epoch = uint32_t(epoch);
        info.adam_steps = uint64_t(trainer.adam_steps);
        train::quantise(w, arch, a.name.c_str(), *q);
        // The checkpoint goes first, under a name reused every epoch, so only the newest remains;
        // the networks get numbered names and accumulate. A failure of either ends the run, with
        // earlier epochs' network files left in place.
        if (!train::write_checkpoint(checkpoint, arch, info, w, trainer.first_moment(),
                                     trainer.second_moment(), error) ||
            !train::write_file_atomically(a.out + ".epoch" + std::to_string(epoch),
                                          train::network_file_bytes(*q), error)) {
            fprintf(stderr, "orlo-tools train: %s\n", error.c_str());
            return 1;
        }
    }

    // Repeated outside the loop because a resume with no epochs left reaches this point with q not
    // yet filled.
    train::quantise(w, arch, a.name.c_str(), *q);
    if (!train::write_file_atomically(a.out, train::network_file_bytes(*q), error)) {
        fprintf(stderr, "orlo-tools train: %s\n", error.c_str());
        return 1;
    }
    printf("wrote %s (%u bytes, name %s), checkpoint %s, %.0f s in all\n", a.out.c_str(),
           eval::net_file_bytes(arch.hidden, arch.buckets), a.name.c_str(), checkpoint.c_str(),
           core::now_seconds(0) - started);

    // The check positions: the script's draw from the held-back records (or
    // the trained ones when none are held back).
    const std::vector<uint32_t>& pool = n_held ? held : train_set;
    // Holds positions within pool, not record indices; the loop below translates them.
    std::vector<uint32_t> pick(pool.size());
    // Continues the generator that made the split, so any extra draw from it in between would
    // change which positions are checked.
    rng.permutation(pick.data(), pick.size());
    const size_t count = pool.size() < CHECK_POSITIONS ? pool.size() : CHECK_POSITIONS;
    std::vector<uint32_t> check(count);
    for (size_t i = 0; i < count; ++i) check[i] = pool[pick[i]];
    fflush(stdout);
    // Takes the path, so the check concerns the file as written. If it fails, the status is 1 but
    // the file stays on disk.
    const bool ok =
        train::check_network_file(a.out, w, arch, records.data(), check.data(), count, stdout);
    return ok ? 0 : 1;
}

} // namespace tools
