// The quiescence-search scores of labelled positions under the weights in
// force, and the error of a logistic curve of them against the results, both
// computed on several threads at once.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "search/worker.h"
#include "tune/data.h"

namespace tune {

// The threads' search state.  The weights and their tables are globals that
// every thread reads: they change only between two parallel batches, through
// weights_changed, never while a batch runs.
struct Scorer {
    int threads;
    std::vector<std::unique_ptr<search::Worker>> workers;
    // Each worker's own stop flag, never raised: a worker that answered to the
    // engine's signals would stop at its (unset) clock limit.
    std::unique_ptr<std::atomic<int>[]> never_stop;
    // Bumped by weights_changed; a worker whose caches were filled under an
    // earlier generation empties them before its next batch.
    uint64_t generation;
    std::vector<uint64_t> cache_generation;
    // Throughput: positions scored and the seconds the batches took.
    uint64_t scored;
    double seconds;
};

// A scorer with `threads` workers (at least one).  The quiescence search runs
// with the transposition table off: the table is freed if the process has one.
void scorer_init(Scorer& s, int threads);

// Has every worker evaluate with the network (on) or the 43 weights (off, as
// after scorer_init).
void scorer_use_network(Scorer& s, bool on);

// To be called after every change of eval::params: rebuilds the derived tables
// and has every worker's evaluation and pawn caches emptied.
void weights_changed(Scorer& s);

// The quiescence-search score of one position, in centipawns from White's view.
int white_score(search::Worker& w, const board::Position& pos);

// 1 / (1 + e^(-k x)): the expected result of a score x.
double expected_result(double k, double score);

// White-view scores of samples[0, n) into out.
void score_samples(Scorer& s, const Sample* samples, size_t n, int* out);

// Mean squared difference between each result and expected_result(k, score).
double mean_error(Scorer& s, const Sample* samples, size_t n, double k);

// The same error from scores already computed.
double mean_error_of_scores(const Sample* samples, const int* scores, size_t n, double k);

// Marks in quiet[i] whether samples[i] is quiet: its side to move is not in
// check and its quiescence search returns the static evaluation unchanged.
void mark_quiet(Scorer& s, const Sample* samples, size_t n, std::vector<char>& quiet);

} // namespace tune
