// The modern search's move picker: one record per node, handing out the
// node's pseudo-legal moves one at a time in search order.  The hash move
// first (when it is a move of the position), then the captures that do not
// lose material by victim and capture history, the killers and the counter
// move, the quiet moves by their history and continuation histories, the
// losing captures and last the under-promotions.  In check every evasion is
// scored at once; the quiescence search gets the captures and promotions
// only.  Moves are generated stage by stage, so a node cut off by its hash
// move never generates the rest.
#pragma once
#include <cstdint>

#include "board/position.h"
#include "gen/movelist.h"
#include "search/modern/histories.h"

namespace search::modern {

enum PickMode { PICK_MAIN, PICK_EVASIONS, PICK_QUIESCENCE };

// Room for every move of any board a FEN can describe; the under-promotions
// have their own list (at most eight pawns on the last rank but one, three
// promotions each, three under-promotions for each).
constexpr int PICK_LIST = gen::MAX_LIST_ANY_BOARD + 8;
constexpr int UNDER_LIST = 8 * 3 * 3;

// A move's place in its list is folded into its order key below its score,
// so that no two keys are equal: the best key left is then the first of the
// best-scored moves in generation order, and its slot is read off the key.
constexpr int ORDER_SLOT_BITS = 11;
static_assert(PICK_LIST <= (1 << ORDER_SLOT_BITS));

struct Picker {
    const board::Position* pos;
    const Histories* history;
    const ContinuationTable* cont1; // of the move one ply back (null: none)
    const ContinuationTable* cont2; // two plies back
    int mode;
    int stage;
    board::Move tt_move; // 0 when the entry's move is no move of this position
    board::Move killer1, killer2, counter;
    bool skip_quiets; // set by the search: no further quiet moves
    // The move last handed out is a capture whose exchange the picker found
    // not to lose, so the search need not weigh its exchange again.
    bool exchange_holds;
    int cur, end;     // the stage's slots [cur, end)
    int captures_end; // the captures take slots [0, captures_end), the quiets follow
    int under_cur, under_end;
    board::Move moves[PICK_LIST];
    int keys[PICK_LIST]; // order keys: score and place, see ORDER_SLOT_BITS
    board::Move under[UNDER_LIST];
};

// Sets up the picker of a node.  killers and counter come from the search;
// those that are not quiet pseudo-legal moves of p are dropped here.
void picker_init(Picker& k, const board::Position& p, int mode, const Histories& h,
                 board::Move tt_move, board::Move killer1, board::Move killer2, board::Move counter,
                 const ContinuationTable* cont1, const ContinuationTable* cont2);

// The next move, or 0 once the node has none left.
board::Move picker_next(Picker& k);

// The score the picker gives the quiet move m of p (its history and
// continuation histories): the search's pruning and reductions read it.
int quiet_score(const Histories& h, const ContinuationTable* cont1, const ContinuationTable* cont2,
                int side, int piece, board::Move m);

} // namespace search::modern
