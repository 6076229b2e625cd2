// The principal-variation search: full-window nodes along the main line.  It
// never prunes; it adds internal iterative deepening, the singular extension of
// the hash move, an extension for sound captures, and exact table entries.
#include "search/classic/pvsearch.h"

#include "board/general/tables.h"
#include "eval/evaluate.h"
#include "gen/see.h"
#include "gen/staged.h"
#include "gen/threats.h"
#include "search/classic/node.h"
#include "search/classic/params.h"
#include "search/classic/qsearch.h"
#include "search/classic/zwsearch.h"
#include "search/noderules.h"
#include "search/tt.h"

namespace search::classic {

// Returns the score for the side to move, which may lie outside alpha and beta. pv receives a line
// only when a move raises alpha; otherwise pv[0] stays 0. Each child gets the window negated and
// swapped, and its score is negated back.
int pvs_search(Worker& w, board::Position& p, int alpha, int beta, int depth, int ply,
               board::Move* pv) {
    // This 0 is no score: after each recursive call the code tests aborted(w) before it uses or
    // stores the result.
    if (node_entry(w)) return 0;
    if (ply > w.seldepth) w.seldepth = ply;
    if (depth <= QS_HORIZON) return qsearch(w, p, alpha, beta, 0, ply, pv);

    pv[0] = 0;
    board::Move hash_move = 0;
    int hash_score = 0;
    if (auto e = tt_probe(tt, p.key)) {
        hash_move = e->move;
        hash_score = e->score;
    }
    if (int s; table_cutoff(w, p, depth, ply, alpha, beta, s)) return s;
    // The value itself is not needed here; the call fills the evaluation caches
    // for the children's decisions.
    eval::evaluate(p, w.caches);

    board::Move tmp[PV_LENGTH];
    // Depth 14 without a hash move searches depth 10 first, which, still lacking one, searches
    // depth 6. The line goes to tmp; tmp[0] is 0 if nothing raised alpha, and the node then goes
    // on without a hash move.
    if (depth > IID_DEPTH && hash_move == 0) {
        pvs_search(w, p, alpha, beta, depth - IID_REDUCTION, ply, tmp);
        if (aborted(w)) return 0;
        hash_move = tmp[0];
    }

    gen::MoveGen g;
    if (p.incheck)
        gen::gen_init(p, g, gen::GEN_EVASIONS, hash_move,
                      evasion_killer1_at(w.classic.killers, ply),
                      evasion_killer2_at(w.classic.killers, ply), &w.classic.history);
    else
        gen::gen_init(p, g, gen::GEN_FULL, hash_move, killer1_at(w.classic.killers, ply),
                      killer2_at(w.classic.killers, ply), &w.classic.history);
    const board::Move k1 = killer1_at(w.classic.killers, ply),
                      k2 = killer2_at(w.classic.killers, ply);
    const int us = board::side_to_move(p);
    const int them = us ^ 1;

    // a rises with each better move, while alpha keeps its first value, by which the bound type is
    // judged at the end.
    int best = -INFINITE_SCORE, legal = 0, reducible = 0, a = alpha;
    QuietEntry quiets[256];
    int nquiet = 0;
    board::Position c;
    board::Move line[PV_LENGTH];

    for (board::Move m = gen::gen_next(g); m; m = gen::gen_next(g)) {
        if (!make_legal(w, p, c, m)) continue;
        // Only legal moves count, so 0 after the loop means mate or stalemate.
        legal++;

        int s;
        const bool tactical = is_tactical(p, m);
        const bool repeated = is_draw(c, SameBy::record_key);
        if (repeated) {
            s = 0;
            line[0] = 0;
        } else {
            int interesting = p.incheck ? 1 : 0;
            const bool prunable = !tactical && !p.incheck;
            // The move joins the list before its own search, so at a cutoff record_cutoff receives
            // it along with the quiet moves tried earlier.
            if (prunable && nquiet < 256)
                quiets[nquiet++] = {uint8_t(c.mover), uint8_t(board::move_to(m))};
            if (c.incheck) interesting++;
            const int check_ext = c.incheck ? CHECK_EXTENSION : 0;

            const int to = board::move_to(m);
            int ext;
            if (c.mover == board::PAWN && on_seventh(us, to)) {
                interesting++;
                // A checking pawn push to the seventh at depth 9 gets 1 + 1 = 2, so its child is
                // searched at 9 + 2 - 2 = 9 and loses no depth.
                ext = SEVENTH_RANK_EXTENSION + check_ext;
            } else if (board::move_type(m) == board::MT_NORMAL && c.mover != board::PAWN &&
                       (p.pieces[them][0] & board::bit(to)) &&
                       !(p.pieces[them][board::PAWN] & board::bit(to)) && !p.incheck &&
                       gen::see(p, m, 0) >= 0) {
                interesting = 1;
                ext = CAPTURE_EXTENSION + check_ext;
            } else {
                ext = check_ext;
                if (m == hash_move && !c.incheck && depth >= SINGULAR_DEPTH) {
                    // Is the hash move the only good one?  Then it is extended.
                    int bound = hash_score - SINGULAR_MARGIN;
                    // The same position is searched at the same ply with m left out. At depth 12
                    // with a hash score of 50, this asks at depth 4 whether another move reaches
                    // -30; if v is -30 or less, m is extended. c still holds m's child, since the
                    // call makes its moves in a position of its own.
                    int v = zw_search(w, p, bound, depth - SINGULAR_REDUCTION, ply, tmp, m);
                    if (aborted(w)) return 0;
                    ext = v <= bound ? SINGULAR_EXTENSION : 0;
                }
            }

            const bool killer = m == k1 || m == k2;
            if (!killer && prunable && interesting == 0) reducible++;

            const int d = depth + ext - PLY;
            // The first legal move gets the open window and sets a score for the others to beat.
            if (legal == 1) {
                s = -pvs_search(w, c, -beta, -a, d, ply + 1, line);
                if (aborted(w)) return 0;
            } else {
                bool done = false;
                // The fifth reducible move is the first to be reduced, and only from depth 6 on;
                // up to depth 9 a threat still exempts it.
                if (interesting == 0 && depth > SHALLOW_DEPTH && reducible > LMR_START_PV &&
                    prunable && (depth > THREAT_TEST_DEPTH || gen::last_move_threat(c) == 0)) {
                    int r = int(board::log_table[reducible]);
                    s = -zw_search(w, c, -a, d - r, ply + 1, line, 0);
                    if (aborted(w)) return 0;
                    if (s <= a) done = true; // the reduced search confirms the fail low
                }
                if (done) continue;
                s = -zw_search(w, c, -a, d, ply + 1, line, 0);
                if (aborted(w)) return 0;
                // A zero-window score only shows that the move beats a, so a score inside the
                // window needs a full search for its exact value. At beta or above the cutoff
                // stands without one.
                if (a < s && s < beta) {
                    s = -pvs_search(w, c, -beta, -a, d, ply + 1, line);
                    if (aborted(w)) return 0;
                }
            }
        }

        if (s > best) {
            if (s > a) {
                set_line(pv, m, line);
                a = s;
            }
            best = s;
            if (s >= beta) {
                // A draw by repetition says nothing about the move's merit.
                if (!repeated) record_cutoff(w, p, m, tactical, ply, quiets, nquiet);
                break;
            }
        }
    }

    if (aborted(w)) return 0;
    // Mate scores count from the root: mated at ply 3 gives 3 - MATE_SCORE, worse for the mated
    // side than at ply 5.
    if (legal == 0) best = p.incheck ? ply - MATE_SCORE : 0;
    // With alpha 10 and beta 50, a best of 10 is an upper bound, 30 is exact and 50 is a lower
    // bound.
    const Bound bound = best <= alpha ? BOUND_UPPER : best >= beta ? BOUND_LOWER : BOUND_EXACT;
    if (!clock_sensitive(p))
        tt_store(tt, p.key, depth, score_to_tt(best, ply), bound, bound == BOUND_UPPER ? 0 : pv[0]);
    return best;
}

} // namespace search::classic
