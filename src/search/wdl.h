// Win, draw and loss chances of a score: the model that turns the search's
// centipawns into the per-mille figures of an `info ... wdl W D L` line.
//
// Two logistic curves in the shifted score t = s + c, one for the win and its
// mirror image for the loss, share an offset a and a steepness b that depend
// on the material m left on the board:
//
//     win  = 1 / (1 + e^((a - t) / b))
//     loss = 1 / (1 + e^((a + t) / b))
//     draw = 1 - win - loss
//
// With a >= 0 the two chances never sum above one, and with b > 0 the win
// rises and the loss falls with the score.  a and b are piecewise linear in m
// through three points: nothing but the kings (m = 0), half the starting
// material (m = 39) and all of it (m = 78).  The shift c, the same at every
// material, is what having the move is worth beyond what the score says:
// where the side to move's games go worse than its scores, c is negative.
// The model is symmetric about s = -c (the win of s is the loss of -s - 2c);
// with c = 0, the same seen from either side.  The two evaluations score
// alike positions differently, so each has its own constants, fitted by
// `orlo-tools wdl-fit` to its own quiescence scores: wdl_weights_model for the
// 43-weight evaluation and wdl_network_model for the network.
#pragma once

#include "board/position.h"

namespace search {

// The material count the model reads: pawn 1, knight and bishop 3, rook 5,
// queen 9, both sides together (78 at the start).
constexpr int WDL_FULL_MATERIAL = 78;
int wdl_material(const board::Position& p);

// The material of the middle point, where the curves may bend.
constexpr int WDL_MIDDLE_MATERIAL = WDL_FULL_MATERIAL / 2;

// The model's constants in centipawns.  offset and scale: [0] with bare
// kings, [1] with the full material (beyond 78 as at 78).  The bends: how far
// above the straight line between those two each lies at the middle point
// (below when negative).
// A table that leaves out the bends and the shift has none: its curves are
// straight in m and the same seen from either side.
struct WdlModel {
    double offset[2];
    double scale[2];
    double offset_bend = 0;
    double scale_bend = 0;
    double shift = 0;
};

// The constants the engine reports with (fitted by orlo-tools wdl-fit): for
// the scores of the 43-weight evaluation, and for those of the network.
extern const WdlModel wdl_weights_model;
extern const WdlModel wdl_network_model;

// The model of the scores of an evaluation: the network's (network true) or
// the 43 weights'.
inline const WdlModel& wdl_model_for(bool network) {
    return network ? wdl_network_model : wdl_weights_model;
}

// The least offset and steepness the model ever uses, whatever its constants:
// an offset below 0 would make the draw chance negative, a steepness of 0 no
// curve at all.
constexpr double WDL_MIN_OFFSET = 0.0;
constexpr double WDL_MIN_SCALE = 1.0;

// How much of a bend applies at material m: 1 at the middle point, falling
// straight to 0 at either end.
double wdl_bend_weight(int material);

// The curves at material m: the offset and steepness bounded below as above,
// and the shift.
struct WdlCurve {
    double offset;
    double scale;
    double shift;
    bool offset_bounded; // the bound applies: the constants do not move it
    bool scale_bounded;
};
WdlCurve wdl_curve(const WdlModel& model, int material);

// The chances of a score (the side to move's, before the shift): each between
// 0 and 1, win + loss <= 1.
struct WdlChances {
    double win;
    double loss;
};
WdlChances wdl_chances(const WdlCurve& curve, double score);

// Per mille for the side to move, summing to exactly 1000.
struct Wdl {
    int win;
    int draw;
    int loss;
};

// The model's figures for a score at material m: each chance rounded, the
// loss then cut so that the two leave the draw non-negative.  Rounding and
// the cut keep the win non-decreasing and the loss non-increasing in the
// score.
Wdl wdl_of_score(const WdlModel& model, int score, int material);

// What an info line shows for a score of the root: a mate, or a table win or
// loss found below the root (a decided score), is certain; a
// score that is the endgame tables' outcome of the root itself (a table win,
// draw or loss) is certain as well; any other score goes through the model of
// the evaluation that scored it (network: the network, else the 43 weights).
Wdl wdl_of_report(int score, int material, bool table_outcome, bool network);

} // namespace search
