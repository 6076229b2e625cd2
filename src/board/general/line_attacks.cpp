// Sliding-piece attacks along one line, looked up by one multiplication.
//
// The multiplier of a line gathers the occupancy of the line's inner squares
// into the top six bits of the product.  Write the squares of the line through s
// in ascending order as q_0 < q_1 < ... < q_(n-1), with step d between
// neighbours (9 DIAG, 7 ANTI, 8 FILE, 1 RANK).  Only the inner squares
// q_1 .. q_(n-2) other than s decide the attack set (the end squares are always
// reached when nothing stands in front of them), so the multiplier is the sum
// of 2^c_b with c_b = 57 + b - q_b over those inner b.  Bit q_a of the
// occupancy times 2^c_b lands on bit 57 + b + d * (a - b):
//   a = b:  bit 57 + b, one of 58..63, the slot bit of square q_b;
//   a > b:  at least 57 + 1 + 7 = 65 for d >= 7, gone modulo 2^64;
//   a < b:  at most 57 + 6 - 7 = 56, below the slot bits;
// and two products with a < b never share a bit (their b differ by less than
// d, so equal bits would need equal b and a).  Every product bit below 64 is
// thus distinct, nothing carries, and the slot is exactly the inner occupancy.
// For a rank all c_b are the same number 57 - q_0, the multiplier is that one
// power of two, and the product is a plain shift with the same outcome.
#include "board/general/tables.h"

namespace board {

Bitboard line_mask[4][64];
uint64_t line_magic[4][64];
Bitboard line_attacks[4][64][64];

// One direction of each line kind (file step, rank step); the opposite
// direction is the negation.
static const int line_dir[4][2] = {{1, 1}, {-1, 1}, {0, 1}, {1, 0}};

static bool on_board(int f, int r) {
    return f >= 0 && f < 8 && r >= 0 && r < 8;
}

// Attack set along one line for an occupancy, by walking both rays.  Start-up only.
static Bitboard walk_line(int k, int s, Bitboard occ) {
    Bitboard att = 0;
    for (int sign = -1; sign <= 1; sign += 2) {
        int df = line_dir[k][0] * sign, dr = line_dir[k][1] * sign;
        for (int f = file_of(s) + df, r = rank_of(s) + dr; on_board(f, r); f += df, r += dr) {
            Bitboard b = bit(r * 8 + f);
            att |= b;
            if (occ & b) break;
        }
    }
    return att;
}

// The squares of the line of kind k through s, s included, in ascending order.
static int line_squares(int k, int s, int* out) {
    int df = line_dir[k][0], dr = line_dir[k][1];
    int f = file_of(s), r = rank_of(s);
    while (on_board(f - df, r - dr)) f -= df, r -= dr;
    int n = 0;
    for (; on_board(f, r); f += df, r += dr) out[n++] = r * 8 + f;
    // Every direction above steps to a higher square number, except ANTI's
    // (-1, +1) whose step is +7: also ascending.
    return n;
}

void init_line_tables() {
    for (int k = 0; k < 4; ++k) {
        for (int s = 0; s < 64; ++s) {
            int q[8];
            int n = line_squares(k, s, q);
            Bitboard mask = 0;
            uint64_t magic = 0;
            for (int b = 0; b < n; ++b) {
                if (q[b] == s) continue;
                mask |= bit(q[b]);
                if (b > 0 && b < n - 1) magic |= uint64_t(1) << (57 + b - q[b]);
            }
            line_mask[k][s] = mask;
            line_magic[k][s] = magic;
            for (int i = 0; i < 64; ++i) line_attacks[k][s][i] = 0;
            // Every subset of the mask, the empty one included.
            Bitboard sub = 0;
            do {
                line_attacks[k][s][line_index(k, s, sub)] = walk_line(k, s, sub);
                sub = (sub - mask) & mask;
            } while (sub);
        }
    }
}

} // namespace board
