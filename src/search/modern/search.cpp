// The modern search: one negamax for principal-variation and zero-window
// nodes, and its quiescence search.  Scores, the game's rules, the table and
// the endgame tables are those both searches share (search/scores.h,
// search/noderules.h); the move ordering is the modern picker's, fed by the
// histories that every cutoff updates.
#include "search/modern/modern.h"

#include <cmath>
#include <cstring>

#include "board/keys.h"
#include "board/material.h"
#include "eval/evaluate.h"
#include "eval/params.h"
#include "gen/see.h"
#include "gen/threats.h"
#include "search/modern/picker.h"
#include "search/noderules.h"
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
    return &w.modern.stack.entry[ply + STACK_BACK];
}

inline int mated_at(int ply) {
    return ply - MATE_SCORE;
}

// Takes move m's score s, with the child's line, into the node's best score
// and move and the window's lower end; true when it reaches beta (the node
// cuts and searches no further move).
inline bool take_score(int s, Move m, const Move* line, int beta, int& best, Move& best_move,
                       int& alpha, Move* pv) {
    if (s <= best) return false;
    best = s;
    if (s <= alpha) return false;
    best_move = m;
    set_line(pv, m, line);
    if (s >= beta) return true;
    alpha = s;
    return false;
}

// The bound that a node's best proves, against the window it was given.
inline Bound bound_of(int best, int alpha0, int beta) {
    return best >= beta ? BOUND_LOWER : best > alpha0 ? BOUND_EXACT : BOUND_UPPER;
}

// The table's entry of a node as the node reads it: the score brought to this
// ply, so that a mate or table result keeps its distance from the root.
struct TableView {
    bool hit;
    Move move;
    int score;
    int depth;
    Bound bound;
};

inline TableView read_table(const Position& p, int ply) {
    TableView v = {false, 0, 0, 0, BOUND_NONE};
    if (auto e = tt_probe(tt, p.key)) {
        v.hit = true;
        v.move = e->move;
        v.score = score_from_tt(e->score, ply);
        v.depth = e->depth;
        v.bound = e->bound;
    }
    return v;
}

// Does the entry decide a node of window (alpha, beta) by its bound alone?
inline bool decides(const TableView& v, int alpha, int beta) {
    return (is_lower(v.bound) && v.score >= beta) || (is_upper(v.bound) && v.score <= alpha);
}

// A node's static score: refined by its correction (structure, pieces, the
// move before).
inline int static_score(Worker& w, const Position& p, int raw) {
    return corrected_eval(w.modern.history, p, raw);
}

void update_quiet(Worker& w, const StackEntry* ss, int side, int piece, Move m, int bonus) {
    Histories& h = w.modern.history;
    const int to = board::move_to(m), slot = piece_slot(side, piece);
    apply_gravity(h.quiet[side][board::move_from(m)][to], bonus, QUIET_HISTORY_LIMIT);
    if ((ss - 1)->cont) apply_gravity((ss - 1)->cont->entry[slot][to], bonus, CONT_HISTORY_LIMIT);
    if ((ss - 2)->cont) apply_gravity((ss - 2)->cont->entry[slot][to], bonus, CONT_HISTORY_LIMIT);
}

void update_capture(Worker& w, const Position& p, int piece, Move m, int bonus) {
    const int side = board::side_to_move(p);
    apply_gravity(
        w.modern.history.capture[piece_slot(side, piece)][board::move_to(m)][captured_piece(p, m)],
        bonus, CAPTURE_HISTORY_LIMIT);
}

