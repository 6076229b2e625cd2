// Every legal capture, queen promotion and checking move must be among the
// quiescence moves; the list may hold more, never less.
#include <cstdio>

#include "board/attacks.h"
#include "board/move.h"
#include "diag/verify.h"
#include "gen/movelist.h"
#include "gen/qmoves.h"

namespace diag {

using namespace board;

// Plays each normal move or queen promotion on a copy of p and drops those that leave the mover's
// king attacked. Survivors that capture, promote or give check are looked up in the quiescence
// list; each one absent is printed and counted.
int check_qmoves(const Position& p) {
    const int side = p.ctm & 1;
    Move all[gen::MAX_LIST_ANY_BOARD], q[gen::MAX_LIST_ANY_BOARD];
    int n = gen::gen_all(p, all);
    int nq = gen::gen_qmoves(p, q);
    int missing = 0;
    for (int i = 0; i < n; ++i) {
        Move m = all[i];
        int type = move_type(m);
        if (type != MT_NORMAL && type != MT_PROMO_Q) continue;
        Position child;
        make_move(p, child, m);
        if (king_attacked(child, side)) continue;
        bool capture = (p.pieces[side ^ 1][0] >> move_to(m)) & 1;
        if (type == MT_NORMAL && !capture && !king_attacked(child, side ^ 1)) continue;
        bool found = false;
        // The low twelve bits hold only the two squares, so a listed move matches whatever its
        // type.
        for (int j = 0; j < nq && !found; ++j) found = (q[j] & 0xFFF) == (m & 0xFFF);
        if (found) continue;
        char text[8];
        move_to_text(m, text);
        printf("\nHEY - move not found in list: %s", text);
        dump_position(p);
        ++missing;
    }
    return missing;
}

} // namespace diag
