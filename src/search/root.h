#pragma once
#include "board/position.h"

namespace search {

struct RootMove {
    board::Move move;
    int score;
};
extern RootMove root_list[256];
extern int root_count;

int root_search(board::Position& root, int depth, int alpha, int beta, board::Move* pv);
// The passed-square set of the side to move (squares of the opponent's half with
// no enemy pawn ahead on the same or a neighbouring file).
board::Bitboard passed_squares(const board::Position& p);
// Walks back along prev (39 steps at most) looking for c's key at odd steps.
int is_repetition(const board::Position& c);
// Extension in half-plies of root move m that led to child (its check flag set);
// us is the root's side to move, passed the root's passed-square set.
int root_extension(const board::Position& child, board::Move m, int us, board::Bitboard passed);

} // namespace search

namespace search {

// The book builder's root search: like root_search, but later iterations search
// every move but the first with a window reaching margin + 1 below alpha, and the
// moves within margin of alpha are written to out (at most 8, each followed by 0,
// the lowest-scored one left out).  Prints no info lines.
int candidate_root_search(board::Position& root, int depth, int alpha, int beta, board::Move* out,
                          int margin);

} // namespace search
