#include "shell/search_thread.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "core/log.h"
#include "search/driver.h"
#include "search/signals.h"
#include "search/threads.h"
#include "search/tt.h"
#include "shell/game_random.h"
#include "shell/report.h"
#include "shell/uci.h"

namespace shell {

std::mutex command_lock;

namespace {

// Never destroyed: an exit() of the UCI thread must not meet a thread object
// that was not joined yet (every exit with a search running joins it first).
std::thread& search_thread = *new std::thread();
std::unique_ptr<search::Worker> worker;
search::HelperPool& pool = *new search::HelperPool();
std::atomic<int> quiet_answer{0};

void run(const board::Position* root, search::SearchLimits limits) {
    search::Worker& w = engine_worker();
    log_search_start(*root);
    search::SearchResult result;
    search::think_parallel(w, pool, *root, limits, &uci_reporter, result);
    core::log_write("Total move time %8.1f\n", result.time);

    // The answer waits until the front end asks for it, however the search
    // ended (a proven mate, the iteration limit): an infinite search answers
    // on stop, a ponder search on stop or ponderhit, which turns it into a
    // timed search whose time has run already when it ended by itself.  The
    // end of input, and quit, end the wait as well.
    while ((limits.infinite || search::pondering()) && !search::stop_requested() &&
           !search::end_requested())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    if (core::log_file) {
        const eval::PawnTable& t = w.caches.pawns;
        double rate = t.probes ? double(t.hits) * 100.0 / double(t.probes) : 0.0;
        core::log_write("\nEtable statistics: %12llu hits  %12llu probes   Rate = %8.3f percent\n",
                        (unsigned long long)t.hits, (unsigned long long)t.probes, rate);
    }

    std::lock_guard<std::mutex> hold(command_lock);
    print_answer(result, quiet_answer.load() != 0);
    apply_deferred_options();
    searching = 0;
}

} // namespace

search::Worker& engine_worker() {
    if (!worker) worker = search::make_worker();
    return *worker;
}

int threads() {
    return int(pool.workers.size()) + 1;
}

void set_threads(int count) {
    search::resize_pool(pool, count - 1);
}

void clear_eval_caches() {
    eval::clear_caches(engine_worker().caches);
    for (auto& h : pool.workers) eval::clear_caches(h->caches);
}

void new_game() {
    engine_worker().first_search = 1;
    for (auto& h : pool.workers) h->first_search = 1;
    clear_eval_caches();
    search::tt_clear(search::tt);
    restart_game_random();
}

void start_search(const board::Position& root, const search::SearchLimits& limits) {
    // A search that has answered may still be leaving its thread.
    if (search_thread.joinable()) search_thread.join();
    engine_worker();
    {
        std::lock_guard<std::mutex> hold(command_lock);
        searching = 1;
    }
    search_thread = std::thread(run, &root, limits);
}

void join_search() {
    if (search_thread.joinable()) search_thread.join();
}

void answer_quietly() {
    quiet_answer.store(1);
}

} // namespace shell
