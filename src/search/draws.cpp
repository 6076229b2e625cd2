// The repetition walk and the legal-move test of the fifty-move rule.
#include "search/draws.h"

#include "board/attacks.h"
#include "board/keys.h"
#include "board/move.h"
#include "gen/movelist.h"

namespace search {

int occurrences(const board::Position& c, int enough, SameBy by) {
    // Step s is the record s + 1 plies back; only odd steps have c's side to
    // move.
    // Most records differ from c in where the pieces stand, which two
    // comparisons show; the keys are weighed only where they do not.
    const bool rules = by == SameBy::rules;
    const board::Bitboard white = c.pieces[board::WHITE][0], black = c.pieces[board::BLACK][0];
    uint64_t key = 0;
    bool key_known = false;
    int count = 1;
    const board::Position* r = c.prev;
    for (int step = 0; step < c.halfmove; step++, r = r->prev) {
        if (!r || (r->last == 0 && r->prev)) break;
        if (!(step & 1) || r->pieces[board::WHITE][0] != white ||
            r->pieces[board::BLACK][0] != black)
            continue;
        if (!key_known) {
            key = rules ? board::rules_key(c) : c.key;
            key_known = true;
        }
        if ((rules ? board::rules_key(*r) : r->key) == key && ++count >= enough) break;
    }
    return count;
}

bool has_legal_move(const board::Position& p) {
    board::Move list[gen::MAX_LIST_ANY_BOARD];
    int n = gen::gen_all(p, list);
    board::Position c;
    for (int i = 0; i < n; i++) {
        board::make_move(p, c, list[i]);
        if (!board::in_check(c, board::side_to_move(p))) return true;
    }
    return false;
}

} // namespace search
