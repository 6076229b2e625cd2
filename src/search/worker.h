// The search worker: one per search thread, and everything that thread
// writes.  Its state is grouped by owner: what every search keeps (the
// counters and polls, the threads it counts with, the root list and its
// iterations, what the front end was shown, the game line and the evaluation
// caches), then what each search keeps of its own (search/classic/state.h,
// search/modern/state.h).
//
// The workers share only what lives with its owner: the transposition table
// (search/tt.h), the endgame tables and their settings (search/tablebase.h),
// the front end's signals (search/signals.h), the 43 weights and their tables
// (eval/params.h), the network's weights (eval/nnue_network.h) and the
// command-line settings (core/settings.h); all but the table and the signals
// are written between searches only.  Every worker looks at its stop flag at
// every 1,024th node entry and after every child it searched; the main worker
// alone also reads the clock then (search/noderules.h).
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "board/position.h"
#include "eval/evaluate.h"
#include "search/classic/state.h"
#include "search/limits.h"
#include "search/modern/state.h"

namespace search {

constexpr int MAX_GAME = 1024; // records of the game line a search can be given

struct RootMove {
    board::Move move;
    int score;
    board::Move pv[PV_LENGTH]; // its line, kept only when several lines are asked for
    uint64_t nodes;            // searched below it in the current iteration (the time rules)
};

struct Worker {
    // Counters and polls.
    uint64_t nodes;        // moves made by this search (see make_legal)
    uint32_t poll_counter; // node entries; every 1,024th polls (search/noderules.h)
    uint64_t node_limit;   // stop at this many nodes (0: none)
    // The nodes as the other threads may read them: published at every poll.
    std::atomic<uint64_t> published_nodes;
    // The flag that ends this worker's search: the front end's stop for the
    // main worker, the main worker's word for a helper.
    std::atomic<int>* stop;
    int seldepth; // deepest ply this search reached
    // Endgame-table probes of this search, and as the other threads may read them.
    uint64_t tbhits;
    std::atomic<uint64_t> published_tbhits;

    // The threads of one search.  The main worker's helpers, whose nodes
    // count with its own (none: alone).
    Worker* const* helpers;
    int helper_count;
    // A helper's main worker and the node limit of their search (0: none):
    // the helpers end by themselves once all threads together have reached
    // it, also while the main worker waits for a processor.
    const Worker* counted_with;
    uint64_t shared_node_limit;
    // Set once the main worker's search has prepared the table; the helpers
    // wait for it before they touch the table.
    std::atomic<int>* start_gate;

    // The next search starts with fresh histories (and, on the main worker,
    // an empty table).
    int first_search;

    // The root and its iterations.
    RootMove root_list[256];
    int root_count;
    // A root in the endgame tables: only the moves that keep its outcome are
    // searched (table_move_count of them; 0: no such restriction), and the
    // lines shown carry the table's score unless they prove a mate.
    bool root_in_tables;
    int root_table_score;
    int table_move_count;
    board::Move table_moves[256];
    board::Move easy_move;
    int best_changes;
    double start_time; // on the settings' clock
    double hard_limit;
    const SearchLimits* limits; // of the search running (null between searches)

    // What the front end was last shown: the result's best move comes from it.
    const Reporter* reporter;
    board::Move shown[PV_LENGTH];
    bool has_shown;

    // The game line of the root, copied so that the search owns every record
    // it walks; game[game_ply] is the root.
    board::Position game[MAX_GAME];
    int game_ply;

    eval::EvalCaches caches;

    // Each search's own.
    classic::State classic;
    modern::State modern;
};

// A worker as after start-up: counters zero, empty caches, and fresh
// histories and table at its first search.  Large (several MB): it lives on the heap.
std::unique_ptr<Worker> make_worker();

// The nodes of w's search and of its helpers, as far as they have published them.
uint64_t total_nodes(const Worker& w);
// The same as any thread may read it: w's own nodes as published at its polls.
uint64_t published_total_nodes(const Worker& w);

// The table probes of w's search and of its helpers, as far as they have
// published them.
uint64_t total_tbhits(const Worker& w);

// Copies root and the records before it (its prev chain) into w; returns w's root.
board::Position& set_root(Worker& w, const board::Position& root);

} // namespace search
