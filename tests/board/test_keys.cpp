// The key generator and the Zobrist keys; the fixed values below are the ones
// the opening-book file was written with.
#include <gtest/gtest.h>

#include <string>

#include "board/keys.h"
#include "board/move.h"
#include "board/position.h"

using namespace board;

TEST(Mt19937, ReferenceOutputs) {
    Mt19937 g{};
    EXPECT_EQ(mt_next(g), 3499211612u); // unseeded: seeds itself with 5489
    Mt19937 h{};
    mt_seed(h, 5489);
    EXPECT_EQ(mt_next(h), 3499211612u);
    mt_seed(h, 1027);
    EXPECT_EQ(mt_next(h), 0x1C0867AAu);
    // Past the first block of 624 words the twist must keep matching the reference
    // (the 10000th output for the default seed).
    Mt19937 r{};
    uint32_t v = 0;
    for (int i = 0; i < 10000; ++i) v = mt_next(r);
    EXPECT_EQ(v, 4123659995u);
}

TEST(Keys, TableValuesAndStartPosition) {
    EXPECT_EQ(piece_keys[0][0][0], 0x1C0867AAE28E2863ull);
    EXPECT_EQ(piece_keys[0][0][1], 0xEE11691D1EC27407ull);
    for (int side = 0; side < 2; ++side)
        for (int type = 0; type < 8; ++type)
            for (int s = 0; s < 64; ++s) {
                bool used = type == PAWN || type == KING;
                ASSERT_EQ(pawn_keys[side][type][s] != 0, used) << side << type << s;
            }
    Position p{};
    read_fen(p, "");
    EXPECT_EQ(p.key, 0xC639329148301B12ull);
    EXPECT_EQ(p.pkey, 0x5A2FFB2813A338A5ull);
}

TEST(Keys, CastleTerm) {
    EXPECT_EQ(castle_term(0xFF000000000000FFull), 0x19000008BC3FA019ull);
    EXPECT_EQ(castle_term(0), 0u);
    // A king that moved with both rooks at home: no pair of the wing is complete
    // without the king square, so only the king square matters.
    EXPECT_EQ(castle_term(bit(4)), 0u);
    EXPECT_EQ(castle_term(bit(4) | bit(7)), castle_term(bit(4) | bit(7) | bit(12) | bit(33)));
    EXPECT_NE(castle_term(bit(4) | bit(7)), castle_term(bit(4) | bit(0)));
}

TEST(Keys, SideAndEnPassantTermsAreSeparable) {
    Position a{}, b{};
    read_fen(a, "rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    read_fen(b, "rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
    EXPECT_EQ(a.key ^ b.key, ep_key(20));
    EXPECT_EQ(a.pkey, b.pkey);
    Position w{};
    read_fen(w, "rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 1");
    EXPECT_EQ(w.key ^ b.key, piece_keys[0][0][0] ^ piece_keys[0][0][1]);
    EXPECT_EQ(w.key, full_key(w));
}

// Records from other start setups: one key term per rook that may castle, kept
// incrementally; standard setups keep their keys whatever the field's form.
TEST(Keys, CastlingFromAnySetup) {
    Position standard{}, files{};
    read_fen(standard, "");
    read_fen(files, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1", true);
    EXPECT_EQ(files.key, standard.key);

    // The same men with different castling rooks give different keys.
    const char* const fields[] = {"HBhb", "Hhb", "Bhb", "hb", "Hb", "-"};
    uint64_t keys[6];
    for (int i = 0; i < 6; ++i) {
        Position p{};
        std::string fen = std::string("1r4kr/8/8/8/8/8/8/1R4KR w ") + fields[i] + " -";
        read_fen(p, fen.c_str(), true);
        EXPECT_EQ(p.key, full_key(p)) << fields[i];
        keys[i] = p.key;
        for (int j = 0; j < i; ++j) EXPECT_NE(keys[i], keys[j]) << fields[i] << " " << fields[j];
    }

    // Castling reaches the key of the record read from the position it leads to.
    Position before{}, after{}, read{};
    read_fen(before, "1r4kr/8/8/8/8/8/8/1R4KR w HBhb -", true);
    make_move(before, after, make_code(6, 7, MT_CASTLE));
    read_fen(read, "1r4kr/8/8/8/8/8/8/1R3RK1 b hb -", true);
    EXPECT_EQ(after.key, read.key);
    EXPECT_EQ(after.pkey, read.pkey);
}

// The key computed before a move (for the child's table prefetch) is the key
// of the made position for every move it claims to cover: quiet moves and
// captures by any piece, with an en-passant square to clear or none.
TEST(Keys, KeyAfterMatchesTheMadePosition) {
    struct Case {
        const char* fen;
        int from, to;
    };
    const Case cases[] = {
        // after 1.e4 d5 2.e5 f5, en passant on f6 open: g1-f3 and d2-d3
        {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", 6, 21},
        {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", 11, 19},
        // a pawn's capture (e4xd5), a queen's capture by black (d5xd2)
        {"rnbqkbnr/ppp1p1pp/8/3p1p2/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 3", 28, 35},
        {"4k3/8/8/3q4/8/8/3Q4/4K3 b - - 0 1", 35, 11},
        // a king's step without rights, a rook's capture beside rights kept
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 4, 12},
        {"r3k2r/8/8/8/3n4/8/8/R2RK3 w Qkq - 0 1", 3, 27},
    };
    for (const Case& c : cases) {
        Position p{}, next{};
        ASSERT_EQ(read_fen(p, c.fen), nullptr) << c.fen;
        make_move(p, next, make_code(c.from, c.to));
        const int side = p.ctm & 1;
        EXPECT_EQ(
            key_after(p, piece_on(p, side, c.from), piece_on(p, side ^ 1, c.to), c.from, c.to),
            next.key)
            << c.fen << " " << c.from << "-" << c.to;
    }
}
