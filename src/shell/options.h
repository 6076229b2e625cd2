// The engine's UCI options: one table of records from which the `uci`
// listing, the reading of `setoption` and the wait of the options that a
// running search reads all come.  Adding an option is one row of the table
// (options.cpp) and the function that applies it.
#pragma once
#include <atomic>
#include <cstddef>

#include "search/limits.h"

namespace shell {

enum class OptionType { CHECK, SPIN, COMBO, BUTTON, STRING };

// When a setoption takes effect.  A running search reads the table, the
// helpers, the weights, the endgame tables and the castling form it started
// with, so options that change those wait until it has answered.
enum class OptionTiming { AT_ONCE, AFTER_SEARCH };

// A value read for its option's type: check 1 (true) or 0; spin the number,
// clamped to the range; combo the index of its choice; string the text as
// given, blanks and letter case kept.  text is the value as the option
// states it (a combo's choice as listed).
struct OptionValue {
    int number = 0;
    const char* text = "";
};

constexpr int MAX_COMBO_CHOICES = 8;
constexpr size_t OPTION_TEXT_SIZE = 968; // a string option's value, terminator included

struct Option {
    const char* name; // as listed; setoption ignores letter case
    OptionType type;
    int number = 0;        // the default of a check (1 true) or a spin
    const char* text = ""; // the default of a string or a combo
    int min = 0, max = 0;  // a spin's range
    // A spin value above max is still tried rather than clamped (Hash: the
    // listing's maximum is advice to a front end; a size the machine cannot
    // give is reported and the engine plays without a table).
    bool above_max_tried = false;
    const char* choices[MAX_COMBO_CHOICES] = {}; // a combo's, as listed
    OptionTiming timing = OptionTiming::AT_ONCE;
    void (*apply)(const OptionValue&) = nullptr; // prints the option's reply
};

extern const Option options[];
extern const int option_count;
// The most options the table may hold (the wait keeps a value for each).
constexpr int MAX_OPTIONS = 48;

// The option named (in lower case), or -1.
int find_option(const char* lowered_name);
// The `uci` line of option o, "option name ... type ..." without a line feed.
void format_option(const Option& o, char* out, size_t cap);
// Reads the value of setoption for o (given: as sent, lowered: in lower
// case); v.text then points into given or into o.  Returns false for a value
// the option refuses: a combo value that is none of its choices.
bool read_option_value(const Option& o, const char* given, const char* lowered, OptionValue& v);

// The settings the options write that the rest of the shell reads.
extern int hash_size;      // megabytes, default 32
extern int ponder_option;  // the Ponder setting
extern int multipv_option; // principal lines a search reports
// The UCI_Chess960 setting: positions may come from any start setup and
// castling is written and read as the king taking its own rook.  Anything
// that stays with standard chess (the opening book) asks this flag.
extern int chess960_option;
extern int move_overhead_ms;             // the Move Overhead setting
extern search::SearchKind search_option; // the Search setting: the kind the next `go` runs
// The UCI_ShowWDL setting: info lines with a score add `wdl W D L`.  Set on
// the UCI thread at once, read by the search thread at every line.
extern std::atomic<bool> show_wdl_option;
// UCI_LimitStrength and UCI_Elo: read by the next `go` (search/strength.h).
extern int limit_strength_option;
extern int strength_elo_option;
// Before a search: the evaluation it plays with, true for the network.  Use
// NNUE decides, except under UCI_LimitStrength, which plays with the
// network.  Called between searches only (it may read the network file and
// empty the table).
bool evaluate_for_go();
// Whether the options ask the next search for the network (Use NNUE, or
// UCI_LimitStrength), whether or not it has been read yet.
bool network_wanted();
constexpr int DEFAULT_HASH_MB = 32;

} // namespace shell
