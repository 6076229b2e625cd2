/*
 * Tests a search's best and ponder moves by playing them out, and replaces what fails.
 * settle_answer drives the rest: answer_fault classifies the pair, the fault is recorded and
 * logged with the moves as they stood, and only then does mend_answer edit the result in place.
 */
#include "search/answer.h"

#include <cstdio>
#include <cstdlib>

#include "board/attacks.h"
#include "board/move.h"
#include "core/log.h"
#include "gen/movelist.h"
#include "search/noderules.h"
#include "search/root_rules.h"

namespace search {

namespace {

const char* fault_text(AnswerFault f) {
    return f == AnswerFault::best_illegal ? "the move is not a legal move of the root"
                                          : "the ponder move is not a legal answer to the move";
}

} // namespace

bool is_legal_move(const board::Position& p, board::Move m) {
    if (m == 0) return false;
    board::Move list[gen::MAX_LIST_ANY_BOARD];
    const int n = gen::gen_all(p, list);
    for (int i = 0; i < n; i++) {
        if (list[i] != m) continue;
        board::Position child;
        board::make_move(p, child, m);
        // Being generated is not enough: the move counts only if the side that made it is not left
        // in check in child.
        return !board::in_check(child, board::side_to_move(p));
    }
    return false;
}

AnswerFault answer_fault(const board::Position& root, board::Move best, board::Move ponder) {
    // Having no move is correct only at a root without legal moves, as in mate or stalemate.
    if (best == 0) return has_legal_move(root) ? AnswerFault::best_illegal : AnswerFault::none;
    if (!is_legal_move(root, best)) return AnswerFault::best_illegal;
    if (ponder == 0) return AnswerFault::none;
    // The ponder move belongs to the other side, so it is tested in the position best leads to,
    // which needs best proven legal first.
    board::Position after;
    board::make_move(root, after, best);
    return is_legal_move(after, ponder) ? AnswerFault::none : AnswerFault::ponder_illegal;
}

void mend_answer(const board::Position& root, AnswerFault fault, SearchResult& out,
                 const board::Move* fallbacks, int count) {
    if (fault == AnswerFault::none) return;
    // Dropped under either fault: it failed itself, or it answered a move now being replaced.
    out.ponder = 0;
    if (fault != AnswerFault::best_illegal) return;
    out.best = 0;
    // A 0 entry fails is_legal_move and is passed over; if no fallback is legal, best stays 0.
    for (int i = 0; i < count && !out.best; i++)
        if (is_legal_move(root, fallbacks[i])) out.best = fallbacks[i];
}

void settle_answer(Worker& w, const board::Position& root, SearchResult& out, RootMoveOrder order) {
    const AnswerFault fault = answer_fault(root, out.best, out.ponder);
    out.fault = fault;
    if (fault == AnswerFault::none) return;
    char best[8], ponder[8];
    board::move_to_text(out.best, best);
    board::move_to_text(out.ponder, ponder);
    core::log_write("answer fault (%s): bestmove %s ponder %s\n", fault_text(fault), best, ponder);
#ifdef ORLO_DEBUG_CHECKS
    fprintf(stderr, "search: answer fault (%s): bestmove %s ponder %s\n", fault_text(fault), best,
            ponder);
    abort();
#endif
    // The root list is built again only when the answer itself must go.
    const board::Move fallbacks[3] = {
        out.pv[0], w.has_shown ? w.shown[0] : board::Move(0),
        fault == AnswerFault::best_illegal ? first_legal_move(w, root, order) : board::Move(0)};
    mend_answer(root, fault, out, fallbacks, 3);
}

} // namespace search
