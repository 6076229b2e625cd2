// Bit primitives and the precomputed geometry and attack tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "board/general/tables.h"

using namespace board;

namespace {

// Checks the bit scan, the bit count and the attack and geometry tables against slower reference
// code or constants worked out by hand. Squares are numbered rank * 8 + file, from a1 = 0 to h8 =
// 63, and the expected sets are built from these numbers. Walks by file and rank steps rebuild the
// line masks and the attack set for every occupancy of every line.
Bitboard squares(std::initializer_list<int> list) {
    Bitboard b = 0;
    for (int s : list) b |= bit(s);
    return b;
}

// The table-driven scan: fold x = b ^ (b - 1) to 32 bits, multiply, keep six bits.
int folded_index(Bitboard b) {
    // Sets the lowest set bit of b and all bits below it, so higher bits have no influence: b = 8
    // and b = 24 both give 15. b must not be zero, since that gives all ones, the same as square
    // 63.
    Bitboard x = b ^ (b - 1);
    uint32_t f = uint32_t(x) ^ uint32_t(x >> 32);
    return int((f * 0x783A9B23u) >> 26);
}

struct ScanTable {
    int entry[64];
    ScanTable() {
        // -1 marks an index that no square has claimed. The next loop overwrites freely, so if two
        // squares shared an index the lower one would be lost and the test's first loop would fail
        // on it.
        for (int i = 0; i < 64; ++i) entry[i] = -1;
        for (int s = 0; s < 64; ++s) entry[folded_index(bit(s))] = s;
    }
};

// The parallel bit count on each 32-bit half.
int halves_popcount(Bitboard b) {
    int total = 0;
    for (uint32_t v : {uint32_t(b), uint32_t(b >> 32)}) {
        // Each pair of bits now holds its own count; the next two steps widen the fields to four
        // and then eight bits. For 0xF0000000 the values are 0xA0000000, 0x40000000 and
        // 0x04000000.
        v = v - ((v >> 1) & 0x55555555u);
        v = (v & 0x33333333u) + ((v >> 2) & 0x33333333u);
        v = (v + (v >> 4)) & 0x0F0F0F0Fu;
        // The multiplication adds the four byte counts into the top byte. Their sum is at most 32,
        // so it cannot overflow that byte.
        total += int((v * 0x01010101u) >> 24);
    }
    return total;
}

} // namespace

TEST(BitPrimitives, HardwareScanAndCountAgreeWithTheTableDrivenOnes) {
    ScanTable table;
    // The fold gives every single square its own index.
    for (int s = 0; s < 64; ++s) ASSERT_EQ(table.entry[folded_index(bit(s))], s);
    // For square 63 both halves of x are all ones and cancel to 0, so the index is 0.
    EXPECT_EQ(table.entry[0], 63);
    // For square 3 the fold is 15, and the top six bits of the 32-bit product 0x0B6F170D are 2.
    EXPECT_EQ(table.entry[2], 3);

    const Bitboard mixed[] = {squares({0, 63}),      squares({32}),         squares({31, 32}),
                              0xFFFFFFFFFFFFFFFFull, 0x8000000000000000ull, 0x00000000F0000000ull,
                              0x0123456789ABCDEFull, 0xFEDCBA9876543210ull, 0x0000010000000100ull};
    // Zero is not among the samples because it has no lowest bit to find.
    for (Bitboard b : mixed) {
        EXPECT_EQ(bitscan(b), table.entry[folded_index(b)]) << std::hex << b;
        EXPECT_EQ(popcount(b), halves_popcount(b)) << std::hex << b;
    }
    EXPECT_EQ(bitscan(squares({63})), 63);
    EXPECT_EQ(bitscan(squares({0, 63})), 0);
    EXPECT_EQ(bitscan(squares({32})), 32);
}

