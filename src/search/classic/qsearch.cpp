// The quiescence search: stand pat, then captures and queen promotions, checks
// at the first quiescence ply, and every evasion when in check.
#include "search/classic/qsearch.h"

#include "eval/evaluate.h"
#include "eval/params.h"
#include "gen/staged.h"
#include "gen/threats.h"
#include "search/classic/node.h"
#include "search/classic/params.h"
#include "search/noderules.h"
#include "search/tt.h"

namespace search::classic {

int qsearch(Worker& w, board::Position& p, int alpha, int beta, int qdepth, int ply,
            board::Move* pv) {
    if (node_entry(w)) return 0;
    if (ply > w.seldepth) w.seldepth = ply;
    pv[0] = 0;
    const int alpha0 = alpha;
    const bool zero_window = beta == alpha0 + 1;

    board::Move hash_move = 0;
    if (auto e = tt_probe(tt, p.key)) {
        hash_move = e->move;
        if (zero_window && e->depth >= qdepth && !clock_sensitive(p) &&
            ((is_lower(e->bound) && e->score >= beta) ||
             (is_upper(e->bound) && e->score <= alpha0)))
            return score_from_tt(e->score, ply);
    }

    const int eval = eval::evaluate(p, w.caches);
    if (qdepth < QDEPTH_LIMIT && !p.incheck) return eval;

    gen::MoveGen g;
    int best, legal;
    bool checks_mode = false;
    if (p.incheck) {
        gen::gen_init(p, g, gen::GEN_EVASIONS, hash_move,
                      evasion_killer1_at(w.classic.killers, ply),
                      evasion_killer2_at(w.classic.killers, ply), &w.classic.history);
        best = -INFINITE_SCORE;
        legal = 0;
    } else {
        if (eval >= beta) return eval;
        if (eval > alpha) alpha = eval;
        if (qdepth == 0) {
            gen::gen_init(p, g, gen::GEN_QCHECKS, hash_move, 0, 0, &w.classic.history);
            checks_mode = true;
        } else {
            gen::gen_init(p, g, gen::GEN_QCAPTURES, hash_move, 0, 0, &w.classic.history);
        }
        best = eval;
        legal = 1;
    }

    const int them = board::side_to_move(p) ^ 1;
    board::Position c;
    board::Move line[PV_LENGTH];
    for (board::Move m = gen::gen_next(g); m; m = gen::gen_next(g)) {
        // Outside check a queen stands for every promotion; in check every
        // evasion counts, or a defence by under-promotion could be scored mate.
        if (m >= FIRST_UNDERPROMOTION && !p.incheck) continue;
        // A capture that cannot lift the score to alpha even with a margin is not
        // worth making; it still counts as a node.
        if (!p.incheck && board::move_type(m) <= board::MT_EP && !gen::gives_check(p, m)) {
            // The piece on the to-square: none for an en-passant capture,
            // whose to-square is empty.
            int victim = board::piece_on(p, them, board::move_to(m));
            if (alpha > eval + DELTA_MARGIN + eval::piece_cp[victim]) {
                ++w.nodes;
                continue;
            }
        }
        if (!make_legal(w, p, c, m)) continue;
        legal++;
        if (checks_mode && !c.incheck && !is_tactical(p, m)) continue;

        // Checks and evasions can repeat a position (a capture never does: it
        // resets the clock the walk stops at); a repetition is a draw here too.
        int s;
        if (is_draw(c, SameBy::record_key)) {
            s = 0;
            line[0] = 0;
        } else {
            s = -qsearch(w, c, -beta, -alpha, qdepth - PLY, ply + 1, line);
        }
        if (aborted(w)) return 0;
        if (s > best) {
            best = s;
            if (s > alpha) {
                set_line(pv, m, line);
                alpha = s;
                if (s >= beta) break;
            }
        }
    }

    if (aborted(w)) return 0;
    if (legal == 0) best = ply - MATE_SCORE;
    if (zero_window) {
        store_bound(p, qdepth == 0 ? 0 : -PLY, best, beta, ply, pv[0]);
    }
    return best;
}

} // namespace search::classic
