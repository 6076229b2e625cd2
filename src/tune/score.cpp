// Scoring labelled positions in parallel: each thread takes one contiguous part
// of the samples with its own worker, so no search state is shared; the only
// shared state, the weights and their tables, is read-only while a batch runs.
#include "tune/score.h"

#include <cmath>
#include <thread>

#include "core/clock.h"
#include "eval/evaluate.h"
#include "eval/params.h"
#include "search/classic/qsearch.h"
#include "search/noderules.h"
#include "search/tt.h"

namespace tune {

namespace {

// Runs part(slot, begin, end) over [0, n) cut into one contiguous part per
// worker, the last on the calling thread, and waits for all of them.  Each
// worker first empties caches filled under earlier weights.
template <class Part> void run_parts(Scorer& s, size_t n, Part part) {
    const double start = core::now_seconds(0);
    const int parts = int(n < size_t(s.threads) ? (n ? n : 1) : size_t(s.threads));
    auto run = [&](int slot) {
        if (s.cache_generation[slot] != s.generation) {
            eval::clear_caches(s.workers[slot]->caches);
            s.cache_generation[slot] = s.generation;
        }
        part(slot, n * size_t(slot) / size_t(parts), n * size_t(slot + 1) / size_t(parts));
    };
    std::vector<std::thread> helpers;
    helpers.reserve(size_t(parts - 1));
    for (int slot = 0; slot < parts - 1; ++slot) helpers.emplace_back(run, slot);
    run(parts - 1);
    for (std::thread& t : helpers) t.join();
    s.scored += n;
    s.seconds += core::now_seconds(0) - start;
}

} // namespace

void scorer_init(Scorer& s, int threads) {
    s.threads = threads < 1 ? 1 : threads;
    s.workers.clear();
    s.never_stop.reset(new std::atomic<int>[size_t(s.threads)]);
    for (int i = 0; i < s.threads; ++i) {
        s.never_stop[i].store(0);
        s.workers.push_back(search::make_worker());
        s.workers.back()->stop = &s.never_stop[i];
    }
    s.generation = 1;
    s.cache_generation.assign(size_t(s.threads), 0);
    s.scored = 0;
    s.seconds = 0;
    // A table entry written under one set of weights would be read under the
    // next; the scores are the quiescence search's own, from scratch.
    search::tt_free(search::tt);
}

void scorer_use_network(Scorer& s, bool on) {
    for (auto& w : s.workers) eval::use_network(w->caches, on);
}

void weights_changed(Scorer& s) {
    eval::build_eval_tables();
    ++s.generation;
}

int white_score(search::Worker& w, const board::Position& pos) {
    board::Position p = pos;
    // The incremental sums hold the weights' piece-square values: computed anew.
    p.psq = eval::compute_psq(p);
    p.phase = eval::compute_phase(p);
    board::Move pv[search::PV_LENGTH];
    int score =
        search::classic::qsearch(w, p, -search::INFINITE_SCORE, search::INFINITE_SCORE, 0, 0, pv);
    return (p.ctm & 1) ? -score : score;
}

double expected_result(double k, double score) {
    return 1.0 / (1.0 + std::exp(-k * score));
}

void score_samples(Scorer& s, const Sample* samples, size_t n, int* out) {
    run_parts(s, n, [&](int slot, size_t begin, size_t end) {
        search::Worker& w = *s.workers[slot];
        for (size_t i = begin; i < end; ++i) out[i] = white_score(w, samples[i].pos);
    });
}

double mean_error(Scorer& s, const Sample* samples, size_t n, double k) {
    if (n == 0) return 0;
    std::vector<double> sums(size_t(s.threads), 0.0);
    run_parts(s, n, [&](int slot, size_t begin, size_t end) {
        search::Worker& w = *s.workers[slot];
        double sum = 0;
        for (size_t i = begin; i < end; ++i) {
            double d = samples[i].result - expected_result(k, white_score(w, samples[i].pos));
            sum += d * d;
        }
        sums[size_t(slot)] = sum;
    });
    double total = 0;
    for (double x : sums) total += x;
    return total / double(n);
}

double mean_error_of_scores(const Sample* samples, const int* scores, size_t n, double k) {
    if (n == 0) return 0;
    double total = 0;
    for (size_t i = 0; i < n; ++i) {
        double d = samples[i].result - expected_result(k, scores[i]);
        total += d * d;
    }
    return total / double(n);
}

void mark_quiet(Scorer& s, const Sample* samples, size_t n, std::vector<char>& quiet) {
    quiet.assign(n, 0);
    run_parts(s, n, [&](int slot, size_t begin, size_t end) {
        search::Worker& w = *s.workers[slot];
        for (size_t i = begin; i < end; ++i) {
            const board::Position& p = samples[i].pos;
            if (p.incheck) continue;
            board::Position q = p;
            q.psq = eval::compute_psq(q);
            q.phase = eval::compute_phase(q);
            int stand_pat = eval::evaluate(q, w.caches);
            int white = (q.ctm & 1) ? -stand_pat : stand_pat;
            quiet[i] = white_score(w, p) == white;
        }
    });
}

} // namespace tune