TEST(LineAttacks, EverySubsetOfEveryLineFindsItsOwnAttackSet) {
    // Reference walk along the line by file and rank steps.
    const int dir[4][2] = {{1, 1}, {-1, 1}, {0, 1}, {1, 0}};
    // k picks both a step in dir and a line kind in the tables, so the rows of dir must keep the
    // order of the line kinds.
    for (int k = 0; k < 4; ++k) {
        for (int s = 0; s < 64; ++s) {
            Bitboard line = 0;
            for (int sign : {-1, 1})
                for (int f = s % 8 + sign * dir[k][0], r = s / 8 + sign * dir[k][1];
                     f >= 0 && f < 8 && r >= 0 && r < 8;
                     f += sign * dir[k][0], r += sign * dir[k][1])
                    line |= bit(r * 8 + f);
            ASSERT_EQ(line_mask[k][s], line) << "kind " << k << " square " << s;

            Bitboard mask = line_mask[k][s], sub = 0;
            // The body runs before the test, so the empty occupancy is covered, as is a line
            // without squares, such as the anti-diagonal of a1.
            do {
                Bitboard want = 0;
                for (int sign : {-1, 1})
                    for (int f = s % 8 + sign * dir[k][0], r = s / 8 + sign * dir[k][1];
                         f >= 0 && f < 8 && r >= 0 && r < 8;
                         f += sign * dir[k][0], r += sign * dir[k][1]) {
                        // The square is added before the blocker test, so the blocker belongs to
                        // the attack set. The break ends this direction only.
                        want |= bit(r * 8 + f);
                        if (sub & bit(r * 8 + f)) break;
                    }
                // Pieces off the line, the slider itself included, must not
                // disturb the index.
                Bitboard noise = (~line_mask[k][s] & 0x5A3C96E1F00F8421ull) | bit(s);
                ASSERT_EQ(line_attack(k, s, sub | noise), want)
                    << "kind " << k << " square " << s << " occupancy " << std::hex << sub;
                // Steps to the next subset of mask, and from the full mask back to 0, which ends
                // the loop. With mask 5 the order is 0, 1, 4, 5, 0.
                sub = (sub - mask) & mask;
            } while (sub);
        }
    }
}

TEST(LineAttacks, SliderExamples) {
    const int a1 = 0, a4 = 24, b2 = 9, d4 = 27, f6 = 45;
    EXPECT_EQ(rook_attacks(a1, 0), (0x0101010101010101ull | 0xFFull) & ~bit(a1));
    EXPECT_EQ(rook_attacks(a1, bit(a4)), squares({8, 16, 24}) | squares({1, 2, 3, 4, 5, 6, 7}));
    // The blockers on b2 and f6 are reached, but a1, g7 and h8 behind them are not.
    EXPECT_EQ(line_attack(LINE_DIAG, d4, bit(b2) | bit(f6)), squares({9, 18, 36, 45}));
    EXPECT_EQ(line_attack(LINE_ANTI, d4, 0), squares({48, 41, 34, 20, 13, 6}));
    // The first blocker is included whatever its colour; the queen sees both line sets.
    EXPECT_EQ(queen_attacks(d4, bit(b2) | bit(f6)),
              bishop_attacks(d4, bit(b2) | bit(f6)) | rook_attacks(d4, bit(b2) | bit(f6)));
}

TEST(Geometry, StepMasksAndLines) {
    EXPECT_EQ(king_mask[0], squares({1, 8, 9}));
    EXPECT_EQ(knight_mask[0], squares({10, 17}));
    EXPECT_EQ(knight_mask[63], squares({46, 53}));
    EXPECT_EQ(popcount(knight_mask[27]), 8);
    // Knight jumps never wrap around the board edge.
    EXPECT_EQ(knight_mask[7], squares({13, 22}));
    // a1 is the only square on its anti-diagonal, and line_mask leaves out the square itself.
    EXPECT_EQ(line_mask[LINE_ANTI][0], 0u);
    // Unlike line_mask, rook_lines and bishop_lines include the square itself, here bit 0.
    EXPECT_EQ(rook_lines[0], 0x01010101010101FFull);
    EXPECT_EQ(bishop_lines[0], 0x8040201008040201ull);
    EXPECT_EQ(queen_lines[27], rook_lines[27] | bishop_lines[27]);
    EXPECT_EQ(file_mask[27], 0x0808080808080808ull);
}

