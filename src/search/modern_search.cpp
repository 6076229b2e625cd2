// The modern search: one negamax for principal-variation and zero-window
// nodes, and its quiescence search.  Scores, the game's rules, the table and
// the endgame tables are those of the classic search (search/noderules.h);
// the move ordering is the modern picker's, fed by the histories that every
// cutoff updates.
#include "search/modern.h"

#include <cmath>
#include <cstring>

#include "board/material.h"
#include "eval/evaluate.h"
#include "eval/params.h"
#include "gen/see.h"
#include "gen/threats.h"
#include "search/modern_picker.h"
#include "search/noderules.h"
#include "search/tablebase.h"
#include "search/tt.h"

namespace search::modern {

using board::Move;
using board::Position;

namespace {

// The moves of a node searched before its cutoff, for their penalties.
constexpr int SEARCHED_LIST = 64;
struct Searched {
    Move moves[SEARCHED_LIST];
    uint8_t pieces[SEARCHED_LIST];
    int count;
};

inline void note_searched(Searched& s, Move m, int piece) {
    if (s.count < SEARCHED_LIST) {
        s.moves[s.count] = m;
        s.pieces[s.count] = uint8_t(piece);
        s.count++;
    }
}

inline StackEntry* stack_at(Worker& w, int ply) {
    return &w.modern_stack.entry[ply + STACK_BACK];
}

inline int mated_at(int ply) {
    return ply - MATE_SCORE;
}

// The table's entry of a node as the node reads it: the score brought to this
// ply, so that a mate or table result keeps its distance from the root.
struct TableView {
    bool hit;
    Move move;
    int score;
    int depth;
    int flags;
};

inline TableView read_table(const Position& p, int ply) {
    TableView v = {false, 0, 0, 0, 0};
    if (auto e = tt_probe(tt, p.key)) {
        v.hit = true;
        v.move = e->move;
        v.score = score_from_tt(e->score, ply);
        v.depth = e->depth;
        v.flags = e->flags;
    }
    return v;
}

// Does the entry decide a node of window (alpha, beta) by its bound alone?
inline bool decides(const TableView& v, int alpha, int beta) {
    return ((v.flags & 2) && v.score >= beta) || ((v.flags & 1) && v.score <= alpha);
}

// A node's static score: refined by its correction (structure, pieces, the
// move before) unless the search runs without it (limited strength).
inline int static_score(Worker& w, const Position& p, int raw) {
    return w.modern_refined_eval ? corrected_eval(w.modern_history, p, raw) : raw;
}

inline int victim_of(const Position& p, Move m) {
    if (board::move_type(m) == board::MT_EP) return board::PAWN;
    return board::piece_on(p, (p.ctm & 1) ^ 1, board::move_to(m));
}

void update_quiet(Worker& w, const StackEntry* ss, int side, int piece, Move m, int bonus) {
    Histories& h = w.modern_history;
    const int to = board::move_to(m), slot = piece_slot(side, piece);
    apply_gravity(h.quiet[side][board::move_from(m)][to], bonus, QUIET_HISTORY_LIMIT);
    if ((ss - 1)->cont) apply_gravity((ss - 1)->cont->entry[slot][to], bonus, CONT_HISTORY_LIMIT);
    if ((ss - 2)->cont) apply_gravity((ss - 2)->cont->entry[slot][to], bonus, CONT_HISTORY_LIMIT);
}

void update_capture(Worker& w, const Position& p, int piece, Move m, int bonus) {
    const int side = p.ctm & 1;
    apply_gravity(
        w.modern_history.capture[piece_slot(side, piece)][board::move_to(m)][victim_of(p, m)],
        bonus, CAPTURE_HISTORY_LIMIT);
}

// The memory of a cutoff by best at depth: its bonus and the penalties of the
// moves of its kind searched before it (every capture searched before it is
// penalised whatever best is); a quiet best also becomes a killer and the
// counter move of the move before.
void record_cutoff(Worker& w, const Position& p, StackEntry* ss, Move best, int best_piece,
                   bool noisy, int depth, const Searched& quiets, const Searched& captures) {
    const int bonus = history_bonus(depth);
    const int side = p.ctm & 1;
    if (!noisy) {
        update_quiet(w, ss, side, best_piece, best, bonus);
        for (int i = 0; i < quiets.count; i++)
            update_quiet(w, ss, side, quiets.pieces[i], quiets.moves[i], -bonus);
        if (ss->killers[0] != best) {
            ss->killers[1] = ss->killers[0];
            ss->killers[0] = best;
        }
        const StackEntry* prev = ss - 1;
        if (prev->move) w.modern_history.counter[prev->piece][board::move_to(prev->move)] = best;
    } else {
        update_capture(w, p, best_piece, best, bonus);
    }
    for (int i = 0; i < captures.count; i++)
        update_capture(w, p, captures.pieces[i], captures.moves[i], -bonus);
}

// Reductions by depth and move number, computed once.
struct ReductionTable {
    int8_t plies[MAX_PLY + 1][LMR_MAX_MOVES + 1];
};

ReductionTable make_reductions() {
    ReductionTable t = {};
    for (int d = 1; d <= MAX_PLY; d++)
        for (int m = 1; m <= LMR_MAX_MOVES; m++)
            t.plies[d][m] =
                int8_t(LMR_BASE + std::log(double(d)) * std::log(double(m)) / LMR_DIVISOR);
    return t;
}

inline int base_reduction(int depth, int move_number) {
    static const ReductionTable table = make_reductions();
    return table.plies[depth < MAX_PLY ? depth : MAX_PLY]
                      [move_number < LMR_MAX_MOVES ? move_number : LMR_MAX_MOVES];
}

// Is the static score better than two plies ago (four, when that node was in
// check; an improvement when neither is known)?
inline bool improving(const StackEntry* ss) {
    if (ss->static_eval == NO_EVAL) return false;
    if ((ss - 2)->static_eval != NO_EVAL) return ss->static_eval > (ss - 2)->static_eval;
    if ((ss - 4)->static_eval != NO_EVAL) return ss->static_eval > (ss - 4)->static_eval;
    return true;
}

inline void enter_move(Worker& w, StackEntry* ss, int side, int piece, Move m) {
    ss->move = m;
    ss->piece = piece_slot(side, piece);
    ss->cont = &w.modern_history.cont[ss->piece][board::move_to(m)];
}

// Probcut: a capture that beats beta by a margin in the quiescence search
// and then in a reduced search most likely beats beta at full depth.  Its own
// function, so that its move list lives only while it runs.  NO_EVAL when
// no capture cuts.
[[gnu::noinline]] int probcut(Worker& w, Position& p, StackEntry* ss, const TableView& entry,
                              int beta, int depth, int ply, bool cut_node) {
    const int probcut_beta = beta + PROBCUT_MARGIN;
    const int reduced = depth - PROBCUT_REDUCTION;
    // The table already knows that the captures fall short.
    if (entry.hit && entry.depth >= reduced * TT_DEPTH_UNIT && (entry.flags & 1) &&
        entry.score < probcut_beta)
        return NO_EVAL;
    const int us = p.ctm & 1;
    const int needed = probcut_beta - ss->static_eval;
    Picker k;
    picker_init(k, p, PICK_QUIESCENCE, w.modern_history, entry.move, 0, 0, 0, (ss - 1)->cont,
                (ss - 2)->cont);
    Position c;
    Move line[PV_LENGTH];
    for (Move m = picker_next(k); m; m = picker_next(k)) {
        if (board::move_type(m) <= board::MT_DOUBLE && SEE_PAWN * gen::see(p, m, 0) < needed)
            continue;
        if (!make_legal(w, p, c, m)) continue;
        enter_move(w, ss, us, c.mover, m);
        if (is_draw(c)) continue;
        int s = -quiescence(w, c, -probcut_beta, -probcut_beta + 1, ply + 1, line);
        if (s >= probcut_beta)
            s = -negamax(w, c, -probcut_beta, -probcut_beta + 1, reduced, ply + 1, line, !cut_node);
        if (aborted(w)) return NO_EVAL;
        if (s >= probcut_beta) {
            if (!clock_sensitive(p))
                tt_store(tt, p.key, (reduced + 1) * TT_DEPTH_UNIT, score_to_tt(s, ply), 2, m);
            return s;
        }
    }
    return NO_EVAL;
}

} // namespace

void begin(Worker& w, bool fresh, bool refined_eval) {
    w.modern_refined_eval = refined_eval;
    if (fresh) clear_histories(w.modern_history);
    memset(static_cast<void*>(&w.modern_stack), 0, sizeof w.modern_stack);
    for (int i = 0; i < STACK_BACK; i++) w.modern_stack.entry[i].static_eval = NO_EVAL;
    w.modern_root_depth = 1;
}

int negamax(Worker& w, Position& p, int alpha, int beta, int depth, int ply, Move* pv,
            bool cut_node) {
    if (depth <= 0) return quiescence(w, p, alpha, beta, ply, pv);
    if (node_entry(w)) return 0;
    if (ply > w.seldepth) w.seldepth = ply;
    pv[0] = 0;
    const bool pv_node = beta - alpha > 1;
    const bool in_check = p.incheck != 0;
    if (ply >= MAX_PLY) return in_check ? 0 : eval::evaluate(p, w.caches);

    // Mate distance: no line from here can do better than mating at the next
    // ply or worse than being mated here.
    if (alpha < mated_at(ply)) alpha = mated_at(ply);
    if (beta > MATE_SCORE - ply - 1) beta = MATE_SCORE - ply - 1;
    if (alpha >= beta) return alpha;

    StackEntry* ss = stack_at(w, ply);
    (ss + 1)->killers[0] = (ss + 1)->killers[1] = 0;
    (ss + 1)->excluded = 0;
    const Move excluded = ss->excluded;

    // The table: its move always orders the node; its bound ends a
    // zero-window node it decides, unless the fifty-move clock could make
    // the stored score wrong here.
    TableView entry = {false, 0, 0, 0, 0};
    if (!excluded) entry = read_table(p, ply);
    if (!pv_node && entry.hit && entry.depth >= depth * TT_DEPTH_UNIT && !clock_sensitive(p) &&
        decides(entry, alpha, beta))
        return entry.score;

    if (tables.largest && !excluded && table_node(p, depth * TT_DEPTH_UNIT)) {
        int s, flags;
        if (probe_wdl(p, ply, s, flags)) {
            w.tbhits++;
            if (flags == 3 || (flags == 2 && s >= beta) || (flags == 1 && s <= alpha)) {
                tt_store(tt, p.key, depth * TT_DEPTH_UNIT, score_to_tt(s, ply), flags, 0);
                return s;
            }
        }
    }

    ss->in_check = in_check;
    const int raw_eval = in_check ? NO_EVAL : eval::evaluate(p, w.caches);
    const bool refined = w.modern_refined_eval;
    ss->static_eval = in_check ? NO_EVAL : static_score(w, p, raw_eval);
    const bool is_improving = improving(ss);

    const StackEntry* prev = ss - 1;
    const int us = p.ctm & 1;
    // The table's bound is the better guess where it lies beyond the static
    // score on its own side.
    int eval = ss->static_eval;
    if (refined && !in_check && entry.hit && entry.score > -DECIDED_SCORE &&
        entry.score < DECIDED_SCORE && (entry.flags & (entry.score > eval ? 2 : 1)))
        eval = entry.score;
    const bool decided_window = beta > DECIDED_SCORE || alpha < -DECIDED_SCORE;
    if (!pv_node && !in_check && !excluded && !decided_window) {
        // Reverse futility: far enough above beta that no move will fall below it.
        if (depth <= RFP_DEPTH && eval - RFP_MARGIN * (depth - (is_improving ? 1 : 0)) >= beta)
            return eval;

        // Null move: passing and still reaching beta at a reduced depth.
        const board::Bitboard pieces =
            p.pieces[us][0] & ~p.pieces[us][board::PAWN] & ~p.pieces[us][board::KING];
        const bool table_fails = entry.hit && (entry.flags & 1) && entry.score < beta;
        if (depth >= NMP_MIN_DEPTH && eval >= beta && prev->move != 0 && pieces && !table_fails) {
            int over = (eval - beta) / NMP_EVAL_DIVISOR;
            const int r =
                NMP_BASE + depth / NMP_DEPTH_DIVISOR + (over < NMP_EVAL_MAX ? over : NMP_EVAL_MAX);
            Position c;
            Move line[PV_LENGTH];
            board::make_move(p, c, 0);
            tt_prefetch(tt, c.key);
            ++w.nodes;
            ss->move = 0;
            ss->piece = 0;
            ss->cont = nullptr;
            int s = -negamax(w, c, -beta, -beta + 1, depth - r, ply + 1, line, !cut_node);
            if (aborted(w)) return 0;
            // A mate found after passing proves nothing about the position.
            if (s >= beta) return s > DECIDED_SCORE ? beta : s;
        }

        if (depth >= PROBCUT_DEPTH) {
            const int s = probcut(w, p, ss, entry, beta, depth, ply, cut_node);
            if (aborted(w)) return 0;
            if (s != NO_EVAL) return s;
        }
    }

    // Without a hash move the node's ordering is a guess: search it shallower.
    if (depth >= IIR_MIN_DEPTH && !entry.move && !excluded) depth--;

    const Move counter =
        prev->move ? w.modern_history.counter[prev->piece][board::move_to(prev->move)] : 0;
    Picker k;
    picker_init(k, p, in_check ? PICK_EVASIONS : PICK_MAIN, w.modern_history, entry.move,
                ss->killers[0], ss->killers[1], counter, prev->cont, (ss - 2)->cont);

    const int alpha0 = alpha;
    const int lmp_count =
        (LMP_BASE + depth * depth) / (is_improving ? 1 : LMP_NOT_IMPROVING_DIVISOR);
    int best = -INFINITE_SCORE, legal = 0;
    Move best_move = 0;
    Searched quiets, captures;
    quiets.count = captures.count = 0;
    Position c;
    Move line[PV_LENGTH];

    for (Move m = picker_next(k); m; m = picker_next(k)) {
        if (m == excluded) continue;
        const bool noisy = is_noisy(p, m);
        // Pruning of moves that are very unlikely to matter, once the node
        // has a score that is no decided loss.
        if (!in_check && legal > 0 && best > -DECIDED_SCORE) {
            if (!noisy) {
                if (depth <= LMP_DEPTH && legal >= lmp_count) {
                    k.skip_quiets = true;
                    continue;
                }
                if (depth <= FUTILITY_DEPTH && !gen::gives_check(p, m)) {
                    const int piece = board::piece_on(p, us, board::move_from(m));
                    const int h =
                        quiet_score(w.modern_history, prev->cont, (ss - 2)->cont, us, piece, m);
                    if (eval + FUTILITY_BASE + FUTILITY_PER_DEPTH * depth +
                            h / FUTILITY_HISTORY_DIVISOR <=
                        alpha)
                        continue;
                }
                if (depth <= SEE_QUIET_DEPTH &&
                    SEE_PAWN * gen::see(p, m, 0) < -SEE_QUIET_MARGIN * depth)
                    continue;
            } else if (depth <= SEE_CAPTURE_DEPTH && board::move_type(m) <= board::MT_DOUBLE &&
                       SEE_PAWN * gen::see(p, m, 0) < -SEE_CAPTURE_MARGIN * depth * depth) {
                continue;
            }
        }
        // Is the hash move the only good one here?  The test searches the
        // node without it, before the move is made (it uses this ply's stack).
        int singular_ext = -1;
        if (m == entry.move && !excluded && depth >= SE_MIN_DEPTH && (entry.flags & 2) &&
            entry.depth >= (depth - SE_DEPTH_MARGIN) * TT_DEPTH_UNIT &&
            entry.score < DECIDED_SCORE && entry.score > -DECIDED_SCORE &&
            ply < EXTENSION_PLY_FACTOR * w.modern_root_depth) {
            const int singular_beta = entry.score - SE_MARGIN * depth;
            ss->excluded = m;
            const int v = negamax(w, p, singular_beta - 1, singular_beta, (depth - 1) / 2, ply,
                                  line, cut_node);
            ss->excluded = 0;
            if (aborted(w)) return 0;
            if (v < singular_beta)
                singular_ext = 1;
            else if (singular_beta >= beta)
                return singular_beta;
            else
                singular_ext = 0;
        }
        if (!make_legal(w, p, c, m)) continue;
        legal++;
        const int piece = c.mover;
        enter_move(w, ss, us, piece, m);

        int s;
        // A position neither side can mate in is as dead as a repetition:
        // without this a search of bare kings never runs out of moves to try.
        const bool repeated = is_draw(c) || board::no_mating_force(c);
        if (repeated) {
            s = 0;
            line[0] = 0;
        } else {
            // A check is searched a ply deeper, within a bound on the line's length.
            const int ext = singular_ext >= 0 ? singular_ext
                            : c.incheck && ply < EXTENSION_PLY_FACTOR * w.modern_root_depth ? 1
                                                                                            : 0;
            const int d = depth - 1 + ext;
            if (pv_node && legal == 1) {
                s = -negamax(w, c, -beta, -alpha, d, ply + 1, line, false);
            } else {
                // A late quiet move is searched shallower first, and again
                // at full depth only when it beats alpha there.
                int r = 0;
                if (depth >= LMR_MIN_DEPTH && legal > LMR_FIRST_MOVES + (pv_node ? 1 : 0) &&
                    !noisy && !in_check) {
                    r = base_reduction(depth, legal);
                    if (pv_node) r -= LMR_PV_LESS;
                    if (cut_node) r += LMR_CUT_MORE;
                    if (!is_improving) r += LMR_NOT_IMPROVING_MORE;
                    if (m == k.killer1 || m == k.killer2 || m == k.counter) r -= LMR_SPECIAL_LESS;
                    if (c.incheck) r -= LMR_CHECK_LESS;
                    r -= quiet_score(w.modern_history, prev->cont, (ss - 2)->cont, us, piece, m) /
                         LMR_HISTORY_DIVISOR;
                    if (r > d - 1) r = d - 1;
                    if (r < 0) r = 0;
                }
                if (r > 0) {
                    s = -negamax(w, c, -alpha - 1, -alpha, d - r, ply + 1, line, true);
                    if (s > alpha)
                        s = -negamax(w, c, -alpha - 1, -alpha, d, ply + 1, line, !cut_node);
                } else {
                    s = -negamax(w, c, -alpha - 1, -alpha, d, ply + 1, line, !cut_node);
                }
                if (pv_node && s > alpha && s < beta)
                    s = -negamax(w, c, -beta, -alpha, d, ply + 1, line, false);
            }
        }
        if (aborted(w)) return 0;

        if (s > best) {
            best = s;
            if (s > alpha) {
                best_move = m;
                set_line(pv, m, line);
                if (s >= beta) {
                    // A draw by repetition says nothing about the move's merit.
                    if (!repeated)
                        record_cutoff(w, p, ss, m, piece, noisy, depth, quiets, captures);
                    break;
                }
                alpha = s;
            }
        }
        if (noisy)
            note_searched(captures, m, piece);
        else
            note_searched(quiets, m, piece);
    }

    if (legal == 0) return excluded ? alpha : in_check ? mated_at(ply) : 0;
    const int flags = best >= beta ? 2 : best > alpha0 ? 3 : 1;
    if (!excluded && !clock_sensitive(p))
        tt_store(tt, p.key, depth * TT_DEPTH_UNIT, score_to_tt(best, ply), flags,
                 flags == 1 ? 0 : best_move);
    // What the search found teaches the correction, where its bound says
    // something about the static score: not a lower bound below it, an upper
    // bound above it, a capture's gain or a decided score.
    if (refined && !excluded && !in_check && (best_move == 0 || !is_noisy(p, best_move)) &&
        best > -DECIDED_SCORE && best < DECIDED_SCORE && !(flags == 2 && best <= ss->static_eval) &&
        !(flags == 1 && best >= ss->static_eval))
        update_correction(w.modern_history, p, raw_eval, best, depth);
    return best;
}

int quiescence(Worker& w, Position& p, int alpha, int beta, int ply, Move* pv) {
    if (node_entry(w)) return 0;
    if (ply > w.seldepth) w.seldepth = ply;
    pv[0] = 0;
    const bool pv_node = beta - alpha > 1;
    const bool in_check = p.incheck != 0;
    if (ply >= MAX_PLY) return in_check ? 0 : eval::evaluate(p, w.caches);

    const TableView entry = read_table(p, ply);
    if (!pv_node && entry.hit && entry.depth >= QS_TT_DEPTH && !clock_sensitive(p) &&
        decides(entry, alpha, beta))
        return entry.score;

    StackEntry* ss = stack_at(w, ply);
    const int alpha0 = alpha;
    int best = -INFINITE_SCORE;
    if (!in_check) {
        // Standing pat: the side to move need not capture.
        best = static_score(w, p, eval::evaluate(p, w.caches));
        if (best >= beta) return best;
        if (best > alpha) alpha = best;
    }

    Picker k;
    picker_init(k, p, in_check ? PICK_EVASIONS : PICK_QUIESCENCE, w.modern_history, entry.move, 0,
                0, 0, (ss - 1)->cont, (ss - 2)->cont);
    const int us = p.ctm & 1;
    int legal = 0;
    Move best_move = 0;
    Position c;
    Move line[PV_LENGTH];
    const int stand_pat = best;
    for (Move m = picker_next(k); m; m = picker_next(k)) {
        if (!in_check && best > -DECIDED_SCORE && board::move_type(m) < board::MT_PROMO_Q) {
            if (stand_pat + eval::piece_cp[victim_of(p, m)] + QS_DELTA_MARGIN <= alpha) continue;
            if (board::move_type(m) != board::MT_EP && gen::see_loses(p, m)) continue;
        }
        if (!make_legal(w, p, c, m)) continue;
        legal++;
        enter_move(w, ss, us, c.mover, m);
        // Evasions can repeat a position; a repetition is a draw here too.
        int s;
        if (is_draw(c)) {
            s = 0;
            line[0] = 0;
        } else {
            s = -quiescence(w, c, -beta, -alpha, ply + 1, line);
        }
        if (aborted(w)) return 0;
        if (s > best) {
            best = s;
            if (s > alpha) {
                best_move = m;
                set_line(pv, m, line);
                if (s >= beta) break;
                alpha = s;
            }
        }
    }

    if (in_check && legal == 0) return mated_at(ply);
    if (!clock_sensitive(p)) {
        const int flags = best >= beta ? 2 : best > alpha0 ? 3 : 1;
        tt_store(tt, p.key, QS_TT_DEPTH, score_to_tt(best, ply), flags, flags == 1 ? 0 : best_move);
    }
    return best;
}

} // namespace search::modern
