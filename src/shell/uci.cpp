// The UCI command interpreter.  Commands are told apart by a hash of their first
// word.  It runs on the UCI thread while a search runs on the search thread: the
// commands that would pull the game out from under that search are refused while
// it runs, and the options that would change what it reads (those the option
// table marks so) wait until it has answered.
#include "shell/uci.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/attacks.h"
#include "board/move.h"
#include "core/clock.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/text.h"
#include "gen/movetext.h"
#include "search/signals.h"
#include "search/strength.h"
#include "search/tt.h"
#include "shell/book_play.h"
#include "shell/game_random.h"
#include "shell/input.h"
#include "shell/search_thread.h"
#include "shell/timecontrol.h"

namespace shell {

board::Position game[GAME_SIZE];
int game_ply = 0;
int game_set_up = 0;
int searching = 0;
uint64_t node_cap = 0;
const char* const version_text = "1.3.2 KZ";

namespace {

// The position line being read: a line refused anywhere leaves the game as it was.
board::Position line_read[GAME_SIZE];

// Options that arrived under a running search, applied once it has answered:
// the last value sent for each (a later setoption replaces an earlier one).
struct WaitingValue {
    bool waiting = false;
    int number = 0;
    char text[OPTION_TEXT_SIZE] = "";
};
WaitingValue waiting[MAX_OPTIONS];
int waiting_new_game = 0; // a ucinewgame sent under the search

constexpr int MAX_WORDS = 4095;
const char* const start_fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

enum CommandHash : uint32_t {
    CMD_GO = 0x005977fb,
    CMD_UCINEWGAME = 0x0964e38a,
    CMD_UCI = 0x0b88b1c6,
    CMD_POSITION = 0x4cef7aba,
    CMD_PONDERHIT = 0x5d4738f2,
    CMD_SETOPTION = 0x687891ea,
    CMD_QUIT = 0x7c9d0608,
    CMD_STOP = 0x7c9e1b4b,
    CMD_ISREADY = 0xaaebbe96,
};

constexpr board::Bitboard FIRST_AND_LAST_RANK = 0xFF000000000000FFull;

// Clock values in milliseconds, as seconds.  A negative time means the clock has
// run out, so it counts as none left.
double read_ms(const char* text) {
    if (text[0] == '-') return 0.0;
    return double(strtoull(text, nullptr, 10)) * 0.001;
}

void set_up_start() {
    game_ply = 0;
    board::read_fen(game[0], "");
    game_set_up = 1;
}

void ensure_game() {
    if (!game_set_up) set_up_start();
}

// Every man beyond a side's first set was a pawn once, so pawns and promoted
// men together stay within eight.  The evaluation counts men into tables sized
// by that bound.
int material_reachable(const board::Position& p, int side) {
    static const int first_set[7] = {0, 0, 2, 2, 2, 1, 1};
    int pawns = board::popcount(p.pieces[side][board::PAWN]);
    int promoted = 0;
    for (int t = board::KNIGHT; t <= board::QUEEN; ++t) {
        int n = board::popcount(p.pieces[side][t]);
        if (n > first_set[t]) promoted += n - first_set[t];
    }
    return pawns + promoted <= 8;
}

// Why a set-up position cannot be played from, or null when it can.  The move
// machinery takes one king per side and pawns between the second and seventh
// ranks for granted.
const char* position_fault(const board::Position& p) {
    if (board::popcount(p.pieces[board::WHITE][board::KING]) != 1)
        return "white must have exactly one king";
    if (board::popcount(p.pieces[board::BLACK][board::KING]) != 1)
        return "black must have exactly one king";
    if ((p.pieces[board::WHITE][board::PAWN] | p.pieces[board::BLACK][board::PAWN]) &
        FIRST_AND_LAST_RANK)
        return "pawn on the first or last rank";
    if (board::king_attacked(p, board::side_to_move(p) ^ 1))
        return "the side to move can capture the king";
    for (int side = board::WHITE; side <= board::BLACK; ++side)
        if (!material_reachable(p, side)) return "more men than a game can have";
    return nullptr;
}

// Read under the lock, which the search thread holds from its answer until it
// has marked itself done: a command sent right after `bestmove` never finds
// the search still running.
bool search_running() {
    std::lock_guard<std::mutex> hold(command_lock);
    return searching != 0;
}

void cmd_uci() {
    reply("id name %s %s\n", "Orlo32", version_text);
    reply("id author Vantorel\n");
    for (int i = 0; i < option_count; ++i) {
        char line[512];
        format_option(options[i], line, sizeof line);
        reply("%s\n", line);
    }
    reply("uciok\n");
}

// The table's pages and the worker (several MB) are touched once, at the
// first isready or go, not at start-up, which a front end waits for before
// its first uci exchange, and not by the first search, whose clock runs
// already: isready is the command a front end sends to let an engine finish
// its preparations.
void touch_tables() {
    static bool touched = false;
    if (touched || search_running()) return;
    search::tt_clear(search::tt);
    engine_worker();
    touched = true;
}

void cmd_isready() {
    touch_tables();
    ensure_game();
    refresh_book();
    reply("readyok\n");
}

// "info string position refused (why)", followed by ": text" when there is one.
void refuse_position(const char* why, const char* text = nullptr) {
    if (text)
        reply("info string position refused (%s): %s\n", why, text);
    else
        reply("info string position refused (%s)\n", why);
    // A refused first position still leaves a game to search.
    ensure_game();
}

// Why move word number (1 first) of the line was refused.
void refuse_move(int number, const char* word, const char* fault) {
    char why[160];
    snprintf(why, sizeof why, "move %d, %.40s: %s", number, word, fault);
    refuse_position(why);
}

constexpr int FEN_FIELDS = 6;

void cmd_position(char** words, int n) {
    if (search_running()) {
        reply("info string position ignored: a search is running\n");
        return;
    }
    char fen[512];
    int i; // the word after the position itself
    if (n >= 2 && strcmp(words[1], "startpos") == 0) {
        snprintf(fen, sizeof fen, "%s", start_fen);
        i = 2;
    } else if (n >= 2 && strcmp(words[1], "fen") == 0) {
        fen[0] = '\0';
        for (i = 2; i < n && i < 2 + FEN_FIELDS && strcmp(words[i], "moves") != 0; ++i) {
            size_t len = strlen(fen);
            snprintf(fen + len, sizeof fen - len, "%s%s", i > 2 ? " " : "", words[i]);
        }
        // read_fen takes an empty text for the start position.
        if (i == 2) {
            refuse_position("no FEN after fen");
            return;
        }
    } else {
        refuse_position("startpos or fen must follow position", n < 2 ? nullptr : words[1]);
        return;
    }
    if (i < n && strcmp(words[i], "moves") != 0) {
        refuse_position("only moves may follow the position", words[i]);
        return;
    }

    board::Position& set_up = line_read[0];
    set_up = board::Position{};
    // Under UCI_Chess960 a FEN whose castling names other start squares sets
    // up castling for them; a standard setup reads as it always does.
    const char* fault = board::read_fen(set_up, fen, chess960_option != 0);
    if (!fault) fault = position_fault(set_up);
    if (fault) {
        refuse_position(fault, fen);
        return;
    }

    int ply = 0;
    for (++i; i < n; ++i) {
        const char* word = words[i];
        if (ply == GAME_SIZE - 1) {
            // A well-formed game longer than the game array is played as far as it goes.
            reply("info string move %s refused: the game holds %d moves at most\n", word,
                  GAME_SIZE - 1);
            break;
        }
        board::Position& here = line_read[ply];
        board::Position& next = line_read[ply + 1];
        if (!gen::text_to_move(here, next, word, chess960_option != 0)) {
            refuse_move(ply + 1, word, "no such move here");
            return;
        }
        if (board::king_attacked(next, board::side_to_move(here))) {
            refuse_move(ply + 1, word, "it leaves the king attacked");
            return;
        }
        ++ply;
    }

    for (int k = 0; k <= ply; ++k) {
        game[k] = line_read[k];
        game[k].prev = k ? &game[k - 1] : nullptr;
    }
    game_ply = ply;
    game_set_up = 1;

    char out[128];
    board::write_fen(game[game_ply], out);
    reply("info string fen = %s\n", out);
}

// Appends " word" to text (cap bytes with the terminator), cutting what does
// not fit.
void append_word(char* text, size_t cap, const char* word) {
    size_t len = strlen(text);
    if (len + 1 < cap) snprintf(text + len, cap - len, " %s", word);
}

// A new game: nothing learnt in the last one carries over, so that the same
// search of the same position gives the same result every time.
void cmd_ucinewgame() {
    std::lock_guard<std::mutex> hold(command_lock);
    if (searching) {
        waiting_new_game = 1;
        return;
    }
    new_game();
}

void cmd_setoption(char** words, int n) {
    // Whether the option waits for the search and its entry among the waiting
    // ones are one step: the search thread applies them under the same lock.
    std::lock_guard<std::mutex> hold(command_lock);
    char name[32] = "";
    char value[OPTION_TEXT_SIZE] = "";
    char* target = nullptr;
    size_t cap = 0;
    for (int i = 1; i < n; ++i) {
        if (strcmp(words[i], "name") == 0) {
            target = name;
            cap = sizeof name;
        } else if (strcmp(words[i], "value") == 0) {
            target = value;
            cap = sizeof value;
        } else if (target) {
            append_word(target, cap, words[i]);
        }
    }
    // Names and values compare in lower case; the value as given is kept for
    // the string options, whose paths must keep their letter case.
    char lower_value[sizeof value];
    memcpy(lower_value, value, sizeof value);
    core::to_lower(name);
    core::to_lower(lower_value);
    const char* option = name[0] ? name + 1 : name;
    const char* given = value[0] ? value + 1 : value;
    const char* lowered = lower_value[0] ? lower_value + 1 : lower_value;

    int index = find_option(option);
    if (index < 0) {
        reply("info string %s not recognized\n", option);
        core::log_write("option %s (value %s) not understood.\n", option, lowered);
        return;
    }
    const Option& o = options[index];
    OptionValue v;
    if (!read_option_value(o, given, lowered, v)) {
        // A value the option cannot take leaves it as it was.
        char choices[256] = "";
        for (const char* c : o.choices)
            if (c) append_word(choices, sizeof choices, c);
        reply("info string %s refused (not one of%s): %s\n", o.name, choices, given);
        return;
    }
    if (o.timing == OptionTiming::AFTER_SEARCH && searching) {
        WaitingValue& w = waiting[index];
        w.waiting = true;
        w.number = v.number;
        snprintf(w.text, sizeof w.text, "%s", v.text);
        reply("info string %s will be set once the search has answered\n", o.name);
        return;
    }
    o.apply(v);
}

// The root moves named after searchmoves; a word that is not a legal move
// here is left out with a word to the user, and when none is left every move
// is searched.
void read_searchmoves(char** words, const GoLimits& g, search::SearchLimits& limits) {
    const board::Position& root = game[game_ply];
    for (int k = 0; k < g.searchmoves_words; ++k) {
        const char* word = words[g.searchmoves_at + k];
        board::Position next;
        if (!gen::text_to_move(root, next, word, chess960_option != 0) ||
            board::king_attacked(next, board::side_to_move(root))) {
            reply("info string searchmoves: %.40s is not a legal move here, left out\n", word);
            continue;
        }
        bool listed = false;
        for (int i = 0; i < limits.searchmoves_count; ++i)
            listed |= limits.searchmoves[i] == next.last;
        if (!listed && limits.searchmoves_count < 256)
            limits.searchmoves[limits.searchmoves_count++] = next.last;
    }
    if (g.searchmoves_words > 0 && limits.searchmoves_count == 0)
        reply("info string searchmoves: no legal move named, every move is searched\n");
}

// UCI_LimitStrength: the search of the rating's plan, its node budget on top
// of whatever else limits it, and the draw of its answer from the game's
// generator.
void weaken(search::SearchLimits& limits) {
    const search::StrengthPlan plan = search::strength_plan(strength_elo_option);
    // The rating scale was measured on the engine's strongest setup, the
    // modern search with the network (evaluate_for_go): a weaker one could
    // not reach the top of the range.
    limits.search = search::SearchKind::modern;
    if (limits.iteration_nodes == 0 || plan.nodes < limits.iteration_nodes)
        limits.iteration_nodes = plan.nodes;
    limits.weak_lines = plan.lines;
    limits.weak_spread = plan.spread;
    limits.weak_draw = game_random_unit();
}

void cmd_go(char** words, int n) {
    if (search_running()) {
        reply("info string go ignored: a search is running\n");
        return;
    }
    double started = core::now_seconds(core::settings.cpu);
    // A front end that sends go without an isready first leaves the first
    // preparations to it; their time is the clock's, and comes off the plan.
    touch_tables();
    const double preparing = core::now_seconds(core::settings.cpu) - started;
    ensure_game();
    refresh_book();
    GoLimits g;
    int ponder = parse_go(words, n, g);
    // A book position is answered here, without a search.
    if (book_play_allowed(g, ponder != 0) && answer_from_book(game[game_ply], started)) return;
    int side = board::side_to_move(game[game_ply]);

    search::SearchLimits limits;
    limits.infinite = g.infinite != 0;
    limits.ponder = ponder != 0;
    limits.nodes = g.nodes;
    limits.mate = g.mate > 0 ? g.mate : 0;
    if (node_cap && (limits.nodes == 0 || node_cap < limits.nodes)) limits.nodes = node_cap;
    limits.multipv = multipv_option;
    limits.search = search_option;
    // Only a search under a clock (or a move time) may answer with the one move
    // that keeps a table outcome without searching.
    limits.table_move_at_once =
        !limits.infinite && !limits.ponder && g.depth <= 0 && g.nodes == 0 && g.mate == 0;
    read_searchmoves(words, g, limits);
    if (limit_strength_option) weaken(limits);
    limits.network = evaluate_for_go();
    // The time plan is the search's own: its kind is settled now.
    TimePlan plan = plan_time(g, side, move_overhead_ms * 0.001, limits.search);
    spend_before(plan, preparing);
    core::log_write("Clock %8.3f  increment %8.3f  moves to go %d  move time %8.3f\n",
                    side == 0 ? g.wtime : g.btime, side == 0 ? g.winc : g.binc, g.movestogo,
                    g.movetime);
    core::log_write("Budget %8.3f  hard limit %8.3f  iterations %d%s\n", plan.budget,
                    plan.hard_limit, plan.depth, plan.managed ? "  (managed)" : "");
    limits.depth = plan.depth;
    limits.budget = plan.budget;
    limits.hard_limit = plan.hard_limit;
    limits.clock_managed = plan.managed;
    limits.fixed_time = plan.fixed;
    search::reset_signals(limits.ponder);
    start_search(game[game_ply], limits);
}

// `quit`: the engine ends at once; a running search is stopped without an answer.
[[noreturn]] void quit() {
    if (search_running()) {
        answer_quietly();
        search::signals.pondering.store(0);
        search::request_stop();
    }
    join_search();
    exit(0);
}

// The front end has closed the pipe (or died): nothing more will come, so the
// engine goes as if told to quit, after a running search has answered.  The
// search ends at its next poll, not at once.
[[noreturn]] void end_of_input() {
    if (search_running()) search::signals.end_at_poll.store(1);
    join_search();
    exit(0);
}

void dispatch(uint32_t h, char** words, int n) {
    switch (h) {
    case CMD_GO:
        cmd_go(words, n);
        break;
    case CMD_UCINEWGAME:
        cmd_ucinewgame();
        break;
    case CMD_UCI:
        cmd_uci();
        break;
    case CMD_POSITION:
        cmd_position(words, n);
        break;
    case CMD_SETOPTION:
        cmd_setoption(words, n);
        break;
    case CMD_ISREADY:
        cmd_isready();
        break;
    default:
        fprintf(stderr, "%s%-10s =  0x%09x,\n", "UCI_", words[0], h);
        break;
    }
}

} // namespace

namespace {

bool is_go_keyword(const char* word) {
    static const char* const keywords[] = {"searchmoves", "ponder", "wtime",     "btime",
                                           "winc",        "binc",   "movestogo", "depth",
                                           "nodes",       "mate",   "movetime",  "infinite"};
    for (const char* k : keywords)
        if (strcmp(word, k) == 0) return true;
    return false;
}

} // namespace

int parse_go(char** words, int n, GoLimits& g) {
    g = GoLimits{};
    int ponder = 0;
    int i = 1;
    while (i < n) {
        const char* word = words[i];
        // A keyword given last reads its value as 0.
        const char* value = i + 1 < n ? words[i + 1] : "";
        int takes_value = 1;
        if (strcmp(word, "infinite") == 0) {
            g.infinite = 1;
            takes_value = 0;
        } else if (strcmp(word, "ponder") == 0) {
            ponder = 1;
            takes_value = 0;
        } else if (strcmp(word, "wtime") == 0) {
            g.wtime = read_ms(value);
            g.has_wtime = 1;
        } else if (strcmp(word, "btime") == 0) {
            g.btime = read_ms(value);
            g.has_btime = 1;
        } else if (strcmp(word, "winc") == 0) {
            g.winc = read_ms(value);
        } else if (strcmp(word, "binc") == 0) {
            g.binc = read_ms(value);
        } else if (strcmp(word, "movestogo") == 0) {
            g.movestogo = core::read_int(value);
        } else if (strcmp(word, "movetime") == 0) {
            int ms = core::read_int(value);
            g.movetime = ms > 0 ? ms * 0.001 : 0.0;
        } else if (strcmp(word, "depth") == 0) {
            g.depth = core::read_int(value);
        } else if (strcmp(word, "nodes") == 0) {
            long long v = strtoll(value, nullptr, 10);
            g.nodes = v > 0 ? uint64_t(v) : 0;
        } else if (strcmp(word, "mate") == 0) {
            g.mate = core::read_int(value);
        } else if (strcmp(word, "searchmoves") == 0) {
            // The moves run to the next keyword of go.
            g.searchmoves_at = i + 1;
            int k = i + 1;
            while (k < n && !is_go_keyword(words[k])) ++k;
            g.searchmoves_words = k - (i + 1);
            takes_value = g.searchmoves_words;
        } else {
            takes_value = 0; // not a keyword: skipped alone
        }
        i += 1 + takes_value;
    }
    return ponder;
}

uint32_t command_hash(const char* word) {
    uint32_t h = 5381;
    for (const char* p = word; *p; ++p)
        h = h * 33 + uint32_t(int32_t(static_cast<signed char>(*p)));
    return h;
}

void apply_deferred_options() {
    for (int i = 0; i < option_count; ++i) {
        WaitingValue& w = waiting[i];
        if (!w.waiting) continue;
        w.waiting = false;
        OptionValue v;
        v.number = w.number;
        v.text = w.text;
        options[i].apply(v);
    }
    // After Hash and Threads: the new game starts on the table and the
    // helpers the next search has.
    if (waiting_new_game) new_game();
    waiting_new_game = 0;
}

void reply(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vprintf(fmt, ap);
    va_end(ap);
    fflush(stdout);
}

bool castles_as_rook_capture() {
    return chess960_option && !game[game_ply].chess960;
}

void uci_execute(char* line) {
    core::log_write("uci -> %s\n", line);
    char* words[MAX_WORDS + 1];
    int n = core::split_words(line, words, MAX_WORDS);
    if (n == 0) return;
    core::log_write("cmd = %s\n", words[0]);
    uint32_t h = command_hash(words[0]);
    switch (h) {
    case CMD_QUIT:
        quit();
    case CMD_STOP:
        // The answer comes before whatever follows `stop` is read, so that a
        // front end that goes on at once (position, go) finds the engine idle.
        search::request_stop();
        join_search();
        break;
    case CMD_PONDERHIT:
        search::signals.pondering.store(0);
        break;
    default:
        dispatch(h, words, n);
        break;
    }
}

void uci_poll() {
    char line[MAX_LINE];
    if (input_line(line)) {
        uci_execute(line);
        return;
    }
    if (input_closed()) end_of_input();
}

} // namespace shell
