// The capture generator and the quiet-move generators of the staged stages.
#include <gtest/gtest.h>

#include "gen/captures.h"
#include "gen/helpers.h"

namespace {

using namespace board;
using testutil::describe;

std::string captures(const char* f) {
    Position p = testutil::fen(f);
    Move out[256];
    return describe(out, gen::gen_captures(p, out));
}

struct ListCase {
    const char* what;
    const char* fen;
    const char* expect;
};

const ListCase capture_cases[] = {
    {"start position", "", ""},
    // The h2 pawn captures towards the a-file (first group), the a2 pawn towards
    // the h-file (second group).
    {"edge pawns", "4k3/8/8/8/8/1n4n1/P6P/4K3 w - -", "h2g3 a2b3"},
    {"en passant from both sides", "4k3/8/8/3PpP2/8/8/8/4K3 w - e6", "f5e6ep d5e6ep"},
    {"promotions are queen promotions, capture first", "4k2r/6P1/8/8/8/8/8/4K3 w - -",
     "g7h8q g7g8q"},
    {"black pawns mirror", "4k3/8/8/8/8/8/p6p/1N4NK b - -", "h2g1q a2b1q a2a1q"},
    // Pawns, knights, the diagonal sliders (queen among the bishops), the
    // straight sliders (queen among the rooks), the king.
    {"order of the kinds", "4k3/3r1p2/7p/3Q4/8/1n2rp2/P4n2/2B1K1NR w - -",
     "a2b3 g1f3 c1e3 d5b3 d5f7 d5f3 h1h6 d5d7 e1f2"},
};

class Captures : public testing::TestWithParam<ListCase> {};

TEST_P(Captures, ListInGenerationOrder) {
    EXPECT_EQ(captures(GetParam().fen), GetParam().expect) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(Positions, Captures, testing::ValuesIn(capture_cases),
                         [](const testing::TestParamInfo<ListCase>& i) {
                             return testutil::case_name(i.param.what);
                         });

TEST(Quiets, StartPositionHasOnlyTheKnightMoves) {
    Position p = testutil::fen("");
    Move out[256];
    int n = gen::gen_knight_quiets(p, WHITE, out);
    EXPECT_EQ(describe(out, n), "b1a3 b1c3 g1f3 g1h3");
    int (*others[])(const Position&, int, Move*) = {gen::gen_bishop_quiets, gen::gen_rook_quiets,
                                                    gen::gen_queen_quiets, gen::gen_king_quiets};
    for (auto g : others) EXPECT_EQ(g(p, WHITE, out), 0);
    EXPECT_EQ(describe(out, gen::gen_knight_quiets(p, BLACK, out)), "b8a6 b8c6 g8f6 g8h6");
}

TEST(Quiets, SlidersWalkTheirLinesKindByKindAndStopAtBlockers) {
    // Queen d4: diagonal a1-h8 (blocked at f6), anti-diagonal, file, rank (blocked at b4).
    Position p = testutil::fen("4k3/8/5p2/8/1P1Q4/8/8/4K3 w - -");
    Move out[256];
    EXPECT_EQ(describe(out, gen::gen_queen_quiets(p, WHITE, out)),
              "d4a1 d4b2 d4c3 d4e5 d4g1 d4f2 d4e3 d4c5 d4b6 d4a7 "
              "d4d1 d4d2 d4d3 d4d5 d4d6 d4d7 d4d8 d4c4 d4e4 d4f4 d4g4 d4h4");
    EXPECT_EQ(describe(out, gen::gen_king_quiets(p, WHITE, out)), "e1d1 e1f1 e1d2 e1e2 e1f2");
}

} // namespace
