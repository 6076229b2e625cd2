// What a search is asked for, what it tells while it runs and what it answers:
// the records between the search and its callers (the UCI layer, the book
// builder, the benchmark and the tests).
#pragma once
#include <cstdint>

#include "board/position.h"

namespace search {

constexpr int PV_LENGTH = 64; // moves of a line, the terminating 0 included

// Which search runs below the shared driver: the classic one, the engine's
// original design and its default, or the modern negamax of search/modern/modern.h.
enum class SearchKind { classic, modern };

struct SearchLimits {
    SearchKind search = SearchKind::classic;
    // The evaluation: the network of eval/nnue_network.h (which must be
    // loaded) or the 43 weights.  Each worker's caches take it at the start
    // of the search (begin_search).
    bool network = false;
    int depth = 1;         // iterations at most
    double budget = 0;     // seconds the search aims at; the soft stops derive from it
    double hard_limit = 0; // seconds after which the search stops at once
    // The budget is a clock's optimum, which a search's own time rules may
    // scale (search/modern/time_manager.h); else the budget rules apply.
    bool clock_managed = false;
    // The budget is a move time the front end fixed (no clock): the modern
    // search spends all of it; the classic one keeps the budget rules.
    bool fixed_time = false;
    bool infinite = false;        // the front end ends the search (answered by the caller)
    bool ponder = false;          // a ponder search (answered by the caller)
    uint64_t nodes = 0;           // stop at once at this many nodes (0: no limit)
    int mate = 0;                 // go mate N: only a mate in at most N moves ends it (0: any)
    uint64_t iteration_nodes = 0; // no new iteration once this many nodes are searched (0: none)
    int candidate_margin = -1;    // >= 0: collect the root moves within this margin (book builder)
    int multipv = 1;              // principal lines to find and report
    // Limited strength (search/strength.h): with weak_lines > 0 the search
    // also finds that many lines (reporting only multipv of them) and answers
    // with the one pick_weak_line draws for weak_draw.
    int weak_lines = 0;
    int weak_spread = 0;
    double weak_draw = 0;
    // A root in the endgame tables with only one move that keeps its outcome
    // may be answered with that move at once (a search under a clock).
    bool table_move_at_once = false;
    // Root moves to search (none: all); each is a legal move of the root.
    int searchmoves_count = 0;
    board::Move searchmoves[256];
};

// The lines a search finds: those it reports, or more for a weakened answer.
inline int lines_searched(const SearchLimits& l) {
    return l.multipv > l.weak_lines ? l.multipv : l.weak_lines;
}

// One `info` line's worth: the line of the root after an iteration (completed)
// or as soon as a new best move turns up within one; or, when currmove is set,
// the root move the iteration turns to next (pv is then null).
struct SearchReport {
    bool completed;
    int depth; // iterations
    int score;
    double time; // seconds since the start
    uint64_t nodes;
    uint64_t tbhits;       // endgame-table probes
    const board::Move* pv; // zero-terminated
    int multipv;           // 0: the only line; else its place among several
    int seldepth;          // deepest ply reached
    int hashfull;          // per mille of sampled table entries written in this search
    board::Move currmove;
    int currmovenumber;
    // What the win/draw/loss figures of the line need: the root's material
    // (search/wdl.h), whether the score is the endgame tables' outcome of
    // the root rather than a search score, and whether the network evaluated
    // (each evaluation has its own model).
    int material;
    bool table_outcome;
    bool network;
};

// The caller's reporting function; none keeps the search silent.
struct Reporter {
    void (*info)(void* context, const SearchReport& report);
    void* context;
};

// What the last check of an answer found (search/answer.h).
enum class AnswerFault { none, best_illegal, ponder_illegal };

struct SearchResult {
    board::Move best;   // 0: the root has no legal move
    board::Move ponder; // 0: none
    int score;          // of the last completed iteration (0 when none completed)
    int depth;          // iterations completed
    uint64_t nodes;
    double time;
    board::Move pv[PV_LENGTH]; // line of the last completed iteration
    board::Move candidates[9]; // candidate_margin >= 0: the near-best moves, 0-terminated
    AnswerFault fault;         // none, or what the answer was mended from
};

} // namespace search
