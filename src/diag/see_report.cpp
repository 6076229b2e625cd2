// Both exchange evaluations of every move of a position, side by side in the log.
#include "board/attacks.h"
#include "board/move.h"
#include "core/log.h"
#include "diag/verify.h"
#include "gen/movelist.h"
#include "gen/see.h"

namespace diag {

using namespace board;

// Runs both evaluations on each generated move, logs the two values on one line and counts the
// moves where they differ. Moves are not filtered for legality, so those leaving the king attacked
// are compared too.
int see_report(const Position& p) {
    Move list[gen::MAX_LIST_ANY_BOARD];
    int n = gen::gen_all(p, list);
    int differ = 0;
    core::log_write("\n---------[ see ]--------------\n");
    for (int i = 0; i < n; ++i) {
        char text[8];
        move_to_text(list[i], text);
        core::log_write(" mv = %s  ", text);
        Position child;
        make_move(p, child, list[i]);
        child.incheck = king_attacked(child, child.ctm & 1);
        int reference = gen::see_reference(p, list[i]);
        int fast = gen::see(p, list[i], 0);
        core::log_write("see = %3d  %4d\n", reference, fast);
        // Adds one per differing move, whatever the gap: 100 against 0 counts as 1.
        differ += reference != fast;
    }
    core::log_write("\n\n");
    return differ;
}

} // namespace diag
