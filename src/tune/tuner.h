// Fitting the evaluation's weights to game results: the logistic scale first,
// then the weights, by local search on the mean squared error between each
// result and the logistic curve of its quiescence-search score.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

#include "eval/params.h"
#include "tune/data.h"
#include "tune/score.h"

namespace tune {

// The widest a tuned weight may become.  The loader takes any 31-bit lane, but
// the derived tables multiply a weight by up to 1,521 (the king-attack curve)
// and sum many of them; within this bound no lane can wrap.
constexpr int WEIGHT_LIMIT = 100000;

struct TuneOptions {
    bool tuned[eval::NUM_PARAMS]; // the weights the search may change
    int max_passes;               // a pass tries every tuned lane once
    double min_gain;              // a pass that lowers the error less ends the tuning
    // Not 0: each lane stays within this fraction of its starting size of
    // where it started (at least 2 units either way).  A few thousand games
    // are little evidence for 86 values; the bound keeps the fit near the
    // starting weights where the data cannot tell them apart.
    double max_change;
    // Stop at the first pass that does not lower the held-back error, with the
    // weights of the pass before it.
    bool stop_on_held;
};

struct TuneProgress {
    double k;
    double train_before, held_before; // under the starting weights
    double train_error, held_error;   // under the weights in force
    int passes;
    int lanes_changed; // in the last pass
};

// The logistic scale k that best fits the scores to the results: the minimum
// of the error over k, found by a scan and a golden-section refinement.
double fit_k(const Sample* samples, const int* scores, size_t n);

// The step a lane starts with: a tenth of its size, at least 1.
int initial_step(int value);

// Called after each pass with the weights in force; the tuner's caller writes
// the personality file from it.
using PassHook = void (*)(const TuneProgress& progress, void* context);

// Fits k to the starting weights (eval::params), then changes the tuned weights
// pass by pass while the error on train falls.  A progress line per pass goes
// to log.  held is only measured, never fitted.  Leaves the best weights found
// in eval::params.
TuneProgress run_tuning(Scorer& s, const std::vector<Sample>& train,
                        const std::vector<Sample>& held, const TuneOptions& options, FILE* log,
                        PassHook hook, void* context);

} // namespace tune
