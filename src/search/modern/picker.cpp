// The modern search's move picker.  Each stage generates and scores its moves
// when the stage before is used up; within a stage the best-scored move left
// goes first, and equal scores keep generation order, so that the tree is the
// same in every run.
#include "search/modern/picker.h"

#include <climits>

#include "board/move.h"
#include "gen/captures.h"
#include "gen/evasions.h"
#include "gen/move_valid.h"
#include "gen/see.h"
#include "search/move_class.h"

namespace search::modern {

using namespace board;

namespace {

enum Stage {
    ST_TT,
    ST_GEN_CAPTURES,
    ST_GOOD_CAPTURES,
    ST_KILLER1,
    ST_KILLER2,
    ST_COUNTER,
    ST_GEN_QUIETS,
    ST_QUIETS,
    ST_BAD_CAPTURES,
    ST_UNDER,
    ST_GEN_EVASIONS,
    ST_EVASIONS,
    ST_QS_CAPTURES,
    ST_END
};

// The stage after each, by mode.
int next_stage(int mode, int stage) {
    switch (stage) {
    case ST_TT:
        return mode == PICK_EVASIONS ? ST_GEN_EVASIONS : ST_GEN_CAPTURES;
    case ST_GEN_CAPTURES:
        return mode == PICK_QUIESCENCE ? ST_QS_CAPTURES : ST_GOOD_CAPTURES;
    case ST_EVASIONS:
        return ST_UNDER;
    case ST_QS_CAPTURES:
    case ST_UNDER:
        return ST_END;
    default:
        return stage + 1;
    }
}

int capture_score(const Picker& k, Move m) {
    const Position& p = *k.pos;
    const int side = side_to_move(p);
    const int victim = captured_piece(p, m);
    const int mover = piece_on(p, side, move_from(m));
    int value = ORDER_VALUE[victim];
    if (move_type(m) == MT_PROMO_Q) value += ORDER_VALUE[QUEEN] - ORDER_VALUE[PAWN];
    return value * CAPTURE_VICTIM_SCALE +
           k.history->capture[piece_slot(side, mover)][move_to(m)][victim];
}

// The under-promotions behind each queen promotion of moves[from, to).
void collect_underpromotions(Picker& k, int from, int to) {
    for (int i = from; i < to; i++) {
        Move m = k.moves[i];
        if (move_type(m) != MT_PROMO_Q) continue;
        const Move squares = m & 0xFFF;
        for (int type = MT_PROMO_N; type <= MT_PROMO_B; type++)
            if (k.under_end < UNDER_LIST) k.under[k.under_end++] = squares | (type << 12);
    }
}

// The order key of the move in slot i scored s: higher goes first, and of
// equal scores the earlier slot.
inline int order_key(int s, int i) {
    return s * (1 << ORDER_SLOT_BITS) + ((1 << ORDER_SLOT_BITS) - 1 - i);
}
// A served move's key: below every move's, so no scan picks it again.
constexpr int SERVED_KEY = INT32_MIN;
// The hash move's score, above every other (it is handed out first, or
// skipped); its key keeps its slot like any other.
constexpr int TT_MOVE_SCORE = INT32_MAX >> ORDER_SLOT_BITS;

// The keys must fit 32 bits, and every capture evasion must still come before
// every quiet one.
constexpr int MAX_QUIET_SCORE =
    QUIET_HISTORY_LIMIT + (CONT1_WEIGHT + CONT2_WEIGHT) * CONT_HISTORY_LIMIT / CONT_WEIGHT_DIVISOR;
constexpr int MAX_CAPTURE_SCORE =
    (2 * ORDER_VALUE[QUEEN] - ORDER_VALUE[PAWN]) * CAPTURE_VICTIM_SCALE + CAPTURE_HISTORY_LIMIT;
static_assert(EVASION_CAPTURE_BONUS - CAPTURE_HISTORY_LIMIT > MAX_QUIET_SCORE);
static_assert(EVASION_CAPTURE_BONUS + MAX_CAPTURE_SCORE < TT_MOVE_SCORE);
static_assert(int64_t(-MAX_QUIET_SCORE - CAPTURE_HISTORY_LIMIT) << ORDER_SLOT_BITS > SERVED_KEY);

// A capture found to lose material waits for the quiet moves with its key
// lowered by this much: below every key the good captures can have, above a
// served one, and in the order the captures had.
constexpr int LOSING_SHIFT = 1 << 28;
constexpr int GOOD_CAPTURE_FLOOR = -CAPTURE_HISTORY_LIMIT * (1 << ORDER_SLOT_BITS);
static_assert(int64_t(MAX_CAPTURE_SCORE + 1) * (1 << ORDER_SLOT_BITS) - LOSING_SHIFT <
              GOOD_CAPTURE_FLOOR);
static_assert(int64_t(GOOD_CAPTURE_FLOOR) - LOSING_SHIFT > int64_t(SERVED_KEY));

// The slot of the best key in [from, to), or -1 when that key is below floor.
// Moves stay where they were generated and a served one has SERVED_KEY, so
// the slot is read off the key itself: the best key is found by a maximum the
// compiler runs on vectors without a branch on the keys, and no second scan
// looks for where it was.  The keys are all different, so the moves come out
// in one order whatever the scan's width.
int best_slot(const Picker& k, int from, int to, int floor) {
    int top = SERVED_KEY;
    for (int i = from; i < to; i++) top = k.keys[i] > top ? k.keys[i] : top;
    if (top < floor) return -1;
    return (1 << ORDER_SLOT_BITS) - 1 - (top & ((1 << ORDER_SLOT_BITS) - 1));
}

bool is_special(const Picker& k, Move m) {
    return m == k.tt_move || m == k.killer1 || m == k.killer2 || m == k.counter;
}

// A killer or counter move is used only when it is a quiet pseudo-legal move
// of this position (it comes from another one).
Move quiet_candidate(const Position& p, Move m, Move tt_move) {
    if (m == 0 || m == tt_move || is_noisy(p, m) || !gen::move_valid(p, m)) return 0;
    return m;
}

} // namespace

int quiet_score(const Histories& h, const ContinuationTable* cont1, const ContinuationTable* cont2,
                int side, int piece, Move m) {
    const int slot = piece_slot(side, piece), to = move_to(m);
    int s = h.quiet[side][move_from(m)][to] * CONT_WEIGHT_DIVISOR;
    if (cont1) s += CONT1_WEIGHT * cont1->entry[slot][to];
    if (cont2) s += CONT2_WEIGHT * cont2->entry[slot][to];
    return s / CONT_WEIGHT_DIVISOR;
}

void picker_init(Picker& k, const Position& p, int mode, const Histories& h, Move tt_move,
                 Move killer1, Move killer2, Move counter, const ContinuationTable* cont1,
                 const ContinuationTable* cont2) {
    k.pos = &p;
    k.history = &h;
    k.cont1 = cont1;
    k.cont2 = cont2;
    k.mode = mode;
    k.stage = ST_TT;
    k.skip_quiets = false;
    k.exchange_holds = false;
    k.cur = k.end = k.captures_end = 0;
    k.under_cur = k.under_end = 0;
    // The hash move is taken on trust only when the position has it; an
    // en-passant capture is never (the pseudo-legality test does not cover
    // it): it comes first among the captures instead.  The quiescence search
    // outside check takes only a capture or a queen promotion.
    k.tt_move = tt_move;
    if (mode == PICK_QUIESCENCE && tt_move &&
        (!is_noisy(p, tt_move) || move_type(tt_move) > MT_PROMO_Q))
        k.tt_move = 0;
    // The killers and the counter move are tested against the position only
    // when their stage comes: a node cut off by its hash move or a capture
    // never needs them.  Until then they are the search's, untested; nothing
    // reads them before (the search compares quiet moves with them, and every
    // quiet move but the hash move comes after their stage).
    k.killer1 = k.killer2 = k.counter = 0;
    if (mode == PICK_MAIN) {
        k.killer1 = killer1;
        k.killer2 = killer2;
        k.counter = counter;
    }
}

Move picker_next(Picker& k) {
    const Position& p = *k.pos;
    const int side = side_to_move(p);
    k.exchange_holds = false;
    for (;;) {
        switch (k.stage) {
        case ST_TT:
            k.stage = next_stage(k.mode, k.stage);
            if (k.tt_move && move_type(k.tt_move) != MT_EP && gen::move_valid(p, k.tt_move))
                return k.tt_move;
            break;

        case ST_GEN_CAPTURES: {
            k.cur = 0;
            k.end = gen::gen_captures(p, k.moves);
            if (k.mode == PICK_MAIN) collect_underpromotions(k, 0, k.end);
            for (int i = 0; i < k.end; i++)
                k.keys[i] = order_key(
                    k.moves[i] == k.tt_move ? TT_MOVE_SCORE : capture_score(k, k.moves[i]), i);
            k.captures_end = k.end;
            k.stage = next_stage(k.mode, k.stage);
            break;
        }

        case ST_GOOD_CAPTURES:
        case ST_QS_CAPTURES: {
            const bool good = k.stage == ST_GOOD_CAPTURES;
            for (int i;
                 (i = best_slot(k, 0, k.end, good ? GOOD_CAPTURE_FLOOR : SERVED_KEY + 1)) >= 0;) {
                const Move m = k.moves[i];
                const int key = k.keys[i];
                k.keys[i] = SERVED_KEY;
                if (m == k.tt_move && move_type(m) != MT_EP) continue;
                // A capture that loses material by exchange waits for the
                // quiet moves.
                if (good && move_type(m) <= MT_DOUBLE) {
                    if (gen::see_loses(p, m)) {
                        k.keys[i] = key - LOSING_SHIFT;
                        continue;
                    }
                    k.exchange_holds = true;
                }
                return m;
            }
            k.stage = next_stage(k.mode, k.stage);
            break;
        }

        case ST_KILLER1:
            k.killer1 = quiet_candidate(p, k.killer1, k.tt_move);
            k.killer2 = quiet_candidate(p, k.killer2, k.tt_move);
            if (k.killer2 == k.killer1) k.killer2 = 0;
            k.counter = quiet_candidate(p, k.counter, k.tt_move);
            if (k.counter == k.killer1 || k.counter == k.killer2) k.counter = 0;
            [[fallthrough]];
        case ST_KILLER2:
        case ST_COUNTER: {
            Move m = k.stage == ST_KILLER1   ? k.killer1
                     : k.stage == ST_KILLER2 ? k.killer2
                                             : k.counter;
            k.stage = next_stage(k.mode, k.stage);
            if (m && !k.skip_quiets) return m;
            break;
        }

        case ST_GEN_QUIETS: {
            // Above the captures, whose losing ones still wait.
            const int base = k.captures_end;
            Move* out = k.moves + base;
            int n = 0;
            // Each generator yields the moves of one piece type, so the mover
            // is known from the run its moves land in: no square is looked up.
            auto score_run = [&](int count, int piece) {
                for (int i = base + n; i < base + n + count; i++)
                    k.keys[i] = order_key(
                        quiet_score(*k.history, k.cont1, k.cont2, side, piece, k.moves[i]), i);
                n += count;
            };
            if (!k.skip_quiets) {
                score_run(gen::gen_castles(p, side, out + n), KING);
                score_run(gen::gen_pushes(p, side, out + n), PAWN);
                score_run(gen::gen_knight_quiets(p, side, out + n), KNIGHT);
                score_run(gen::gen_bishop_quiets(p, side, out + n), BISHOP);
                score_run(gen::gen_rook_quiets(p, side, out + n), ROOK);
                score_run(gen::gen_queen_quiets(p, side, out + n), QUEEN);
                score_run(gen::gen_king_quiets(p, side, out + n), KING);
                score_run(gen::gen_double_pushes(p, side, out + n), PAWN);
            }
            k.cur = base;
            k.end = base + n;
            k.stage = next_stage(k.mode, k.stage);
            break;
        }

        case ST_QUIETS:
            for (int i; !k.skip_quiets && (i = best_slot(k, k.cur, k.end, SERVED_KEY + 1)) >= 0;) {
                k.keys[i] = SERVED_KEY;
                const Move m = k.moves[i];
                if (is_special(k, m)) continue;
                return m;
            }
            k.stage = next_stage(k.mode, k.stage);
            break;

        case ST_BAD_CAPTURES: {
            // The captures' slots now hold only the losing ones not served.
            const int i = best_slot(k, 0, k.captures_end, SERVED_KEY + 1);
            if (i >= 0) {
                k.keys[i] = SERVED_KEY;
                return k.moves[i];
            }
            k.stage = next_stage(k.mode, k.stage);
            break;
        }

        case ST_UNDER:
            while (k.under_cur < k.under_end) {
                Move m = k.under[k.under_cur++];
                if (m == k.tt_move) continue;
                return m;
            }
            k.stage = next_stage(k.mode, k.stage);
            break;

        case ST_GEN_EVASIONS: {
            k.cur = 0;
            k.end = gen::gen_evasions(p, k.moves);
            collect_underpromotions(k, 0, k.end);
            for (int i = 0; i < k.end; i++) {
                Move m = k.moves[i];
                if (m == k.tt_move)
                    k.keys[i] = order_key(TT_MOVE_SCORE, i);
                else if (is_noisy(p, m))
                    k.keys[i] = order_key(EVASION_CAPTURE_BONUS + capture_score(k, m), i);
                else
                    k.keys[i] = order_key(quiet_score(*k.history, k.cont1, k.cont2, side,
                                                      piece_on(p, side, move_from(m)), m),
                                          i);
            }
            k.stage = next_stage(k.mode, k.stage);
            break;
        }

        case ST_EVASIONS:
            for (int i; (i = best_slot(k, 0, k.end, SERVED_KEY + 1)) >= 0;) {
                k.keys[i] = SERVED_KEY;
                const Move m = k.moves[i];
                if (m == k.tt_move && move_type(m) != MT_EP) continue;
                return m;
            }
            k.stage = next_stage(k.mode, k.stage);
            break;

        default:
            return 0;
        }
    }
}

} // namespace search::modern
