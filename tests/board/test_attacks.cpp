// Attack sets, the two check tests and the pseudo-legality test.
#include <gtest/gtest.h>

#include "board/attacks.h"
#include "board/move.h"
#include "board/position.h"
#include "gen/move_valid.h"
#include "gen/movelist.h"

using namespace board;
using gen::move_valid;

namespace {

Position from_fen(const char* fen) {
    Position p{};
    read_fen(p, fen);
    return p;
}

} // namespace

TEST(AttacksOf, StartPosition) {
    Position p = from_fen("");
    Bitboard w = attacks_of(p, WHITE);
    // All of rank 3 and the white-occupied squares that a pawn or slider covers
    // (a2 and b1 from the a1 rook, b2 and d2 from the c1 bishop, ...), but not d1,
    // f1 and f2, which only the king covers.
    EXPECT_EQ(w, 0xFFDF56ull);
    // The position is symmetric: Black's set is White's mirrored.
    EXPECT_EQ(attacks_of(p, BLACK), __builtin_bswap64(w));
}

TEST(CheckTests, AgreeOnCheckAndNoCheck) {
    struct Case {
        const char* fen;
        int side;
        bool attacked;
    };
    const Case cases[] = {
        {"4k3/8/5N2/8/8/8/8/4K3 b - -", BLACK, true},    // knight
        {"4k3/4p3/8/8/8/8/8/4R1K1 b - -", BLACK, false}, // rook blocked by a pawn
        {"4k3/8/8/8/8/8/8/4R1K1 b - -", BLACK, true},    // rook
        {"4k3/8/8/8/8/8/8/4RK2 b - -", BLACK, true},
        {"4k3/8/8/8/1b6/8/8/4K3 w - -", WHITE, true}, // bishop
        {"4k3/8/8/8/1b6/2P5/8/4K3 w - -", WHITE, false},
        {"4k3/8/8/8/8/8/3p4/4K3 w - -", WHITE, true},  // pawn d2 takes e1
        {"4k3/8/8/8/8/8/4p3/4K3 w - -", WHITE, false}, // pawn straight ahead
        {"8/8/8/8/8/8/p7/7K w - -", WHITE, false},     // a2 pawn does not wrap to h1
        {"k7/7P/8/8/8/8/8/7K b - -", BLACK, false},    // h7 pawn does not wrap to a8
        {"k7/1P6/8/8/8/8/8/7K b - -", BLACK, true},
        {"3qk3/8/8/8/8/8/8/3K4 w - -", WHITE, true}, // queen on the file
        {"4k3/8/8/8/8/8/8/q3K3 w - -", WHITE, true}, // queen on the rank
        {"4k3/8/8/8/8/8/8/qn2K3 w - -", WHITE, false},
        {"8/8/8/4k3/4K3/8/8/8 w - -", WHITE, true}, // kings side by side
        {"8/8/8/4k3/4K3/8/8/8 b - -", BLACK, true},
    };
    for (const Case& c : cases) {
        Position p = from_fen(c.fen);
        EXPECT_EQ(in_check(p, c.side), c.attacked ? 1 : 0) << c.fen;
        EXPECT_EQ(king_attacked(p, c.side), c.attacked) << c.fen;
    }
}

TEST(CheckTests, SideWithoutKingIsNeverInCheck) {
    Position p = from_fen("8/8/8/8/8/8/8/QQQQQQQQ b - -");
    EXPECT_EQ(in_check(p, BLACK), 0);
    EXPECT_FALSE(king_attacked(p, BLACK));
    EXPECT_EQ(in_check(p, WHITE), 0);
    EXPECT_FALSE(king_attacked(p, WHITE));
    EXPECT_EQ(p.incheck, 0);
}