// The memory of a cutoff by best at depth: its bonus and the penalties of the
// moves of its kind searched before it (every capture searched before it is
// penalised whatever best is); a quiet best also becomes a killer and the
// counter move of the move before.
void record_cutoff(Worker& w, const Position& p, StackEntry* ss, Move best, int best_piece,
                   bool noisy, int depth, const Searched& quiets, const Searched& captures) {
    const int bonus = history_bonus(depth);
    const int side = board::side_to_move(p);
    if (!noisy) {
        update_quiet(w, ss, side, best_piece, best, bonus);
        for (int i = 0; i < quiets.count; i++)
            update_quiet(w, ss, side, quiets.pieces[i], quiets.moves[i], -bonus);
        if (ss->killers[0] != best) {
            ss->killers[1] = ss->killers[0];
            ss->killers[0] = best;
        }
        const StackEntry* prev = ss - 1;
        if (prev->move) w.modern.history.counter[prev->piece][board::move_to(prev->move)] = best;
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
    ss->cont = &w.modern.history.cont[ss->piece][board::move_to(m)];
}

// What a node of the negamax knows once its static score is in, for the
// steps it takes before and among its moves.
struct Node {
    Position& p;
    StackEntry* ss;
    const TableView& entry; // its table entry (hit false: none, or a singular test)
    int ply;
    bool pv_node;
    bool cut_node; // a zero-window node expected to fail high
    bool in_check;
    bool improving;
    int eval; // the score the pruning works with (pruning_eval)
    int us;
};

// Mate distance: no line from here can do better than mating at the next ply
// or worse than being mated here.  Narrows the window; true when nothing of
// it is left.
inline bool mate_distance_cut(int& alpha, int& beta, int ply) {
    if (alpha < mated_at(ply)) alpha = mated_at(ply);
    if (beta > MATE_SCORE - ply - 1) beta = MATE_SCORE - ply - 1;
    return alpha >= beta;
}

// The score the node's pruning works with: its static score, or the table's
// bound where that lies beyond it on its own side.
inline int pruning_eval(bool in_check, int static_eval, const TableView& entry) {
    if (!in_check && entry.hit && entry.score > -DECIDED_SCORE && entry.score < DECIDED_SCORE &&
        (entry.score > static_eval ? is_lower(entry.bound) : is_upper(entry.bound)))
        return entry.score;
    return static_eval;
}

// Reverse futility: far enough above beta that no move will fall below it.
inline bool reverse_futility(const Node& n, int beta, int depth) {
    return depth <= RFP_DEPTH &&
           n.eval - RFP_MARGIN * (depth - (n.improving ? RFP_IMPROVING_PLIES : 0)) >= beta;
}

// Null move: passing and still reaching beta at a reduced depth, never twice
// in a row, not without pieces, not when the table's upper bound says it
// fails.  True when the node ends with result (0 once the search stops).
inline bool null_move(Worker& w, const Node& n, int beta, int depth, int& result) {
    const Position& p = n.p;
    const board::Bitboard pieces =
        p.pieces[n.us][0] & ~p.pieces[n.us][board::PAWN] & ~p.pieces[n.us][board::KING];
    const bool table_fails = n.entry.hit && is_upper(n.entry.bound) && n.entry.score < beta;
    if (depth < NMP_MIN_DEPTH || n.eval < beta || (n.ss - 1)->move == 0 || !pieces || table_fails)
        return false;
    int over = (n.eval - beta) / NMP_EVAL_DIVISOR;
    const int r =
        NMP_BASE + depth / NMP_DEPTH_DIVISOR + (over < NMP_EVAL_MAX ? over : NMP_EVAL_MAX);
    Position c;
    Move line[PV_LENGTH];
    board::make_move(p, c, 0);
    tt_prefetch(tt, c.key);
    ++w.nodes;
    n.ss->move = 0;
    n.ss->piece = 0;
    n.ss->cont = nullptr;
    int s = -negamax(w, c, -beta, -beta + 1, depth - r, n.ply + 1, line, !n.cut_node);
    if (aborted(w)) {
        result = 0;
        return true;
    }
    if (s < beta) return false;
    // A mate found after passing proves nothing about the position.
    result = s > DECIDED_SCORE ? beta : s;
    return true;
}

// Probcut: a capture that beats beta by a margin in the quiescence search
// and then in a reduced search most likely beats beta at full depth.  Its own
// function, so that its move list lives only while it runs.  NO_EVAL when
// no capture cuts.
[[gnu::noinline]] int probcut(Worker& w, const Node& n, int beta, int depth) {
    Position& p = n.p;
    StackEntry* ss = n.ss;
    const TableView& entry = n.entry;
    const int probcut_beta = beta + PROBCUT_MARGIN;
    const int reduced = depth - PROBCUT_REDUCTION;
    // The table already knows that the captures fall short.
    if (entry.hit && entry.depth >= reduced * TT_DEPTH_UNIT && is_upper(entry.bound) &&
        entry.score < probcut_beta)
        return NO_EVAL;
    const int needed = probcut_beta - ss->static_eval;
    Picker k;
    picker_init(k, p, PICK_QUIESCENCE, w.modern.history, entry.move, 0, 0, 0, (ss - 1)->cont,
                (ss - 2)->cont);
    Position c;
    Move line[PV_LENGTH];
    for (Move m = picker_next(k); m; m = picker_next(k)) {
        if (board::move_type(m) <= board::MT_DOUBLE && SEE_PAWN * gen::see(p, m, 0) < needed)
            continue;
        if (!make_legal(w, p, c, m)) continue;
        enter_move(w, ss, n.us, c.mover, m);
        if (is_draw(c)) continue;
        int s = -quiescence(w, c, -probcut_beta, -probcut_beta + 1, n.ply + 1, line);
        if (s >= probcut_beta)
            s = -negamax(w, c, -probcut_beta, -probcut_beta + 1, reduced, n.ply + 1, line,
                         !n.cut_node);
        if (aborted(w)) return NO_EVAL;
        if (s >= probcut_beta) {
            if (!clock_sensitive(p))
                tt_store(tt, p.key, (reduced + 1) * TT_DEPTH_UNIT, score_to_tt(s, n.ply),
                         BOUND_LOWER, m);
            return s;
        }
    }
    return NO_EVAL;
}

// The pruning of a zero-window node before its moves: reverse futility, the
// null move and probcut.  True when the node ends with result.
inline bool prune_node(Worker& w, const Node& n, int beta, int depth, int& result) {
    if (reverse_futility(n, beta, depth)) {
        result = n.eval;
        return true;
    }
    if (null_move(w, n, beta, depth, result)) return true;
    if (depth >= PROBCUT_DEPTH) {
        const int s = probcut(w, n, beta, depth);
        if (aborted(w)) {
            result = 0;
            return true;
        }
        if (s != NO_EVAL) {
            result = s;
            return true;
        }
    }
    return false;
}

// The history score of a quiet move as the histories stand when its turn
// comes, which futility and the reductions both read: computed at the first
// of them that needs it and kept in the move's MoveHistory.  The picker's
// score of the move is older (the siblings searched since have moved the
// histories), so it is not reused: taking it would change the tree.
struct MoveHistory {
    Move m;
    int piece; // the moving piece's type
    bool known;
    int score;
};

inline int history_of(Worker& w, const Node& n, MoveHistory& h) {
    if (!h.known) {
        h.score =
            quiet_score(w.modern.history, (n.ss - 1)->cont, (n.ss - 2)->cont, n.us, h.piece, h.m);
        h.known = true;
    }
    return h.score;
}

// A capture whose exchange the picker found not to lose is never pruned by
// exchange, so its exchange is not weighed again.
static_assert(SEE_CAPTURE_MARGIN > 0);

// The pruning of a move that is very unlikely to matter, for a node out of
// check that has a score which is no decided loss: late quiet moves (the
// picker then skips the rest), futile quiet moves, and the moves that lose
// too much by exchange.
inline bool prune_move(Worker& w, const Node& n, Picker& k, Move m, bool noisy,
                       MoveHistory& history, int alpha, int depth, int legal, int lmp_count) {
    const Position& p = n.p;
    if (noisy)
        return depth <= SEE_CAPTURE_DEPTH && !k.exchange_holds &&
               board::move_type(m) <= board::MT_DOUBLE &&
               SEE_PAWN * gen::see(p, m, 0) < -SEE_CAPTURE_MARGIN * depth * depth;
    if (depth <= LMP_DEPTH && legal >= lmp_count) {
        k.skip_quiets = true;
        return true;
    }
    // The margin first: it is cheaper than the check test and usually fails.
    if (depth <= FUTILITY_DEPTH &&
        n.eval + FUTILITY_BASE + FUTILITY_PER_DEPTH * depth +
                history_of(w, n, history) / FUTILITY_HISTORY_DIVISOR <=
            alpha &&
        !gen::gives_check(p, m))
        return true;
    // The exchange only where its floor leaves the margin within reach.
    return depth <= SEE_QUIET_DEPTH &&
           SEE_PAWN * gen::see_floor(p, m) < -SEE_QUIET_MARGIN * depth &&
           SEE_PAWN * gen::see(p, m, 0) < -SEE_QUIET_MARGIN * depth;
}

// The singular test of the hash move: the node searched without it, before
// it is made (the test uses this ply's stack), at half the depth and a margin
// below its stored score.  When every other move falls short, the hash move
// is extended; when they reach that bound and it is at beta, several moves
// beat beta and the node is cut (a multi-cut).
struct Singular {
    int extension; // -1: no test
    bool cuts;     // the node ends with score (0 once the search stops)
    int score;
};

inline Singular singular_test(Worker& w, const Node& n, Move m, Move excluded, int beta, int depth,
                              Move* line) {
    const TableView& entry = n.entry;
    if (m != entry.move || excluded || depth < SE_MIN_DEPTH || !is_lower(entry.bound) ||
        entry.depth < (depth - SE_DEPTH_MARGIN) * TT_DEPTH_UNIT || entry.score >= DECIDED_SCORE ||
        entry.score <= -DECIDED_SCORE || n.ply >= EXTENSION_PLY_FACTOR * w.modern.root_depth)
        return {-1, false, 0};
    const int singular_beta = entry.score - SE_MARGIN * depth;
    n.ss->excluded = m;
    const int v = negamax(w, n.p, singular_beta - 1, singular_beta, (depth - 1) / SE_DEPTH_DIVISOR,
                          n.ply, line, n.cut_node);
    n.ss->excluded = 0;
    if (aborted(w)) return {-1, true, 0};
    if (v < singular_beta) return {SE_EXTENSION, false, 0};
    if (singular_beta >= beta) return {-1, true, singular_beta};
    return {0, false, 0};
}

// The late-move reduction of the legal-th move m (making c) searched at d
// plies: quiet moves only, never in check, from LMR_MIN_DEPTH on and after the
// first few moves.  At most d - 1.
inline int reduction(Worker& w, const Node& n, const Picker& k, const Position& c, Move m,
                     bool noisy, MoveHistory& history, int depth, int legal, int d) {
    if (depth < LMR_MIN_DEPTH || legal <= LMR_FIRST_MOVES + (n.pv_node ? LMR_PV_FIRST_MORE : 0) ||
        noisy || n.in_check)
        return 0;
    int r = base_reduction(depth, legal);
    if (n.pv_node) r -= LMR_PV_LESS;
    if (n.cut_node) r += LMR_CUT_MORE;
    if (!n.improving) r += LMR_NOT_IMPROVING_MORE;
    if (m == k.killer1 || m == k.killer2 || m == k.counter) r -= LMR_SPECIAL_LESS;
    if (c.incheck) r -= LMR_CHECK_LESS;
    r -= history_of(w, n, history) / LMR_HISTORY_DIVISOR;
    if (r > d - 1) r = d - 1;
    if (r < 0) r = 0;
    return r;
}

// What the search found teaches the correction, where its bound says
// something about the static score: not a lower bound below it, an upper
// bound above it, a capture's gain or a decided score.
inline void learn_correction(Worker& w, const Node& n, int raw_eval, int best, Move best_move,
                             Bound bound, int depth) {
    if (n.in_check || (best_move != 0 && is_noisy(n.p, best_move)) || best <= -DECIDED_SCORE ||
        best >= DECIDED_SCORE || (bound == BOUND_LOWER && best <= n.ss->static_eval) ||
        (bound == BOUND_UPPER && best >= n.ss->static_eval))
        return;
    update_correction(w.modern.history, n.p, raw_eval, best, depth);
}

} // namespace

