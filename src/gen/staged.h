// The staged move generator: one record per search node, filled by gen_init and
// drained by gen_next, which hands out moves one at a time in search order.
#pragma once
#include <cstdint>

#include "board/position.h"
#include "gen/history.h"
#include "gen/movelist.h"

namespace gen {

enum GenMode { GEN_FULL = 0, GEN_QCHECKS = 1, GEN_QCAPTURES = 2, GEN_EVASIONS = 3 };

enum StageKind {
    STAGE_NONE = 0,
    STAGE_HASH = 1,
    STAGE_CAPTURES = 2,
    STAGE_KILLER1 = 3,
    STAGE_KILLER2 = 4,
    STAGE_QUIETS = 5,
    STAGE_EVASIONS = 6,
    STAGE_QMOVES = 7,
    STAGE_BAD = 8,
    STAGE_END = 9
};

// Slots of a generator list.  Real games never need more than 256 (the deferred
// captures below slot 32, the quiet moves above); a board set up from text may
// hold far more pieces, and the list is sized so that it never overflows.
constexpr int QUIET_BASE = 32;
constexpr int MOVEGEN_LIST = QUIET_BASE + MAX_LIST_ANY_BOARD + 8;

struct MoveGen {
    const board::Position* pos;
    int32_t mode;
    int32_t stage;
    int32_t kind;
    int32_t end;
    int32_t n;
    board::Move hash;
    board::Move killer1;
    board::Move killer2;
    const QuietHistory* history; // null: every quiet move rates 0
    int32_t list[MOVEGEN_LIST];  // bits 0-15 move code, bits 16-31 signed sort key
    int32_t nbad;
    board::Move tried[4];
    int32_t tc;
};

// The quiet moves are ordered by history's success rates; without a history
// (the tools, the book walk) they keep generation order.
void gen_init(const board::Position& pos, MoveGen& g, int mode, board::Move hash,
              board::Move killer1, board::Move killer2, const QuietHistory* history = nullptr);
// Next move, or 0 when the node has no more moves (and again on every later
// call).  The captures and evasions stages hand out each promotion as queen,
// knight, rook and bishop, in that order.
board::Move gen_next(MoveGen& g);

} // namespace gen