// The search skips the child's check test for a move keeps_king_safe passes,
// so a pass must never let a king be taken: pins on every kind of line, an
// en-passant capture that uncovers a rank, king moves and castling, sliders
// that stand on the king's lines but behind their own pieces.
TEST(CheckTests, KeepsKingSafeNeverPassesAnIllegalMove) {
    const char* fens[] = {
        "4k3/8/8/8/1b6/8/3N4/4K3 w - -",  // knight pinned on a diagonal
        "4k3/4r3/8/8/8/8/4B3/4K3 w - -",  // bishop pinned on a file
        "8/8/8/KPp4r/8/8/8/7k w - c6",    // en passant uncovers the rank
        "8/5b2/8/3pP3/8/1K6/8/7k w - d6", // the pawn taken en passant stood on the line
        "4k3/8/8/8/8/8/5r2/R3K2R w KQ -", // castling, king moves
        "4k3/8/8/q7/8/2P5/3P4/4K3 w - -", // two pawns on the queen's diagonal
        "1k6/8/8/8/8/8/1r6/R3K3 w Q -",   // rook attacks the castling path
        "rnbqkbnr/pp1ppppp/8/1Bp5/4P3/8/PPPP1PPP/RNBQK1NR b KQkq -", // d7 pawn pinned
    };
    int passed = 0, left = 0, illegal_moves = 0;
    for (const char* fen : fens) {
        Position p = from_fen(fen);
        ASSERT_EQ(p.incheck, 0) << fen;
        Move list[gen::MAX_LIST_ANY_BOARD];
        const int n = gen::gen_all(p, list);
        for (int i = 0; i < n; i++) {
            Position c;
            make_move(p, c, list[i]);
            const bool illegal = in_check(c, side_to_move(p)) != 0;
            illegal_moves += illegal;
            if (keeps_king_safe(p, list[i])) {
                EXPECT_FALSE(illegal) << fen << " move " << list[i];
                passed++;
            } else {
                left++;
            }
        }
    }
    EXPECT_GT(passed, 0);
    EXPECT_GT(illegal_moves, 0);
    EXPECT_GT(left, illegal_moves);
}

TEST(MoveValid, Cases) {
    struct Case {
        const char* fen;
        Move m;
        int valid;
    };
    const char* start_fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
    const char* castle_fen = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -";
    const Case cases[] = {
        {start_fen, 0, 0},
        {start_fen, make_code(12, 28, MT_DOUBLE), 1},
        {start_fen, make_code(12, 28, MT_NORMAL), 0}, // a double step needs its type
        {start_fen, make_code(12, 20), 1},
        {start_fen, make_code(6, 21), 1},            // g1f3
        {start_fen, make_code(6, 21, MT_DOUBLE), 0}, // knight with the double-step type
        {start_fen, make_code(6, 12), 0},            // onto an own piece
        {start_fen, make_code(20, 28), 0},           // nothing on e3
        {start_fen, make_code(52, 44), 0},           // a black pawn, White to move
        {start_fen, make_code(5, 26), 0},            // bishop f1c4 blocked by e2
        {start_fen, make_code(3, 39), 0},            // queen d1h5 blocked
        {start_fen, make_code(12, 21), 0},           // pawn sideways onto an empty square
        {start_fen, make_code(4, 12), 0},            // king onto its own pawn
        {"4k3/8/8/8/8/4n3/4P3/4K3 w - -", make_code(12, 28, MT_DOUBLE), 0}, // e3 blocked
        {"4k3/8/8/8/4n3/8/4P3/4K3 w - -", make_code(12, 28, MT_DOUBLE), 0}, // e4 blocked
        {"4k3/8/8/8/4n3/8/4P3/4K3 w - -", make_code(12, 20), 1},
        {"4k3/8/8/3p4/4P3/8/8/4K3 w - -", make_code(28, 35), 1}, // e4xd5
        {"4k3/8/8/8/4P3/8/8/4K3 w - -", make_code(28, 35), 0},   // nothing on d5
        {"4k3/8/8/3P4/4P3/8/8/4K3 w - -", make_code(28, 35), 0}, // own piece on d5
        {"4k3/8/8/8/4P3/8/8/4K3 w - -", make_code(28, 36), 1},
        {"4k3/8/8/8/4Pp2/8/8/4K3 b - e3", make_code(29, 20, MT_EP), 0}, // never en passant
        {"4k3/8/8/8/4Pp2/8/8/4K3 b - e3", make_code(29, 21), 1},
        {"4k3/8/8/7p/8/8/8/P3K3 w - -", make_code(0, 7 + 8), 0}, // no wrap a1 -> h2
        {castle_fen, make_code(4, 6, MT_CASTLE), 1},
        {castle_fen, make_code(4, 2, MT_CASTLE), 1},
        {castle_fen, make_code(4, 6, MT_CASTLE) | (77 << 16), 1}, // sort key ignored
        {castle_fen, make_code(4, 6), 0}, // e1g1 without the castling type is no king step
        {"r3k2r/8/8/8/1b6/8/8/R3K2R w KQkq -", make_code(4, 6, MT_CASTLE), 0},
        {"r3k2r/8/8/8/8/8/8/R3K2R w Qkq -", make_code(4, 6, MT_CASTLE), 0},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", make_code(60, 62, MT_CASTLE), 1},
        // A promotion type belongs to a pawn reaching its last rank, and such a pawn
        // move needs one.
        {"3rk3/4P3/8/8/8/8/8/4K3 w - -", make_code(52, 60, MT_PROMO_Q), 0}, // e8 taken by the king
        {"3qk3/4P3/8/8/8/8/8/4K3 w - -", make_code(52, 59, MT_PROMO_N), 1},
        {"1k6/P7/8/8/8/8/8/4K3 w - -", make_code(48, 56, MT_PROMO_R), 1},
        {"1k6/P7/8/8/8/8/8/4K3 w - -", make_code(48, 56, MT_NORMAL), 0},
        {"1k6/R7/8/8/8/8/8/4K3 w - -", make_code(48, 56, MT_PROMO_Q), 0},
        {"1k6/R7/8/8/8/8/8/4K3 w - -", make_code(48, 56, MT_NORMAL), 1},
        {"4k3/8/8/8/8/8/4P3/4K3 w - -", make_code(12, 20, MT_PROMO_Q), 0},
    };
    for (const Case& c : cases) {
        Position p = from_fen(c.fen);
        char text[8];
        move_to_text(c.m, text);
        EXPECT_EQ(move_valid(p, c.m), c.valid) << c.fen << " " << text;
    }
}

