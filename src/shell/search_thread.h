// The search thread: `go` starts it, it answers `bestmove` and then applies the
// options that arrived while it searched.  The UCI thread keeps reading input
// meanwhile; stop and ponderhit reach the search through its signals.
#pragma once
#include <mutex>

#include "board/position.h"
#include "search/limits.h"
#include "search/worker.h"

namespace shell {

// Guards shell::searching and the options that wait for a search: held by the
// search thread from its answer until it has marked itself done (so that a
// command sent right after `bestmove` never finds the search still running),
// and by setoption.
extern std::mutex command_lock;

// The engine's search state, kept from search to search (history, caches).
search::Worker& engine_worker();

// Threads: the engine's worker and count - 1 helpers (only between searches).
int threads();
void set_threads(int count);
// New weights: every worker's evaluation caches are stale.
void clear_eval_caches();
// ucinewgame: the table, every history, every cache and the game's random
// numbers start afresh, so that the same search of the same position computes
// the same again.
void new_game();

// Starts the search of root (a record of shell::game) on the search thread.
// The caller has found no search running and has reset the signals.
void start_search(const board::Position& root, const search::SearchLimits& limits);
// Waits for the search thread to end; the caller has stopped it or lets it end
// by itself.  Not under command_lock.
void join_search();
// Set before a `quit` under a running search: the search ends without an answer.
void answer_quietly();

} // namespace shell
