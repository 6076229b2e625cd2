// What a search score means, for every search, the table and the endgame
// tables: the mate scores, the endgame tables' results, the bound beyond
// which a score is decided, and the kind of bound a stored score is.
#pragma once
#include <cstdint>

namespace search {

constexpr int MATE_SCORE = 32000;     // a side mated at the root; mated at ply p scores p - 32000
constexpr int INFINITE_SCORE = 32001; // the root window
constexpr int MATE_SHOWN = 31800;     // scores beyond this print as mate distances
constexpr int MATE_FOUND = 31799;     // the driver stops once a score passes this

// The endgame tables' results: a win as TABLE_WIN less the plies to the
// probed node, a loss as its negative, below the mate scores and above any
// evaluation.
constexpr int TABLE_WIN = 30000;

// Scores beyond this are decided: a mate or a table result.  They carry a
// distance from the root (the table stores them by ply), the searches prune
// nothing on them, and no evaluation reaches them.
constexpr int DECIDED_SCORE = 29000;

inline bool is_decided(int score) {
    return score > DECIDED_SCORE || score < -DECIDED_SCORE;
}

// What a score says about the true value: it is at most the score (upper),
// at least the score (lower), or the value itself (exact, both at once).
enum Bound : int8_t { BOUND_NONE = 0, BOUND_UPPER = 1, BOUND_LOWER = 2, BOUND_EXACT = 3 };

// The true value is at least the score: a lower bound or an exact score.
inline bool is_lower(Bound b) {
    return (b & BOUND_LOWER) != 0;
}
// The true value is at most the score: an upper bound or an exact score.
inline bool is_upper(Bound b) {
    return (b & BOUND_UPPER) != 0;
}

} // namespace search