// Hash and killer moves met in records from other start setups: a castling
// code is valid only as one of the position's own castling moves.
TEST(MoveValid, CastlingFromAnySetup) {
    struct Case {
        const char* fen;
        Move m;
        int valid;
    };
    const char* open = "1r4kr/pppppppp/8/8/8/8/PPPPPPPP/1R4KR w HBhb -";
    const Case cases[] = {
        {open, make_code(6, 7, MT_CASTLE), 1},
        {open, make_code(6, 1, MT_CASTLE), 1},
        {open, make_code(6, 7), 0},            // the king onto its own rook is no move
        {open, make_code(4, 6, MT_CASTLE), 0}, // the standard code has no king on e1
        {open, make_code(6, 5), 1},            // the king's plain step
        {"1r4kr/pppppppp/8/8/8/8/PPPPPPPP/1RN3KR w HBhb -", make_code(6, 1, MT_CASTLE), 0},
        {"1r4kr/pppppppp/8/8/8/8/PPPPPPPP/1R4KR w Hhb -", make_code(6, 1, MT_CASTLE), 0},
        {"1r4kr/pppppppp/8/8/8/8/PPPPPPPP/1R4KR b HBhb -", make_code(62, 63, MT_CASTLE), 1},
        // A standard record does not take the king-takes-rook code.
        {"r3k2r/8/8/8/8/8/8/R3K2R w HAha -", make_code(4, 7, MT_CASTLE), 0},
        {"r3k2r/8/8/8/8/8/8/R3K2R w HAha -", make_code(4, 6, MT_CASTLE), 1},
    };
    for (const Case& c : cases) {
        Position p{};
        read_fen(p, c.fen, true);
        char text[8];
        move_to_text(c.m, text);
        EXPECT_EQ(move_valid(p, c.m), c.valid) << c.fen << " " << text;
    }
}
