// The table of the engine's options and what each does when applied.  The
// rows are in the order of the `uci` listing; options that wait for a running
// search are applied after it in the same order (Hash before Clear Hash, the
// endgame tables' path before the settings of their probes).
#include "shell/options.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <strings.h>
#include <sys/stat.h>

#include "core/log.h"
#include "core/text.h"
#include "eval/evaluate.h"
#include "eval/nnue_network.h"
#include "eval/params.h"
#include "search/strength.h"
#include "search/tablebase.h"
#include "search/tt.h"
#include "shell/book_play.h"
#include "shell/game_random.h"
#include "shell/search_thread.h"
#include "shell/timecontrol.h"
#include "shell/uci.h"

namespace shell {

int hash_size = DEFAULT_HASH_MB;
int ponder_option = 1;
int multipv_option = 1;
int chess960_option = 0;
int move_overhead_ms = DEFAULT_MOVE_OVERHEAD_MS;
search::SearchKind search_option = search::SearchKind::modern;
std::atomic<bool> show_wdl_option{false};
int limit_strength_option = 0;
int strength_elo_option = search::DEFAULT_STRENGTH_ELO;

namespace {

// The Use NNUE setting, as the user left it; limited strength plays with the
// network whatever it says (see evaluate_for_go).
bool use_nnue_setting = true;

constexpr int MAX_HASH_MB = 4096;
constexpr int MAX_THREADS = 256;
constexpr int MAX_MULTIPV = 256;
constexpr int MAX_PROBE_DEPTH = 100;
constexpr int MAX_RANDOM_SEED = 2147483647;

char tables_path[OPTION_TEXT_SIZE] = "";

void apply_ponder(const OptionValue& v) {
    ponder_option = v.number;
    reply("info string Ponder %s\n", ponder_option ? "on" : "off");
    core::log_write("Ponder set to %d\n", ponder_option);
}

void apply_hash(const OptionValue& v) {
    int megabytes = v.number;
    hash_size = megabytes;
    search::tt_free(search::tt);
    if (megabytes == 0) {
        reply("info string Hash set to 0: searching without a hash table\n");
        core::log_write("Hash tables turned off\n");
        return;
    }
    if (!search::tt_alloc(search::tt, megabytes)) {
        hash_size = 0;
        reply("info string no memory for a %d MB hash table, running without one\n", megabytes);
        core::log_write("Hash table of %d MB could not be allocated\n", megabytes);
        return;
    }
    search::tt_clear(search::tt);
    reply("info string Hash set to %d MB\n", megabytes);
}

// Why load_personality left the weights as they were.  Its own tests decide;
// these only name the case for the user.
const char* personality_fault(const char* path) {
    struct stat st;
    if (stat(path, &st) != 0)
        return errno == ENOENT ? "no such file" : "the path cannot be looked up";
    if (S_ISDIR(st.st_mode)) return "it is a directory";
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    return "the file cannot be read";
}

// New weights make every cached score and every table entry stale.
void apply_personality(const OptionValue& v) {
    const char* path = v.text;
    if (path[0] == '\0' || strcasecmp(path, "<empty>") == 0) {
        reply("info string no personality file given: the weights stay as they are\n");
        return;
    }
    if (eval::load_personality(path)) {
        search::tt_clear(search::tt);
        clear_eval_caches();
        // A personality is a set of the 43 weights: the network plays on
        // without them, and a silent load would look like a change of style.
        if (use_nnue_setting || limit_strength_option)
            reply("info string personality file %s loaded: it takes effect with Use NNUE false "
                  "(the network plays now)\n",
                  path);
        else
            reply("info string personality file %s loaded\n", path);
        return;
    }
    reply("info string personality file %s not loaded (%s): the weights stay as they are\n", path,
          personality_fault(path));
}

// Read by the next `go`; a running search keeps the plan it started with.
void apply_move_overhead(const OptionValue& v) {
    move_overhead_ms = v.number;
    reply("info string Move Overhead set to %d ms\n", move_overhead_ms);
}

void apply_threads(const OptionValue& v) {
    set_threads(v.number);
    reply("info string Threads %d\n", v.number);
}

// Read by the next `go`.
void apply_multipv(const OptionValue& v) {
    multipv_option = v.number;
    reply("info string MultiPV %d\n", multipv_option);
}

void apply_clear_hash(const OptionValue&) {
    search::tt_clear(search::tt);
    reply("info string hash table cleared\n");
}

// The book options are set at once: the book is read (or let go) at the next
// isready or go, on this thread, never under a search.
void apply_own_book(const OptionValue& v) {
    set_own_book(v.number != 0);
    reply("info string OwnBook %s\n", own_book() ? "on" : "off");
}

void apply_book_file(const OptionValue& v) {
    set_book_file(v.text);
    reply("info string BookFile %s\n", book_file());
}

void apply_book_variety(const OptionValue& v) {
    set_book_variety(v.number);
    reply("info string BookVariety %d cp\n", book_variety());
}

// Opens the tables of the path (folders separated by ':') and tells what was found.
void apply_tables_path(const OptionValue& v) {
    const char* path = strcasecmp(v.text, "<empty>") == 0 ? "" : v.text;
    snprintf(tables_path, sizeof tables_path, "%s", path);
    search::TablesOpened t = search::open_tables(tables_path);
    if (!tables_path[0]) {
        reply("info string SyzygyPath empty: no endgame tables\n");
    } else if (t.largest > 0) {
        reply("info string SyzygyPath %s: %d table files found, largest %d men\n", tables_path,
              t.files, t.largest);
    } else if (t.missing > 0 && t.files == 0) {
        reply("info string SyzygyPath %s: no such folder, no tables found: probing off\n",
              tables_path);
    } else {
        reply("info string SyzygyPath %s: no tables found: probing off\n", tables_path);
    }
    core::log_write("SyzygyPath %s: %d files, largest %d\n", tables_path, t.files, t.largest);
}

void apply_probe_depth(const OptionValue& v) {
    search::tables.probe_depth = v.number;
    reply("info string SyzygyProbeDepth %d\n", search::tables.probe_depth);
}

void apply_rule50(const OptionValue& v) {
    search::tables.rule50 = v.number != 0;
    reply("info string Syzygy50MoveRule %s\n", v.number ? "true" : "false");
}

// A running search writes its moves in the form in force.
void apply_chess960(const OptionValue& v) {
    chess960_option = v.number;
    reply("info string UCI_Chess960 %s\n", v.number ? "on" : "off");
}

// The search the next `go` runs: a running one keeps the kind it started with.
void apply_search(const OptionValue& v) {
    search_option = v.number == 1 ? search::SearchKind::modern : search::SearchKind::classic;
    reply("info string Search %s\n", v.text);
}

// The evaluation the last search played with, the network or the 43 weights.
bool network_in_force = false;

// The network file in force (a path, or <built-in>): the one `Use NNUE` reads
// when no network has been read yet.
char eval_file[OPTION_TEXT_SIZE] = "<built-in>";

// Reads the network of path (a file, or <built-in>) and makes it the one in
// force; a network that is refused leaves the evaluation as it was.  Reading
// happens between searches only, so the allocation is off every hot path.
// Quiet, a load that succeeds says nothing: the first search of an engine
// whose options were never touched reads the built-in network that way.
bool load_eval_file(const char* path, const char* option, bool quiet = false) {
    std::unique_ptr<eval::Network> net(new eval::Network);
    char why[160];
    if (!eval::read_network_named(path, *net, why, sizeof why)) {
        reply("info string %s: network %s not loaded (%s): the evaluation stays as it was\n",
              option, path, why);
        return false;
    }
    eval::install_network(*net);
    if (path != eval_file) snprintf(eval_file, sizeof eval_file, "%s", path);
    if (!quiet)
        reply("info string %s: network %s loaded from %s (%u bytes, %d hidden, %d output "
              "bucket%s%s)\n",
              option, eval::network.name, path,
              eval::net_file_bytes(eval::network.hidden, eval::network.buckets),
              eval::network.hidden, eval::network.buckets, eval::network.buckets == 1 ? "" : "s",
              eval::network.mirrored ? ", mirrored inputs" : "");
    return true;
}

// A new evaluation makes every cached score and every table entry stale.
void apply_eval_file(const OptionValue& v) {
    const char* path = v.text;
    if (path[0] == '\0' || strcasecmp(path, "<empty>") == 0) path = "<built-in>";
    if (load_eval_file(path, "EvalFile") && network_in_force) {
        search::tt_clear(search::tt);
        clear_eval_caches();
    }
}

// Makes the evaluation of the next searches the network (on) or the 43-weight
// one; a change makes every cached score and table entry stale.
void switch_evaluation(bool on) {
    if (on == network_in_force) return;
    network_in_force = on;
    search::tt_clear(search::tt);
    clear_eval_caches();
}

void apply_use_nnue(const OptionValue& v) {
    const bool on = v.number != 0;
    if (on && !eval::network_loaded && !load_eval_file(eval_file, "Use NNUE")) return;
    use_nnue_setting = on;
    if (!limit_strength_option) switch_evaluation(on);
    if (on)
        reply("info string Use NNUE on: network %s\n", eval::network.name);
    else
        reply("info string Use NNUE off: the 43-weight evaluation\n");
}

// The next info line, of a running search too, shows the figures or leaves them out.
void apply_show_wdl(const OptionValue& v) {
    show_wdl_option.store(v.number != 0, std::memory_order_relaxed);
    reply("info string UCI_ShowWDL %s\n", v.number ? "on" : "off");
}

// Read by the next `go`.
void apply_limit_strength(const OptionValue& v) {
    limit_strength_option = v.number;
    reply("info string UCI_LimitStrength %s\n", v.number ? "on" : "off");
}

void apply_strength_elo(const OptionValue& v) {
    strength_elo_option = v.number;
    reply("info string UCI_Elo %d\n", v.number);
}

// The generator restarts at once, as at a new game.
void apply_random_seed(const OptionValue& v) {
    set_random_seed(uint64_t(v.number));
    if (v.number)
        reply("info string Random Seed %d: every new game starts from it\n", v.number);
    else
        reply("info string Random Seed 0: every new game takes a fresh seed\n");
}

constexpr OptionTiming WAITS = OptionTiming::AFTER_SEARCH;

} // namespace

bool network_wanted() {
    // The rating scale of UCI_LimitStrength was measured with the network
    // (and the modern search), without which the top of the range is out of
    // reach.
    return use_nnue_setting || limit_strength_option;
}

bool evaluate_for_go() {
    const bool wanted = network_wanted();
    // Until an option names one, the network is the built-in one, read at the
    // first search that needs it; one that cannot be read leaves the 43
    // weights, and says so.
    const bool quiet = strcasecmp(eval_file, "<built-in>") == 0;
    const bool on =
        wanted && (eval::network_loaded || load_eval_file(eval_file, "Use NNUE", quiet));
    switch_evaluation(on);
    return on;
}

// The first three rows and their texts are the listing the engine has always
// opened with.
const Option options[] = {
    {.name = "Ponder", .type = OptionType::CHECK, .number = 1, .apply = apply_ponder},
    // The running search probes the table.
    {.name = "Hash",
     .type = OptionType::SPIN,
     .number = DEFAULT_HASH_MB,
     .min = 0,
     .max = MAX_HASH_MB,
     .above_max_tried = true,
     .timing = WAITS,
     .apply = apply_hash},
    // The running search evaluates with the weights in force.
    {.name = "personalityFile",
     .type = OptionType::STRING,
     .text = "<empty>",
     .timing = WAITS,
     .apply = apply_personality},
    {.name = "Move Overhead",
     .type = OptionType::SPIN,
     .number = DEFAULT_MOVE_OVERHEAD_MS,
     .min = 0,
     .max = MAX_MOVE_OVERHEAD_MS,
     .apply = apply_move_overhead},
    // The helpers of a running search are searching.
    {.name = "Threads",
     .type = OptionType::SPIN,
     .number = 1,
     .min = 1,
     .max = MAX_THREADS,
     .timing = WAITS,
     .apply = apply_threads},
    {.name = "MultiPV",
     .type = OptionType::SPIN,
     .number = 1,
     .min = 1,
     .max = MAX_MULTIPV,
     .apply = apply_multipv},
    {.name = "Clear Hash", .type = OptionType::BUTTON, .timing = WAITS, .apply = apply_clear_hash},
    {.name = "OwnBook", .type = OptionType::CHECK, .number = 0, .apply = apply_own_book},
    {.name = "BookFile",
     .type = OptionType::STRING,
     .text = default_book_file,
     .apply = apply_book_file},
    {.name = "BookVariety",
     .type = OptionType::SPIN,
     .number = 0,
     .min = 0,
     .max = MAX_BOOK_VARIETY,
     .apply = apply_book_variety},
    // Opening tables under a running search would pull them from under its
    // probes, and the searches read the probe settings.
    {.name = "SyzygyPath",
     .type = OptionType::STRING,
     .text = "<empty>",
     .timing = WAITS,
     .apply = apply_tables_path},
    {.name = "SyzygyProbeDepth",
     .type = OptionType::SPIN,
     .number = 1,
     .min = 1,
     .max = MAX_PROBE_DEPTH,
     .timing = WAITS,
     .apply = apply_probe_depth},
    {.name = "Syzygy50MoveRule",
     .type = OptionType::CHECK,
     .number = 1,
     .timing = WAITS,
     .apply = apply_rule50},
    {.name = "UCI_Chess960",
     .type = OptionType::CHECK,
     .number = 0,
     .timing = WAITS,
     .apply = apply_chess960},
    {.name = "Search",
     .type = OptionType::COMBO,
     .text = "modern",
     .choices = {"classic", "modern"},
     .timing = WAITS,
     .apply = apply_search},
    // The searches evaluate with the network in force.
    {.name = "Use NNUE",
     .type = OptionType::CHECK,
     .number = 1,
     .timing = WAITS,
     .apply = apply_use_nnue},
    {.name = "EvalFile",
     .type = OptionType::STRING,
     .text = "<built-in>",
     .timing = WAITS,
     .apply = apply_eval_file},
    {.name = "UCI_ShowWDL", .type = OptionType::CHECK, .number = 0, .apply = apply_show_wdl},
    {.name = "UCI_LimitStrength",
     .type = OptionType::CHECK,
     .number = 0,
     .apply = apply_limit_strength},
    {.name = "UCI_Elo",
     .type = OptionType::SPIN,
     .number = search::DEFAULT_STRENGTH_ELO,
     .min = search::MIN_STRENGTH_ELO,
     .max = search::MAX_STRENGTH_ELO,
     .apply = apply_strength_elo},
    {.name = "Random Seed",
     .type = OptionType::SPIN,
     .number = 0,
     .min = 0,
     .max = MAX_RANDOM_SEED,
     .apply = apply_random_seed},
};
const int option_count = int(std::size(options));
static_assert(std::size(options) <= MAX_OPTIONS, "raise MAX_OPTIONS");

int find_option(const char* lowered_name) {
    for (int i = 0; i < option_count; ++i)
        if (strcasecmp(options[i].name, lowered_name) == 0) return i;
    return -1;
}

void format_option(const Option& o, char* out, size_t cap) {
    static const char* const type_names[] = {"check", "spin", "combo", "button", "string"};
    int len = snprintf(out, cap, "option name %s type %s", o.name, type_names[int(o.type)]);
    auto add = [&](const char* fmt, auto... args) {
        if (len >= 0 && size_t(len) < cap)
            len += snprintf(out + len, cap - size_t(len), fmt, args...);
    };
    switch (o.type) {
    case OptionType::CHECK:
        add(" default %s", o.number ? "true" : "false");
        break;
    case OptionType::SPIN:
        add(" default %d min %d max %d", o.number, o.min, o.max);
        break;
    case OptionType::COMBO:
        add(" default %s", o.text);
        for (const char* c : o.choices)
            if (c) add(" var %s", c);
        break;
    case OptionType::BUTTON:
        break;
    case OptionType::STRING:
        add(" default %s", o.text);
        break;
    }
}

bool read_option_value(const Option& o, const char* given, const char* lowered, OptionValue& v) {
    v = OptionValue{};
    v.text = given;
    switch (o.type) {
    case OptionType::CHECK:
        // Anything but true turns a check off.
        v.number = strcmp(lowered, "true") == 0 ? 1 : 0;
        v.text = v.number ? "true" : "false";
        break;
    case OptionType::SPIN: {
        int n = core::read_int(lowered);
        v.number = o.above_max_tried ? std::max(n, o.min) : std::clamp(n, o.min, o.max);
        break;
    }
    case OptionType::COMBO:
        for (int i = 0; i < MAX_COMBO_CHOICES && o.choices[i]; ++i)
            if (strcasecmp(o.choices[i], lowered) == 0) {
                v.number = i;
                v.text = o.choices[i];
                return true;
            }
        return false;
    case OptionType::BUTTON:
    case OptionType::STRING:
        break;
    }
    return true;
}

} // namespace shell
