// The game's draws that the searches score before searching a position (a
// repetition, the fifty-move rule), and the count of a position's
// occurrences that tells where a game line ends by threefold repetition.
#pragma once
#include "board/position.h"

namespace search {

// What makes an earlier record the same position as c.
enum class SameBy {
    // The rules: the same pieces, side to move, en-passant square and
    // castling rights (board::rules_key).
    rules,
    // The records' own keys, whose castling term follows the squares touched
    // rather than the rights.  Only the classic search counts this way: it is
    // kept node for node as its bench signature records it.
    record_key,
};

// How often c's position has stood on the board, c included, counted up to
// enough: c's position at the records behind it with its side to move.  The
// walk ends at the last capture or pawn move (no earlier position can be the
// same), at a null move (what lies behind it is not the game line) and after
// the set-up record (compared: the game may return to it).
int occurrences(const board::Position& c, int enough, SameBy by = SameBy::rules);

// The position stood on the board before: the searches score it as a draw.
inline bool is_repetition(const board::Position& c, SameBy by = SameBy::rules) {
    return occurrences(c, 2, by) >= 2;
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
inline bool is_draw(const board::Position& c, SameBy by = SameBy::rules) {
    return is_repetition(c, by) || is_fifty_draw(c);
}

} // namespace search
