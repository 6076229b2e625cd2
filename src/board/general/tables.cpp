// The geometry tables: king and knight steps, the lines through a square, the
// squares between two squares, side-relative ranks, file bands and the
// logarithm table of the late-move reductions.
#include "board/general/tables.h"

#include <cmath>

namespace board {

Bitboard king_mask[64];
Bitboard knight_mask[64];
Bitboard queen_lines[64];
Bitboard bishop_lines[64];
Bitboard rook_lines[64];
Bitboard file_mask[64];
Bitboard between[64][64];
Bitboard band[64];
double log_table[256];

Bitboard rank_mask[8];
Bitboard rel_rank[2][8];
Bitboard far_zone[2];
Bitboard up_to_fifth[2];
Bitboard own_half[2];
Bitboard square_colour[2];

// Square at file f, rank r, or -1 off the board.
static int square_at(int f, int r) {
    // File and rank are tested separately: a step right from h1 would otherwise give 8, which is
    // a2.
    return (f < 0 || f > 7 || r < 0 || r > 7) ? -1 : r * 8 + f;
}

// Union of the squares reached from s by count (file, rank) steps; steps that leave the board are
// dropped.
static Bitboard steps(int s, const int (*deltas)[2], int count) {
    Bitboard b = 0;
    for (int i = 0; i < count; ++i) {
        int t = square_at(file_of(s) + deltas[i][0], rank_of(s) + deltas[i][1]);
        if (t >= 0) b |= bit(t);
    }
    return b;
}

static void init_steps() {
    static const int king_d[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0},
                                     {1, 0},   {-1, 1}, {0, 1},  {1, 1}};
    static const int knight_d[8][2] = {{-1, -2}, {1, -2}, {-2, -1}, {2, -1},
                                       {-2, 1},  {2, 1},  {-1, 2},  {1, 2}};
    for (int s = 0; s < 64; ++s) {
        king_mask[s] = steps(s, king_d, 8);
        knight_mask[s] = steps(s, knight_d, 8);
    }
}

static void init_lines_and_between() {
    // The eight ray directions; a pair of opposite rays forms one line.
    static const int ray_d[8][2] = {{1, 1}, {-1, -1}, {-1, 1}, {1, -1},
                                    {0, 1}, {0, -1},  {1, 0},  {-1, 0}};
    for (int a = 0; a < 64; ++a) {
        // Pairs on no common line keep 0, just like neighbours, so an empty entry alone does not
        // prove that two squares are aligned.
        for (int b = 0; b < 64; ++b) between[a][b] = 0;
        bishop_lines[a] = rook_lines[a] = bit(a);
        for (int d = 0; d < 8; ++d) {
            Bitboard path = 0;
            for (int f = file_of(a) + ray_d[d][0], r = rank_of(a) + ray_d[d][1];
                 square_at(f, r) >= 0; f += ray_d[d][0], r += ray_d[d][1]) {
                int t = square_at(f, r);
                // Stored before t joins the path, so both ends stay out: from a1 to d4 the entry
                // is b2 and c3.
                between[a][t] = path;
                path |= bit(t);
            }
            // The first four rays of ray_d are the diagonal ones; reordering that table would mix
            // up the two line sets.
            if (d < 4)
                bishop_lines[a] |= path;
            else
                rook_lines[a] |= path;
        }
        queen_lines[a] = bishop_lines[a] | rook_lines[a];
        file_mask[a] = 0x0101010101010101ull << file_of(a);
    }
}

static void init_ranks() {
    for (int r = 0; r < 8; ++r) rank_mask[r] = 0xFFull << (8 * r);
    for (int r = 0; r < 8; ++r) {
        rel_rank[WHITE][r] = rank_mask[r];
        rel_rank[BLACK][r] = rank_mask[7 - r];
    }
    far_zone[WHITE] = rank_mask[5] | rank_mask[6] | rank_mask[7];
    far_zone[BLACK] = rank_mask[0] | rank_mask[1] | rank_mask[2];
    up_to_fifth[WHITE] = up_to_fifth[BLACK] = 0;
    // For Black r = 0..4 picks indices 7 down to 3, which are ranks 8 to 4.
    for (int r = 0; r < 5; ++r) {
        up_to_fifth[WHITE] |= rank_mask[r];
        up_to_fifth[BLACK] |= rank_mask[7 - r];
    }
    own_half[WHITE] = 0x00000000FFFFFFFFull;
    own_half[BLACK] = 0xFFFFFFFF00000000ull;
    square_colour[0] = square_colour[1] = 0;
    // a1 has the even sum 0 and goes to index 1, the dark squares.
    for (int s = 0; s < 64; ++s) square_colour[(file_of(s) + rank_of(s)) % 2 ? 0 : 1] |= bit(s);
}

// Widens s to three neighbouring squares on its own rank, then copies that pattern to all ranks.
// For e4 the set grows from e to e-f and then to d-e-f; for h4 it goes h, g-h, f-g-h.
static void init_band() {
    for (int s = 0; s < 64; ++s) {
        Bitboard b = bit(s);
        if (file_of(s) != 7) b |= bit(s) << 1;
        if (popcount(b) == 1) b |= bit(s) >> 1; // h-file: take g as well
        // The mask drops the bit that an a-file square would shift onto the h-file of the rank
        // below.
        b |= (b >> 1) & NOT_H_FILE;
        if (popcount(b) == 2) b |= b << 1; // a-file: a and b so far, add c
        int r = rank_of(s);
        Bitboard files = 0;
        // Takes the one rank byte that holds the pattern and repeats it in all eight bytes.
        for (int i = 0; i < 8; ++i) files |= ((b >> (8 * r)) & 0xFF) << (8 * i);
        band[s] = files;
    }
}

static void init_log_table() {
    log_table[0] = 0.0;
    // Starts at 1 because log10(0) is minus infinity. Entry 10 is 3.0 and entry 100 is 6.0.
    for (int i = 1; i < 256; ++i) log_table[i] = 3.0 * log10(double(i));
}

// No builder reads a table that another one fills, so their order is free.
void init_tables() {
    init_steps();
    init_lines_and_between();
    init_ranks();
    init_band();
    init_log_table();
    init_line_tables();
}

} // namespace board