void begin(Worker& w, const SearchLimits&) {
    memset(static_cast<void*>(&w.modern.stack), 0, sizeof w.modern.stack);
    for (int i = 0; i < STACK_BACK; i++) w.modern.stack.entry[i].static_eval = NO_EVAL;
    w.modern.root_depth = 1;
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
    if (mate_distance_cut(alpha, beta, ply)) return alpha;

    StackEntry* ss = stack_at(w, ply);
    (ss + 1)->killers[0] = (ss + 1)->killers[1] = 0;
    (ss + 1)->excluded = 0;
    const Move excluded = ss->excluded;

    // The table: its move always orders the node; its bound ends a
    // zero-window node it decides, unless the fifty-move clock could make
    // the stored score wrong here.  The endgame tables below.
    TableView entry = {false, 0, 0, 0, BOUND_NONE};
    if (!excluded) entry = read_table(p, ply);
    if (!pv_node && entry.hit && entry.depth >= depth * TT_DEPTH_UNIT && !clock_sensitive(p) &&
        decides(entry, alpha, beta))
        return entry.score;
    if (int s; !excluded && table_cutoff(w, p, depth * TT_DEPTH_UNIT, ply, alpha, beta, s))
        return s;

    // The static score.
    const int raw_eval = in_check ? NO_EVAL : eval::evaluate(p, w.caches);
    ss->static_eval = in_check ? NO_EVAL : static_score(w, p, raw_eval);
    const Node n = {.p = p,
                    .ss = ss,
                    .entry = entry,
                    .ply = ply,
                    .pv_node = pv_node,
                    .cut_node = cut_node,
                    .in_check = in_check,
                    .improving = improving(ss),
                    .eval = pruning_eval(in_check, ss->static_eval, entry),
                    .us = board::side_to_move(p)};

    // Pruning before the moves, nowhere near a decided score.
    const bool decided_window = beta > DECIDED_SCORE || alpha < -DECIDED_SCORE;
    if (!pv_node && !in_check && !excluded && !decided_window) {
        if (int result; prune_node(w, n, beta, depth, result)) return result;
    }

    // Without a hash move the node's ordering is a guess: search it shallower.
    if (depth >= IIR_MIN_DEPTH && !entry.move && !excluded) depth--;

    const StackEntry* prev = ss - 1;
    const Move counter =
        prev->move ? w.modern.history.counter[prev->piece][board::move_to(prev->move)] : 0;
    Picker k;
    picker_init(k, p, in_check ? PICK_EVASIONS : PICK_MAIN, w.modern.history, entry.move,
                ss->killers[0], ss->killers[1], counter, prev->cont, (ss - 2)->cont);

    const int alpha0 = alpha;
    const int lmp_count =
        (LMP_BASE + depth * depth) / (n.improving ? 1 : LMP_NOT_IMPROVING_DIVISOR);
    int best = -INFINITE_SCORE, legal = 0;
    Move best_move = 0;
    Searched quiets, captures;
    quiets.count = captures.count = 0;
    Position c;
    Move line[PV_LENGTH];

    for (Move m = picker_next(k); m; m = picker_next(k)) {
        if (m == excluded) continue;
        const bool noisy = is_noisy(p, m);
        const int from = board::move_from(m), to = board::move_to(m);
        const int mover = board::piece_on(p, n.us, from);
        MoveHistory history = {m, mover, false, 0};
        if (!in_check && legal > 0 && best > -DECIDED_SCORE &&
            prune_move(w, n, k, m, noisy, history, alpha, depth, legal, lmp_count))
            continue;
        // The child's bucket starts loading now, while its move is tested
        // and made.
        tt_prefetch(tt, board::key_after(p, mover, noisy ? captured_piece(p, m) : int(board::NONE),
                                         from, to));
        const Singular singular = singular_test(w, n, m, excluded, beta, depth, line);
        if (singular.cuts) return singular.score;
        if (!make_legal(w, p, c, m)) continue;
        legal++;
        const int piece = c.mover;
        enter_move(w, ss, n.us, piece, m);

        int s;
        // A position neither side can mate in is as dead as a repetition:
        // without this a search of bare kings never runs out of moves to try.
        const bool repeated = is_draw(c) || board::no_mating_force(c);
        if (repeated) {
            s = 0;
            line[0] = 0;
        } else {
            // A check is searched a ply deeper, within a bound on the line's length.
            const int ext = singular.extension >= 0 ? singular.extension
                            : c.incheck && ply < EXTENSION_PLY_FACTOR * w.modern.root_depth
                                ? CHECK_EXTENSION
                                : 0;
            const int d = depth - 1 + ext;
            if (pv_node && legal == 1) {
                s = -negamax(w, c, -beta, -alpha, d, ply + 1, line, false);
            } else {
                // A late quiet move is searched shallower first, and again
                // at full depth only when it beats alpha there.
                const int r = reduction(w, n, k, c, m, noisy, history, depth, legal, d);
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

        if (take_score(s, m, line, beta, best, best_move, alpha, pv)) {
            // A draw by repetition says nothing about the move's merit.
            if (!repeated) record_cutoff(w, p, ss, m, piece, noisy, depth, quiets, captures);
            break;
        }
        if (noisy)
            note_searched(captures, m, piece);
        else
            note_searched(quiets, m, piece);
    }

    if (legal == 0) return excluded ? alpha : in_check ? mated_at(ply) : 0;
    const Bound bound = bound_of(best, alpha0, beta);
    if (!excluded && !clock_sensitive(p))
        tt_store(tt, p.key, depth * TT_DEPTH_UNIT, score_to_tt(best, ply), bound,
                 bound == BOUND_UPPER ? 0 : best_move);
    if (!excluded) learn_correction(w, n, raw_eval, best, best_move, bound, depth);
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
    picker_init(k, p, in_check ? PICK_EVASIONS : PICK_QUIESCENCE, w.modern.history, entry.move, 0,
                0, 0, (ss - 1)->cont, (ss - 2)->cont);
    const int us = board::side_to_move(p);
    int legal = 0;
    Move best_move = 0;
    Position c;
    Move line[PV_LENGTH];
    const int stand_pat = best;
    for (Move m = picker_next(k); m; m = picker_next(k)) {
        const int victim = captured_piece(p, m);
        if (!in_check && best > -DECIDED_SCORE && board::move_type(m) < board::MT_PROMO_Q) {
            if (stand_pat + eval::piece_cp[victim] + QS_DELTA_MARGIN <= alpha) continue;
            if (board::move_type(m) != board::MT_EP && gen::see_loses(p, m)) continue;
        }
        const int from = board::move_from(m), to = board::move_to(m);
        tt_prefetch(tt, board::key_after(p, board::piece_on(p, us, from), victim, from, to));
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
        if (take_score(s, m, line, beta, best, best_move, alpha, pv)) break;
    }

    if (in_check && legal == 0) return mated_at(ply);
    if (!clock_sensitive(p)) {
        const Bound bound = bound_of(best, alpha0, beta);
        tt_store(tt, p.key, QS_TT_DEPTH, score_to_tt(best, ply), bound,
                 bound == BOUND_UPPER ? 0 : best_move);
    }
    return best;
}

} // namespace search::modern
