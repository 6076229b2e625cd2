// The win/draw/loss model: its fitted constants and the per-mille figures the
// info lines show.
#include "search/wdl.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "search/scores.h"

namespace search {

// Both fitted by `orlo-tools wdl-fit` on Orlo's own self-play games at 5,000
// nodes a move (docs/results.md gives the data, the commands and the
// calibration of each).
//
// The 43-weight evaluation's quiescence scores: 6,000 games of the engine
// playing with the 43 weights (scripts/make-tune-data), the last 20 % held
// back.  Straight in the material and unshifted: the form of the time.
const WdlModel wdl_weights_model = {.offset = {143.46, 47.51}, .scale = {60.71, 192.44}};
// The built-in network's quiescence scores: 20,000 games of the default
// engine with this network built in, made by datagen with seed 909 (a seed
// of no training data), the last 10 % held back, and checked on the 4,000
// games of seed 910.  The network before it read its scores with constants
// fitted on an older network's games; on this one's games a refit predicts
// the held-back outcomes better, so they were fitted again.
const WdlModel wdl_network_model = {.offset = {247.01, 61.36},
                                    .scale = {55.95, 112.09},
                                    .offset_bend = -49.59,
                                    .scale_bend = 30.74,
                                    .shift = -9.85};

int wdl_material(const board::Position& p) {
    using board::popcount;
    auto both = [&](int type) { return popcount(p.pieces[0][type] | p.pieces[1][type]); };
    return both(board::PAWN) + 3 * (both(board::KNIGHT) + both(board::BISHOP)) +
           5 * both(board::ROOK) + 9 * both(board::QUEEN);
}

double wdl_bend_weight(int material) {
    const int m = std::clamp(material, 0, WDL_FULL_MATERIAL);
    return 1.0 - double(std::abs(m - WDL_MIDDLE_MATERIAL)) / WDL_MIDDLE_MATERIAL;
}

WdlCurve wdl_curve(const WdlModel& model, int material) {
    const double x = double(std::clamp(material, 0, WDL_FULL_MATERIAL)) / WDL_FULL_MATERIAL;
    const double bend = wdl_bend_weight(material);
    // A bend of 0 adds exactly 0: a table without bends reads as it always has.
    const double offset =
        model.offset[0] + (model.offset[1] - model.offset[0]) * x + model.offset_bend * bend;
    const double scale =
        model.scale[0] + (model.scale[1] - model.scale[0]) * x + model.scale_bend * bend;
    WdlCurve c;
    c.shift = model.shift;
    c.offset_bounded = offset < WDL_MIN_OFFSET;
    c.scale_bounded = scale < WDL_MIN_SCALE;
    c.offset = c.offset_bounded ? WDL_MIN_OFFSET : offset;
    c.scale = c.scale_bounded ? WDL_MIN_SCALE : scale;
    return c;
}

WdlChances wdl_chances(const WdlCurve& curve, double score) {
    const double t = score + curve.shift;
    return {1.0 / (1.0 + std::exp((curve.offset - t) / curve.scale)),
            1.0 / (1.0 + std::exp((curve.offset + t) / curve.scale))};
}

Wdl wdl_of_score(const WdlModel& model, int score, int material) {
    const WdlChances c = wdl_chances(wdl_curve(model, material), score);
    Wdl out;
    out.win = int(std::lround(1000.0 * c.win));
    // The chances never sum above one, but two that come to one exactly
    // could both round up; the cut to what the win leaves is non-increasing
    // in the score, as the rounded loss is.
    out.loss = std::min(int(std::lround(1000.0 * c.loss)), 1000 - out.win);
    out.draw = 1000 - out.win - out.loss;
    return out;
}

Wdl wdl_of_report(int score, int material, bool table_outcome, bool network) {
    // Mates and table results found below the root carry a distance, and only
    // they pass the decided bound.
    if (score > DECIDED_SCORE) return {1000, 0, 0};
    if (score < -DECIDED_SCORE) return {0, 0, 1000};
    if (table_outcome) {
        if (score > 0) return {1000, 0, 0};
        if (score < 0) return {0, 0, 1000};
        return {0, 1000, 0};
    }
    return wdl_of_score(wdl_model_for(network), score, material);
}

} // namespace search
