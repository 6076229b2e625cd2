#include "search/threads.h"

#include <thread>

#include "core/clock.h"
#include "search/driver.h"
#include "search/noderules.h"
#include "search/seam.h"
#include "search/signals.h"

namespace search {

namespace {

constexpr int LAST_ITERATION = 100;

// A helper's iterative deepening: silent, no clock, its own root list.  Odd
// helpers skip every other iteration, so that at any moment some threads are
// a ply deeper than the main worker and fill the table ahead of it.
void helper_search(Worker* w, const Worker* main, const board::Position* given_root,
                   const SearchLimits* main_limits, int index,
                   const std::atomic<int>* pool_started) {
    while (!pool_started->load(std::memory_order_acquire)) std::this_thread::yield();
    SearchLimits limits = *main_limits;
    // The root moves the endgame tables keep, as the main worker found them
    // before it opened the gate.  Helpers never probe the root themselves.
    w->root_in_tables = main->root_in_tables;
    w->root_table_score = main->root_table_score;
    w->table_move_count = main->table_move_count;
    for (int i = 0; i < main->table_move_count; i++) w->table_moves[i] = main->table_moves[i];
    limits.multipv = 1;
    limits.weak_lines = 0;
    limits.nodes = 0;
    board::Position& root = set_root(*w, *given_root);
    const SearchCalls& calls = search_calls(limits.search);
    begin_search(*w, root, limits);
    calls.begin(*w, limits);
    w->node_limit = 0;
    w->counted_with = main;
    w->shared_node_limit = main_limits->nodes;
    w->limits = &limits;
    w->reporter = nullptr;
    w->hard_limit = 1e300;
    board::Move pv[PV_LENGTH] = {0};
    const int step = 1 + (index & 1);
    int score = 0;
    for (int it = 1; it <= LAST_ITERATION && !aborted(*w);
         it = it == 1 ? 2 + (index & 1) : it + step) {
        score = calls.iteration(*w, root, it, score, pv);
        if (aborted(*w)) break;
        // A mate as deep as it is long will not change: nothing is left to fill.
        if (mate_ends_search(score, it, limits.mate)) break;
    }
    w->published_nodes.store(w->nodes, std::memory_order_relaxed);
    w->published_tbhits.store(w->tbhits, std::memory_order_relaxed);
    w->limits = nullptr;
}

} // namespace

void resize_pool(HelperPool& pool, int count) {
    if (count < 0) count = 0;
    while (int(pool.workers.size()) > count) pool.workers.pop_back();
    while (int(pool.workers.size()) < count) {
        pool.workers.push_back(make_worker());
        pool.workers.back()->stop = &pool.stop;
    }
}

void think_parallel(Worker& main, HelperPool& pool, const board::Position& root,
                    const SearchLimits& limits, const Reporter* reporter, SearchResult& out) {
    const int n = int(pool.workers.size());
    if (n == 0) {
        main.helpers = nullptr;
        main.helper_count = 0;
        think(main, root, limits, reporter, out);
        return;
    }
    Worker* helpers[256];
    for (int i = 0; i < n && i < 256; i++) {
        helpers[i] = pool.workers[i].get();
        // The counts the main worker and the other helpers add up still hold
        // the last search's figures until this helper begins: zeroed here,
        // before any thread starts, a node limit is never taken as reached
        // at once by a thread that ran ahead of a helper not yet scheduled.
        helpers[i]->published_nodes.store(0, std::memory_order_relaxed);
        helpers[i]->published_tbhits.store(0, std::memory_order_relaxed);
    }
    pool.stop.store(0);
    pool.started.store(0);
    std::vector<std::thread> threads;
    threads.reserve(n);
    for (int i = 0; i < n; i++)
        threads.emplace_back(helper_search, helpers[i], &main, &root, &limits, i, &pool.started);
    main.helpers = helpers;
    main.helper_count = n;
    main.start_gate = &pool.started;
    think(main, root, limits, reporter, out);
    pool.stop.store(1);
    // A search stopped before it began never opened the gate.
    pool.started.store(1, std::memory_order_release);
    for (std::thread& t : threads) t.join();
    out.nodes = total_nodes(main);
    main.helpers = nullptr;
    main.helper_count = 0;
    main.start_gate = nullptr;
}

} // namespace search
