// The tuning loop.  Local search: each tuned lane (a weight's middle-game or
// endgame value) is moved by its step, up first and then down, kept while the
// error falls and moved on in the same direction while it keeps falling; a
// lane that cannot improve either way halves its step.  It needs no gradient
// and keeps every weight an integer, which is what the personality file holds.
#include "tune/tuner.h"

#include <algorithm>
#include <cmath>

namespace tune {

namespace {

// How far a lane may move in one direction within one pass.
constexpr int MAX_RUN = 8;

int lane_value(int param, int lane) {
    return lane ? eval::eg_of(eval::params[param]) : eval::mg_of(eval::params[param]);
}

void set_lane(int param, int lane, int value) {
    const eval::PackedScore w = eval::params[param];
    eval::params[param] =
        lane ? eval::pack(eval::mg_of(w), value) : eval::pack(value, eval::eg_of(w));
}

struct Lane {
    int param, lane, step;
    int low, high; // the values the lane may take
};

Lane make_lane(int param, int lane, double max_change) {
    const int start = lane_value(param, lane);
    int low = -WEIGHT_LIMIT, high = WEIGHT_LIMIT;
    if (max_change > 0) {
        int reach = std::max(2, int(std::lround(std::abs(start) * max_change)));
        low = std::max(low, start - reach);
        high = std::min(high, start + reach);
    }
    return {param, lane, initial_step(start), low, high};
}

} // namespace

double fit_k(const Sample* samples, const int* scores, size_t n) {
    auto error = [&](double k) { return mean_error_of_scores(samples, scores, n, k); };
    // The error is smooth in k with a single valley over the scales that
    // centipawn scores can have; a coarse scan finds the valley.
    const double grid = 0.0005;
    double best_k = grid, best = error(grid);
    for (int i = 2; i <= 100; ++i) {
        double e = error(grid * i);
        if (e < best) best = e, best_k = grid * i;
    }
    const double ratio = (std::sqrt(5.0) - 1) / 2;
    double a = best_k - grid, b = best_k + grid;
    double c = b - ratio * (b - a), d = a + ratio * (b - a);
    double ec = error(c), ed = error(d);
    for (int i = 0; i < 40; ++i) {
        if (ec < ed) {
            b = d, d = c, ed = ec;
            c = b - ratio * (b - a), ec = error(c);
        } else {
            a = c, c = d, ec = ed;
            d = a + ratio * (b - a), ed = error(d);
        }
    }
    return (a + b) / 2;
}

int initial_step(int value) {
    return std::max(1, std::abs(value) / 10);
}

TuneProgress run_tuning(Scorer& s, const std::vector<Sample>& train,
                        const std::vector<Sample>& held, const TuneOptions& options, FILE* log,
                        PassHook hook, void* context) {
    TuneProgress p{};
    weights_changed(s);
    std::vector<int> scores(train.size());
    score_samples(s, train.data(), train.size(), scores.data());
    p.k = fit_k(train.data(), scores.data(), train.size());
    p.train_before = p.train_error =
        mean_error_of_scores(train.data(), scores.data(), train.size(), p.k);
    p.held_before = p.held_error = mean_error(s, held.data(), held.size(), p.k);
    fprintf(log, "K %.6f: training error %.7f, held back %.7f (%zu and %zu positions)\n", p.k,
            p.train_error, p.held_error, train.size(), held.size());
    fflush(log);

    std::vector<Lane> lanes;
    for (int i = 0; i < eval::NUM_PARAMS; ++i)
        if (options.tuned[i])
            for (int l = 0; l < 2; ++l) lanes.push_back(make_lane(i, l, options.max_change));

    auto train_error = [&] {
        weights_changed(s);
        return mean_error(s, train.data(), train.size(), p.k);
    };
    double err = p.train_error;
    TuneProgress best = p; // the pass with the lowest held-back error so far
    eval::PackedScore best_weights[eval::NUM_PARAMS];
    for (int i = 0; i < eval::NUM_PARAMS; ++i) best_weights[i] = eval::params[i];
    while (p.passes < options.max_passes && !lanes.empty()) {
        const double pass_start = err;
        const uint64_t scored = s.scored;
        const double seconds = s.seconds;
        p.lanes_changed = 0;
        for (Lane& lane : lanes) {
            const int start = lane_value(lane.param, lane.lane);
            bool moved = false;
            for (int dir = 1; dir >= -1 && !moved; dir -= 2) {
                int at = start;
                for (int run = 0; run < MAX_RUN; ++run) {
                    int next = std::clamp(at + dir * lane.step, lane.low, lane.high);
                    if (next == at) break;
                    set_lane(lane.param, lane.lane, next);
                    double e = train_error();
                    if (!(e < err)) break;
                    err = e;
                    at = next;
                    moved = true;
                }
                set_lane(lane.param, lane.lane, at);
            }
            if (moved)
                ++p.lanes_changed;
            else
                lane.step = std::max(1, lane.step / 2);
        }
        ++p.passes;
        weights_changed(s);
        p.train_error = err;
        p.held_error = mean_error(s, held.data(), held.size(), p.k);
        double rate = s.seconds > seconds ? double(s.scored - scored) / (s.seconds - seconds) : 0;
        fprintf(log,
                "pass %d: training error %.7f (%+.7f), held back %.7f, %d lanes changed, "
                "%.0f positions/s\n",
                p.passes, err, err - pass_start, p.held_error, p.lanes_changed, rate);
        fflush(log);
        if (options.stop_on_held && !held.empty() && p.held_error >= best.held_error) {
            // The fit has begun to learn the training games rather than chess:
            // back to the weights of the best pass, which the file gets.
            for (int i = 0; i < eval::NUM_PARAMS; ++i) eval::params[i] = best_weights[i];
            weights_changed(s);
            p.train_error = best.train_error;
            p.held_error = best.held_error;
            p.passes = best.passes;
            fprintf(log, "held-back error up: keeping the weights of pass %d\n", p.passes);
            if (hook) hook(p, context);
            break;
        }
        if (hook) hook(p, context);
        best = p;
        for (int i = 0; i < eval::NUM_PARAMS; ++i) best_weights[i] = eval::params[i];
        if (pass_start - err < options.min_gain) break;
    }
    return p;
}

} // namespace tune
