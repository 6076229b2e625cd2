// The parallel search: helper workers search the same root beside the main
// worker, sharing only the transposition table.  The main worker alone
// watches the clock and the front end, reports and answers; when it is done
// it tells the helpers to stop and waits for them.
#pragma once
#include <atomic>
#include <memory>
#include <vector>

#include "search/worker.h"

namespace search {

struct HelperPool {
    std::vector<std::unique_ptr<Worker>> workers;
    std::atomic<int> stop{0};    // the helpers' stop flag, set by the main worker's search
    std::atomic<int> started{0}; // the main worker has prepared the table
};

// Makes the pool hold count helpers (Threads - 1), keeping the ones it has.
// Only between searches.
void resize_pool(HelperPool& pool, int count);

// think() on main with the pool's helpers searching beside it; out counts the
// nodes of every worker.  With an empty pool it is think() itself.
void think_parallel(Worker& main, HelperPool& pool, const board::Position& root,
                    const SearchLimits& limits, const Reporter* reporter, SearchResult& out);

} // namespace search
