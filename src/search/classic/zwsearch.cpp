// The zero-window search: does the position reach beta?  It carries all the
// selectivity of the classic search: table cutoffs, null move, razoring,
// futility and late-move pruning, late-move reductions and the small
// extensions.
#include "search/classic/zwsearch.h"

#include "board/general/tables.h"
#include "core/settings.h"
#include "eval/evaluate.h"
#include "gen/staged.h"
#include "gen/threats.h"
#include "search/classic/node.h"
#include "search/classic/params.h"
#include "search/classic/qsearch.h"
#include "search/noderules.h"
#include "search/tt.h"

namespace search::classic {

namespace {

// Ranks are seen from the pawn's own side: bits 48 to 55 for White, 8 to 15 for Black. Razoring is
// skipped when such a pawn stands one step from promotion.
inline bool has_pawn_on_seventh(const board::Position& p, int us) {
    const board::Bitboard seventh = us == board::WHITE ? 0x00FF000000000000ull : 0xFF00ull;
    return (p.pieces[us][board::PAWN] & seventh) != 0;
}

} // namespace

// Searches the window from beta - 1 to beta; a result of beta or more means that beta was reached.
// In the move loop pv receives a line only on a cutoff. A nonzero excluded move is skipped, and
// the table is then neither probed nor stored to, because the result is not the value of the whole
// position.
int zw_search(Worker& w, board::Position& p, int beta, int depth, int ply, board::Move* pv,
              board::Move excluded) {
    if (node_entry(w)) return 0;
    if (ply > w.seldepth) w.seldepth = ply;
    if (depth <= QS_HORIZON) return qsearch(w, p, beta - 1, beta, 0, ply, pv);

    pv[0] = 0;
    board::Move hash_move = 0;
    if (!excluded) {
        if (auto e = tt_probe(tt, p.key)) {
            // An entry of sufficient depth either answers the node or is passed over; only a
            // shallower one supplies the hash move.
            if (depth <= e->depth) {
                if (((is_lower(e->bound) && e->score >= beta) ||
                     (is_upper(e->bound) && e->score < beta)) &&
                    !clock_sensitive(p))
                    return score_from_tt(e->score, ply);
            } else {
                hash_move = e->move;
            }
        }
    }
    if (int s; !excluded && table_cutoff(w, p, depth, ply, beta - 1, beta, s)) return s;

    const int eval = eval::evaluate(p, w.caches);
    const int us = board::side_to_move(p);
    const bool mate_bounds = beta > MATE_SHOWN || beta < -MATE_SHOWN;
    board::Position c;
    board::Move tmp[PV_LENGTH];

    // In check a pass would leave the king to be captured, so neither null move is tried there.
    if (!p.incheck && !mate_bounds && beta <= eval && p.phase > 0) {
        if (depth > SHALLOW_DEPTH) {
            board::make_move(p, c, 0);
            tt_prefetch(tt, c.key);
            ++w.nodes;
            // The reduction already includes the ply of the pass: depth 10 leaves 10 - 8 = 2,
            // depth 16 leaves 16 - 10 = 6.
            const int r = depth >= NULL_DEEP_DEPTH ? NULL_DEEP_REDUCTION : NULL_REDUCTION;
            int s = -zw_search(w, c, 1 - beta, depth - r, ply + 1, tmp, 0);
            if (aborted(w)) return 0;
            // A mate found after a pass proves no mate in real play, so such scores are ignored
            // and a cutoff returns beta rather than s.
            if (s <= MATE_SHOWN && s >= -MATE_SHOWN && s >= beta) {
                // Depth 11 returns at once, while depth 12 first searches this position at depth
                // 2. If that falls short of beta, the node goes on to its ordinary moves.
                if (depth <= NULL_VERIFY_DEPTH) return beta;
                // Deep null-move cutoffs are verified by a shallower search of the
                // position itself, which guards against zugzwang.
                int v = zw_search(w, p, beta, depth - NULL_VERIFY_REDUCTION, ply, tmp, 0);
                if (aborted(w)) return 0;
                if (v >= beta) return beta;
            }
        } else {
            // At depth 4 with beta 80, an eval of 120 and a threat value of 1, 120 - 20 = 100
            // reaches 80 + 16 = 96 and the node returns beta.
            int margin = depth >= STATIC_NULL_MARGIN_DEPTH ? STATIC_NULL_MARGIN : 0;
            if (eval - THREAT_WEIGHT * gen::threat_value(p) >= beta + margin) return beta;
        }
    } else if (core::settings.razor != 0 && !mate_bounds && depth < core::settings.razor &&
               depth < RAZOR_DEPTH && eval < beta - razor_margin[depth] && p.last != 0 &&
               hash_move == 0 && !has_pawn_on_seventh(p, us)) {
        // At depth 4 with beta 100 this is reached with an eval below -200. The node ends only if
        // the quiescence score is below -200 too; otherwise the full move loop follows.
        int v = qsearch(w, p, beta - 1, beta, 0, ply, tmp);
        if (aborted(w)) return 0;
        if (v < beta - razor_margin[depth]) return v;
    }

    const bool shallow = depth <= SHALLOW_DEPTH;
    gen::MoveGen g;
    int best, legal;
    if (p.incheck) {
        gen::gen_init(p, g, gen::GEN_EVASIONS, hash_move,
                      evasion_killer1_at(w.classic.killers, ply),
                      evasion_killer2_at(w.classic.killers, ply), &w.classic.history);
        best = -INFINITE_SCORE;
        legal = 0;
    } else if (shallow && eval + futility_margin[depth] < beta) {
        // Hopeless for quiet moves: only tactics and checks, and the node keeps
        // its static score as a floor (it can never be mate or stalemate).
        gen::gen_init(p, g, gen::GEN_QCHECKS, hash_move, killer1_at(w.classic.killers, ply),
                      killer2_at(w.classic.killers, ply), &w.classic.history);
        // At depth 3 with an eval of -20 and beta 100, -20 + 112 = 92 falls short, so best starts
        // at -20.
        best = eval;
        legal = 1;
    } else {
        gen::gen_init(p, g, gen::GEN_FULL, hash_move, killer1_at(w.classic.killers, ply),
                      killer2_at(w.classic.killers, ply), &w.classic.history);
        best = -INFINITE_SCORE;
        legal = 0;
    }
    const board::Bitboard passed = passed_squares(p);
    const board::Move k1 = killer1_at(w.classic.killers, ply),
                      k2 = killer2_at(w.classic.killers, ply);
    const int lmp_count = depth <= LMP_SPLIT_DEPTH ? core::settings.hd1 : core::settings.hd2;
    // From PRUNE_DEPTH on the 0 is never read, since the pruning below tests the same depth first.
    const int futility = depth < PRUNE_DEPTH ? eval + futility_margin[depth] : 0;

    QuietEntry quiets[256];
    int nquiet = 0;
    int reducible = 0;
    board::Move line[PV_LENGTH];

    for (board::Move m = gen::gen_next(g); m; m = gen::gen_next(g)) {
        // Skipped before it is counted, so legal covers only the other moves.
        if (m == excluded) continue;
        if (!make_legal(w, p, c, m)) continue;
        legal++;

        int s;
        const bool tactical = is_tactical(p, m);
        const bool repeated = is_draw(c, SameBy::record_key);
        if (repeated) {
            s = 0;
            line[0] = 0;
        } else {
            int interesting = p.incheck ? 1 : 0;
            int ext = 0;
            const bool prunable = !tactical && !p.incheck;
            if (prunable && nquiet < 256)
                quiets[nquiet++] = {uint8_t(c.mover), uint8_t(board::move_to(m))};
            if (c.incheck) {
                interesting++;
                ext = CHECK_EXTENSION;
            }
            if (c.mover == board::PAWN) {
                int to = board::move_to(m);
                if (on_seventh(us, to)) {
                    interesting++;
                    ext += SEVENTH_RANK_EXTENSION;
                }
                // A pawn to a passed square is not extended, but being interesting it escapes
                // pruning and reduction.
                if (passed & board::bit(to)) interesting++;
            }

            if (interesting == 0 && depth < PRUNE_DEPTH && !p.incheck && !c.incheck && prunable) {
                // legal already includes this move, so with a limit of 8 the eighth legal move is
                // the first that can be dropped. Pruned moves stay counted, and a node whose moves
                // were pruned is not taken for mate or stalemate.
                if (depth < LMP_DEPTH && legal >= lmp_count) continue;
                if (futility < beta) {
                    // At depth 4 with an eval of 10 and beta 250, futility is 10 + 200 = 210. The
                    // pruned move lifts best to 210, which stays below beta and so cannot cause a
                    // cutoff.
                    if (futility > best) best = futility;
                    continue;
                }
            }

            const bool killer = m == k1 || m == k2;
            if (!killer && interesting == 0 && prunable) reducible++;

            if (interesting == 0 && !shallow && reducible > LMR_START && prunable && !killer &&
                (depth > THREAT_TEST_DEPTH || gen::last_move_threat(c) == 0)) {
                // If the table gives 1, r is 3, and a node of depth 10 searches this child at 10 -
                // 3 - 2 = 5 instead of 8. ext is 0 here, because whatever extends a move also
                // makes it interesting.
                int r = int(LMR_ZW_BASE + board::log_table[reducible]);
                s = -zw_search(w, c, 1 - beta, depth - r + ext - PLY, ply + 1, line, 0);
                if (aborted(w)) return 0;
                if (s < beta) continue; // the reduced search confirms the fail low
            }
            // With beta 50 the child's beta is -49: a child score of -50 returns as 50 and reaches
            // beta, while -49 returns as 49 and fails.
            s = -zw_search(w, c, 1 - beta, depth + ext - PLY, ply + 1, line, 0);
            if (aborted(w)) return 0;
        }

        if (s > best) {
            best = s;
            if (s >= beta) {
                set_line(pv, m, line);
                // A draw by repetition says nothing about the move's merit.
                if (!repeated) record_cutoff(w, p, m, tactical, ply, quiets, nquiet);
                break;
            }
        }
    }

    // Must come before the store, or a half-searched node would enter the table.
    if (aborted(w)) return 0;
    if (legal == 0) best = p.incheck ? ply - MATE_SCORE : 0;
    if (excluded) return best;
    // pv[0] is still 0 here unless a move reached beta, so a node that failed low passes no move.
    store_bound(p, depth, best, beta, ply, pv[0]);
    return best;
}

} // namespace search::classic
