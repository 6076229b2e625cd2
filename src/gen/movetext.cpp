#include "gen/movetext.h"

#include "board/attacks.h"
#include "board/move.h"
#include "gen/movelist.h"

namespace gen {

namespace {

bool same_text(const char* a, const char* b) {
    for (;; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
        if (!x) return true;
    }
}

} // namespace

int text_to_move(const board::Position& p, board::Position& next, const char* text,
                 bool king_takes_rook) {
    // The position may come straight from a FEN text, so the list has room for any board.
    board::Move list[MAX_LIST_ANY_BOARD];
    int n = gen_all(p, list);
    char t[8];
    for (int i = 0; i < n; ++i) {
        board::move_to_text(list[i], t, king_takes_rook && !p.chess960);
        if (!same_text(t, text)) continue;
        board::make_move(p, next, list[i]);
        next.incheck = board::king_attacked(next, next.ctm & 1) ? 1 : 0;
        return 1;
    }
    return 0;
}

} // namespace gen