TEST(Geometry, Between) {
    EXPECT_EQ(between[0][63], 0x0040201008040200ull);
    EXPECT_EQ(between[0][17], 0u);  // a1-b3: no common line
    EXPECT_EQ(between[27][27], 0u); // d4-d4
    EXPECT_EQ(between[4][7], squares({5, 6}));
    EXPECT_EQ(between[4][5], 0u);
    // Symmetric, on the lines through both ends, and as long as the gap.
    for (int a = 0; a < 64; ++a)
        for (int b = 0; b < 64; ++b) {
            int df = std::abs(a % 8 - b % 8), dr = std::abs(a / 8 - b / 8);
            // Without a != b, a square paired with itself would count as aligned and expect a
            // length of -1. For a1 and h8 both distances are 7, giving 6 squares.
            bool aligned = a != b && (df == 0 || dr == 0 || df == dr);
            ASSERT_EQ(popcount(between[a][b]), aligned ? std::max(df, dr) - 1 : 0) << a << " " << b;
            ASSERT_EQ(between[a][b], between[b][a]);
            ASSERT_EQ(between[a][b] & ~(queen_lines[a] & queen_lines[b]), 0u);
        }
}

TEST(Geometry, SideRelativeRanksBandsAndColours) {
    EXPECT_EQ(rel_rank[WHITE][1], 0xFF00ull);
    // Ranks count from 0 at the side's own edge, so index 1 is the seventh rank for Black.
    EXPECT_EQ(rel_rank[BLACK][1], 0x00FF000000000000ull);
    EXPECT_EQ(rel_rank[BLACK][7], 0xFFull);
    EXPECT_EQ(far_zone[WHITE], 0xFFFFFF0000000000ull);
    EXPECT_EQ(far_zone[BLACK], 0x0000000000FFFFFFull);
    // For each side this is the complement of far_zone: ranks 1 to 5 against 6 to 8 for White.
    EXPECT_EQ(up_to_fifth[WHITE], 0x000000FFFFFFFFFFull);
    EXPECT_EQ(up_to_fifth[BLACK], 0xFFFFFFFFFF000000ull);
    EXPECT_EQ(own_half[BLACK], 0xFFFFFFFF00000000ull);
    EXPECT_EQ(square_colour[0], 0x55AA55AA55AA55AAull); // b1, d1, ..., a2, c2, ...
    EXPECT_EQ(square_colour[1], ~square_colour[0]);
}

TEST(Geometry, BandsAndLogTable) {
    // At the board edge the band moves inward to stay three files wide, so a1 and b2 share files a
    // to c.
    EXPECT_EQ(band[0], 0x0707070707070707ull);  // a1: files a-c
    EXPECT_EQ(band[35], 0x1C1C1C1C1C1C1C1Cull); // d5: files c-e
    EXPECT_EQ(band[63], 0xE0E0E0E0E0E0E0E0ull); // h8: files f-h
    EXPECT_EQ(band[15], 0xE0E0E0E0E0E0E0E0ull); // h2
    EXPECT_EQ(band[9], 0x0707070707070707ull);  // b2: files a-c
    // Entry 0 is set to 0, as the logarithm of 0 is not finite. The other entries tested follow 3
    // * log10(n).
    EXPECT_EQ(log_table[0], 0.0);
    EXPECT_EQ(log_table[1], 0.0);
    EXPECT_DOUBLE_EQ(log_table[10], 3.0);
    EXPECT_DOUBLE_EQ(log_table[100], 6.0);
    EXPECT_DOUBLE_EQ(log_table[255], 3.0 * std::log10(255.0));
}
