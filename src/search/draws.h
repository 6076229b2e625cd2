// The game's draws that the searches score before searching a position (a
// repetition, the fifty-move rule), and the count of a position's
// occurrences that tells where a game line ends by threefold repetition.
#pragma once
#include "board/position.h"

namespace search {

// How often c's position has stood on the board, c included, counted up to
// enough: c's key at the records behind it with its side to move.  The walk
// ends at the last capture or pawn move (no earlier position can be the
// same), at a null move (what lies behind it is not the game line) and after
// the set-up record (compared: the game may return to it).
int occurrences(const board::Position& c, int enough);

// The position stood on the board before: the searches score it as a draw.
inline bool is_repetition(const board::Position& c) {
    return occurrences(c, 2) >= 2;
}
// The third occurrence, where the game itself ends.
inline bool is_threefold(const board::Position& c) {
    return occurrences(c, 3) >= 3;
}

bool has_legal_move(const board::Position& p);

// The fifty-move rule: a position 100 plies after the last capture or pawn
// move is a draw, unless its side to move is mated (c's check flag is set).
constexpr int FIFTY_MOVE_PLIES = 100;
inline bool is_fifty_draw(const board::Position& c) {
    return c.halfmove >= FIFTY_MOVE_PLIES && (!c.incheck || has_legal_move(c));
}
// A child the game's rules score as a draw before any search.
inline bool is_draw(const board::Position& c) {
    return is_repetition(c) || is_fifty_draw(c);
}

} // namespace search
