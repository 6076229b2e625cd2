// Limited strength: how a rating becomes a weaker search and a looser choice
// among the root's best lines.  The search is cut to a node budget, so that
// a weak setting also answers quickly, and the move is drawn from the best
// few lines with chances that fall off with each line's distance below the
// best (a spread of a few centipawns at the top of the range, over a hundred
// at its bottom).  The draw itself comes from the caller, who owns the
// game's generator: the search stays a function of what it is given.
#pragma once
#include <cstdint>

namespace search {

constexpr int MIN_STRENGTH_ELO = 1350;
constexpr int MAX_STRENGTH_ELO = 2600;
constexpr int DEFAULT_STRENGTH_ELO = 1500;
constexpr int MAX_WEAK_LINES = 8;

// What a rating asks of one move's search.
struct StrengthPlan {
    uint64_t nodes; // no new iteration once the main thread has searched this many
    int lines;      // best lines the move is drawn from
    int spread;     // centipawns below the best at which a line's chance falls by e
};

// The plan for elo, clamped to the range.
StrengthPlan strength_plan(int elo);

// The index of the line to play among count lines whose scores (best first)
// are given, for a draw in [0, 1): a line s below the best weighs
// exp(-s / spread).  A spread of 0 or one line plays the best.
int pick_weak_line(const int* scores, int count, int spread, double draw);

} // namespace search
