/*
 * Creates workers, sums their counters and copies the game line into them. Helpers are counted
 * through their published atomics, so a sum taken while they search can lag behind their real
 * work.
 */
#include "search/worker.h"

#include "search/signals.h"

namespace search {

std::unique_ptr<Worker> make_worker() {
    // Value-initialised: every counter, table and cache starts at zero.
    std::unique_ptr<Worker> w(new Worker());
    w->first_search = 1;
    w->stop = &signals.stop;
    return w;
}

uint64_t published_total_nodes(const Worker& w) {
    uint64_t n = w.published_nodes.load(std::memory_order_relaxed);
    for (int i = 0; i < w.helper_count; i++)
        n += w.helpers[i]->published_nodes.load(std::memory_order_relaxed);
    return n;
}

uint64_t total_nodes(const Worker& w) {
    uint64_t n = w.nodes;
    for (int i = 0; i < w.helper_count; i++)
        n += w.helpers[i]->published_nodes.load(std::memory_order_relaxed);
    return n;
}

uint64_t total_tbhits(const Worker& w) {
    uint64_t n = w.tbhits;
    for (int i = 0; i < w.helper_count; i++)
        n += w.helpers[i]->published_tbhits.load(std::memory_order_relaxed);
    return n;
}

board::Position& set_root(Worker& w, const board::Position& root) {
    const board::Position* chain[MAX_GAME];
    int n = 0;
    // Walks backwards from root, so chain[0] is root; a line longer than MAX_GAME loses its oldest
    // records.
    for (const board::Position* r = &root; r && n < MAX_GAME; r = r->prev) chain[n++] = r;
    for (int i = 0; i < n; i++) {
        board::Position& rec = w.game[i];
        rec = *chain[n - 1 - i];
        // The copied prev still points into the caller's chain; relinking keeps later walks inside
        // w.game and ends them at the oldest record.
        rec.prev = i > 0 ? &w.game[i - 1] : nullptr;
    }
    w.game_ply = n - 1;
    return w.game[n - 1];
}

} // namespace search
