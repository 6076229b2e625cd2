// Exchange values of single moves, from both evaluations.
#include <gtest/gtest.h>

#include "gen/helpers.h"
#include "gen/movelist.h"
#include "gen/see.h"

namespace {

using namespace board;

// Squares only: the exchange evaluation never looks at the move type.
Move parse(const char* text) {
    int from = (text[0] - 'a') + 8 * (text[1] - '1');
    int to = (text[2] - 'a') + 8 * (text[3] - '1');
    return make_code(from, to);
}

struct SeeCase {
    const char* what;
    const char* fen;
    const char* move;
    int see;
    int threat;
};

const SeeCase cases[] = {
    {"pawn takes undefended knight", "4k3/8/8/3n4/4P3/8/8/4K3 w - -", "e4d5", 3, 6},
    {"knight takes pawn defended by pawn", "4k3/8/2p5/3p4/8/4N3/8/4K3 w - -", "e3d5", -2, -4},
    {"queen takes defended pawn, knight behind", "4k3/8/2p5/3p4/8/4N3/8/3QK3 w - -", "d1d5", -7,
     -14},
    {"the same for Black", "3qk3/4n3/8/3P4/2P5/8/8/4K3 b - -", "d8d5", -7, -14},
    {"pawn takes queen defended by knight", "4k3/8/1n6/3q4/4P3/8/8/4K3 w - -", "e4d5", 8, 15},
    {"king takes defended pawn", "8/8/8/8/2p5/3p4/3K4/7k w - -", "d2d3", -998, -997},
    {"rook takes rook defended by rook", "3r3k/3r4/8/8/8/8/8/3R3K w - -", "d1d7", 0, 0},
    {"second rook behind the first", "3r3k/3r4/8/8/8/8/3R4/3R3K w - -", "d2d7", 5, 5},
    // The lower bishop (b2) is blocked, so the h8 bishop is never used and the
    // rook recaptures instead, to be lost to the e8 rook: White stops early.
    {"only the lowest bishop is looked at", "k3r2B/8/3p4/4n3/8/2p2N2/1B6/4R2K w - -", "f3e5", 0, 0},
    {"queen standing where a pawn hits it", "4k3/8/8/2p5/3Q4/8/8/4K3 w - -", "d4d4", -9, -17},
    {"knight hit by a pawn, defended by a pawn", "4k3/8/8/2p5/3N4/4P3/8/4K3 w - -", "d4d4", -2, -5},
    {"piece nobody attacks", "4k3/8/8/8/3Q4/8/8/4K3 w - -", "d4d4", 0, 0},
    {"capture onto an empty square", "4k3/8/8/2p5/8/8/8/3RK3 w - -", "d1d4", -5, -9},
};

class See : public testing::TestWithParam<SeeCase> {};

TEST_P(See, BothEvaluationsGiveTheExchangeValue) {
    const SeeCase& c = GetParam();
    Position p = testutil::fen(c.fen);
    Move m = parse(c.move);
    EXPECT_EQ(gen::see(p, m, 0), c.see) << c.what;
    EXPECT_EQ(gen::see_reference(p, m), c.see) << c.what;
    EXPECT_EQ(gen::see_threat(p, m, 0), c.threat) << c.what;
    EXPECT_EQ(gen::see_loses(p, m), c.see < 0) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Exchanges, See, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<SeeCase>& i) {
                             return testutil::case_name(i.param.what);
                         });

// The losing-exchange test skips the exchange for captures of a piece worth at
// least the capturer; over every move of crowded tactical positions, for both
// sides, it must agree with the sign of the full exchange.
TEST(SeeLoses, AgreesWithTheExchangeOnEveryMove) {
    const char* fens[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq -",
        "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - -",
        "2r2rk1/pp1bqpp1/2nppn1p/8/2PNP3/2N1BP2/PP1Q2PP/2KR1B1R b - -",
        "k3r2B/8/3p4/4n3/8/2p2N2/1B6/4R2K w - -",
    };
    for (const char* f : fens) {
        Position p = testutil::fen(f);
        Move list[256];
        int n = gen::gen_all(p, list);
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(gen::see_loses(p, list[i]), gen::see(p, list[i], 0) < 0)
                << f << " " << testutil::describe(list[i]);
    }
}

TEST(SeeFlip, EvaluatesTheMoveOfTheSideNotToMove) {
    Position p = testutil::fen("4k3/8/8/3n4/4P3/8/8/4K3 b - -");
    Move m = parse("e4d5");
    EXPECT_EQ(gen::see(p, m, 1), 3);
    EXPECT_EQ(gen::see_threat(p, m, 1), 6);
    // Without the flip the capture is priced for Black, who has no piece on e4.
    EXPECT_EQ(gen::see(p, m, 0), 0);
}

} // namespace
