// The staged move generator.  Each stage's moves are generated only when the
// earlier stages are used up, so a node cut off by its hash move or its first
// capture never pays for the quiet moves.  Lists are sorted by a signed 16-bit
// key kept above the move code; the sort is stable, so generation order breaks
// ties and the search tree is the same in every run.
#include "gen/staged.h"

#include "board/attacks.h"
#include "board/move.h"
#include "gen/assert.h"
#include "gen/captures.h"
#include "gen/evasions.h"
#include "gen/move_valid.h"
#include "gen/movelist.h"
#include "gen/qmoves.h"
#include "gen/see.h"

namespace gen {

using namespace board;

namespace {

// Stage kinds by mode; a 0 is skipped, STAGE_END ends the node.
constexpr int8_t stage_table[4][10] = {
    {STAGE_HASH, STAGE_CAPTURES, STAGE_KILLER1, STAGE_KILLER2, STAGE_QUIETS, STAGE_BAD, STAGE_END},
    {STAGE_HASH, STAGE_QMOVES, STAGE_END},
    {STAGE_HASH, STAGE_CAPTURES, STAGE_END},
    {STAGE_EVASIONS, STAGE_BAD, STAGE_END},
};

constexpr int KEY_HASH = 30000;
constexpr int KEY_PROMOTION = 29998;
constexpr int KEY_EN_PASSANT = 14;

inline int32_t with_key(int32_t entry, int key) {
    return int32_t((uint32_t(uint16_t(key)) << 16) | (uint32_t(entry) & 0xFFFF));
}
inline int key_of(int32_t entry) {
    return int16_t(uint32_t(entry) >> 16);
}

// Descending by key; equal keys keep their generation order.
void sort_range(int32_t* list, int lo, int hi) {
    for (int i = lo + 1; i < hi; ++i) {
        int32_t x = list[i];
        int kx = key_of(x);
        int j = i;
        while (j > lo && key_of(list[j - 1]) < kx) {
            list[j] = list[j - 1];
            --j;
        }
        list[j] = x;
    }
}

// The capture and evasion generators write queen promotions only; the stage
// adds the under-promotions behind each one (knight, rook, bishop), so that a
// full-width node sees every move.  The searches skip them below the root.
int add_underpromotions(int32_t* list, int n) {
    int promotions = 0;
    for (int i = 0; i < n; ++i) promotions += move_type(list[i]) == MT_PROMO_Q;
    int j = n + 3 * promotions;
    for (int i = n - 1; i >= 0; --i) {
        Move m = list[i];
        if (move_type(m) == MT_PROMO_Q) {
            Move squares = m & 0xFFF;
            for (int type = MT_PROMO_B; type >= MT_PROMO_N; --type)
                list[--j] = squares | (type << 12);
        }
        list[--j] = m;
    }
    return n + 3 * promotions;
}

inline int capture_key(const Position& p, int side, Move m) {
    return 16 * piece_on(p, side ^ 1, move_to(m)) - 2 * piece_on(p, side, move_from(m));
}

void key_captures(MoveGen& g) {
    const Position& p = *g.pos;
    const int side = p.ctm & 1;
    for (int i = 0; i < g.end; ++i) {
        Move m = g.list[i];
        int type = move_type(m);
        int key = m == g.hash          ? KEY_HASH
                  : type >= MT_PROMO_Q ? KEY_PROMOTION
                  : type == MT_EP      ? KEY_EN_PASSANT
                                       : capture_key(p, side, m);
        g.list[i] = with_key(m, key);
    }
}

// Evasions and quiescence moves: captures by victim and attacker, promotions and
// the hash move first; the killers only among the evasions.
void key_tactical(MoveGen& g, bool killers) {
    const Position& p = *g.pos;
    const int side = p.ctm & 1;
    for (int i = 0; i < g.end; ++i) {
        Move m = g.list[i];
        int type = move_type(m);
        int key = 0;
        if (type == MT_EP)
            key = KEY_EN_PASSANT;
        else if (m == g.hash)
            key = KEY_HASH;
        else if (type >= MT_PROMO_Q)
            key = KEY_PROMOTION;
        else if (piece_on(p, side ^ 1, move_to(m)))
            key = capture_key(p, side, m);
        else if (killers && m == g.killer1)
            key = 2;
        else if (killers && m == g.killer2)
            key = 1;
        g.list[i] = with_key(m, key);
    }
}

// Quiet moves by the success rate of their side, piece and to-square.
void key_quiets(MoveGen& g, int base) {
    const Position& p = *g.pos;
    const int side = p.ctm & 1;
    for (int i = base; i < g.end; ++i) {
        Move m = g.list[i];
        int piece = piece_on(p, side, move_from(m));
        if (!piece) piece = NO_PIECE;
        int rate = g.history ? quiet_rate(*g.history, side, piece, move_to(m)) : 0;
        g.list[i] = with_key(m, rate);
    }
}

void fill_quiets(MoveGen& g) {
    const Position& p = *g.pos;
    const int side = p.ctm & 1;
    int32_t* l = g.list;
    // Above the deferred captures: slot 32 in any real game, higher only on a
    // board crowded beyond what a game can reach.
    const int base = g.nbad > QUIET_BASE ? g.nbad : QUIET_BASE;
    g.n = g.end = base;
    g.end += gen_castles(p, side, l + g.end);
    g.end += gen_pushes(p, side, l + g.end);
    g.end += gen_knight_quiets(p, side, l + g.end);
    g.end += gen_bishop_quiets(p, side, l + g.end);
    g.end += gen_rook_quiets(p, side, l + g.end);
    g.end += gen_queen_quiets(p, side, l + g.end);
    g.end += gen_king_quiets(p, side, l + g.end);
    g.end += gen_double_pushes(p, side, l + g.end);
    key_quiets(g, base);
    sort_range(l, base, g.end);
}

} // namespace

void gen_init(const Position& pos, MoveGen& g, int mode, Move hash, Move killer1, Move killer2,
              const QuietHistory* history) {
    g.pos = &pos;
    g.mode = mode;
    g.hash = hash;
    g.killer1 = killer1;
    g.killer2 = killer2;
    g.history = history;
    g.stage = g.kind = g.end = g.n = g.nbad = g.tc = 0;
}

Move gen_next(MoveGen& g) {
    const Position& p = *g.pos;
    for (;;) {
        while (g.n < g.end) {
            Move m = g.list[g.n++] & 0xFFFF;
            bool seen = false;
            for (int i = 0; i < g.tc; ++i) seen |= g.tried[i] == m;
            if (seen) continue;
            if ((g.kind == STAGE_CAPTURES || g.kind == STAGE_EVASIONS || g.kind == STAGE_QMOVES) &&
                move_type(m) <= MT_DOUBLE && see_loses(p, m)) {
                // Losing by exchange: held back into a slot already served.
                g.list[g.nbad++] = m;
                continue;
            }
            return m;
        }

        g.kind = stage_table[g.mode][g.stage++];
        g.n = g.end = 0;
        switch (g.kind) {
        case STAGE_HASH:
        case STAGE_KILLER1:
        case STAGE_KILLER2: {
            Move& f = g.kind == STAGE_HASH      ? g.hash
                      : g.kind == STAGE_KILLER1 ? g.killer1
                                                : g.killer2;
            if (f == 0) break;
            if (move_type(f) == MT_EP) {
                // Never taken on trust: it comes with the captures.
                f = 0;
                break;
            }
            GEN_ASSERT(g.tc < 4, "g->tc < 4");
            g.tried[g.tc++] = f;
            if (move_valid(p, f)) return f;
            break;
        }
        case STAGE_CAPTURES:
            g.end = add_underpromotions(g.list, gen_captures(p, g.list));
            g.nbad = 0;
            key_captures(g);
            sort_range(g.list, 0, g.end);
            break;
        case STAGE_QUIETS:
            fill_quiets(g);
            break;
        case STAGE_EVASIONS:
            g.end = add_underpromotions(g.list, gen_evasions(p, g.list));
            g.nbad = 0;
            key_tactical(g, true);
            sort_range(g.list, 0, g.end);
            break;
        case STAGE_QMOVES:
            g.end = gen_qmoves(p, g.list);
            g.nbad = 0;
            key_tactical(g, false);
            sort_range(g.list, 0, g.end);
            break;
        case STAGE_BAD:
            GEN_ASSERT(g.n == 0, "g->n == 0");
            g.end = g.nbad;
            break;
        case STAGE_END:
            // Stay on the end entry, so that a further call returns 0 again.
            --g.stage;
            return 0;
        default:
            break;
        }
    }
}

} // namespace gen
