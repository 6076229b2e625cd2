// Fitting the win/draw/loss model (search/wdl.h) to game results: the
// positions' outcomes, the maximum-likelihood fit of the model's constants and
// the calibration of its chances against what the games did.
#pragma once
#include <cstddef>

#include "search/wdl.h"
#include "tune/data.h"

namespace tune {

// What the game did for the side to move of a position.
enum WdlOutcome { WDL_LOSS = 0, WDL_DRAW = 1, WDL_WIN = 2 };

// One position as the fit reads it, from its side to move's view (the view
// of the engine's info lines).
struct WdlPoint {
    int score;    // centipawns
    int material; // search::wdl_material
    int outcome;  // WdlOutcome
};

// The point of a sample whose quiescence score from White's view is white_score.
WdlPoint wdl_point(const Sample& s, int white_score);

// Mean negative log-likelihood (nats a position) of the outcomes under the model.
double wdl_log_loss(const search::WdlModel& model, const WdlPoint* points, size_t n);
// The same for a prediction that ignores the position: the frequencies of
// the outcomes among the points of freq (the baseline a model has to beat).
double wdl_frequency_loss(const WdlPoint* freq, size_t freq_n, const WdlPoint* points, size_t n);

struct WdlFitResult {
    search::WdlModel model;
    double loss;    // wdl_log_loss of the points under model
    int steps;      // Fisher-scoring steps taken
    bool converged; // the loss stopped improving before the step limit
};

// The maximum-likelihood constants, by Fisher scoring with a backtracking
// line search from start.  Points beyond the table bound (certain outcomes)
// are left out.
WdlFitResult fit_wdl(const WdlPoint* points, size_t n, const search::WdlModel& start);

// Positions grouped by a predicted chance in tenths (0-99 per mille, 100-199,
// ..., 900-1000) with what happened to them.
struct CalibrationGroup {
    long count;
    double predicted; // mean prediction, percent
    double observed;  // share of the positions where it happened, percent
};
struct Calibration {
    CalibrationGroup groups[10];
};
// predicted[i]: per mille; happened[i]: whether the predicted outcome came.
Calibration calibrate(const int* predicted, const bool* happened, size_t n);

// The calibration check: in every group of at least min_count positions the
// observed share is within tolerance percentage points of the prediction.
struct CalibrationCheck {
    int groups_checked;
    double worst; // the largest |observed - predicted| among them, points
    bool passed;
};
CalibrationCheck check_calibration(const Calibration& c, long min_count, double tolerance);

} // namespace tune
