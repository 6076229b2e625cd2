// The evasion generator: exact lists in check.
#include <gtest/gtest.h>

#include "gen/evasions.h"
#include "gen/helpers.h"

namespace {

using namespace board;
using testutil::describe;

std::string evasions(const Position& p) {
    Move out[256];
    return describe(out, gen::gen_evasions(p, out));
}

struct ListCase {
    const char* what;
    const char* fen;
    const char* expect;
};

const ListCase cases[] = {
    // King moves (d2 is own), then the one interposition; the pawn reaches none.
    {"rook check, one block", "4r2k/8/8/8/R7/8/3P4/4K3 w - -", "e1d1 e1f1 e1e2 e1f2 a4e4"},
    // The king's capture of the checker comes twice: as a king move and as a taker.
    {"pawn check with en passant", "4k3/8/8/3pP3/4K3/8/8/8 w - d6",
     "e4d3 e4e3 e4f3 e4d4 e4f4 e4d5 e4f5 e4d5 e5d6ep"},
    // Bishop first (its capture and block), then the rook (a block).
    {"double check", "4r2k/8/8/6R1/1b6/8/N7/4K3 w - -", "e1d1 e1f1 e1d2 e1e2 e1f2 a2b4 a2c3 g5e5"},
    {"block on the last rank promotes", "r6K/2P5/8/8/8/8/8/k7 w - -", "h8g7 h8h7 h8g8 c7c8q"},
    {"black blocks with a single and a double step", "4k3/1pp5/8/8/Q7/8/8/4K3 b - -",
     "e8d7 e8e7 e8f7 e8d8 e8f8 c7c6 b7b5dp"},
};

class Evasions : public testing::TestWithParam<ListCase> {};

TEST_P(Evasions, ListInGenerationOrder) {
    EXPECT_EQ(evasions(testutil::fen(GetParam().fen)), GetParam().expect) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(Positions, Evasions, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<ListCase>& i) {
                             return testutil::case_name(i.param.what);
                         });

TEST(Evasions, KnightCheckGivesOnlyCapturesOfTheKnight) {
    // Reached by the knight's move, and the same position set up from text, which
    // has no last move to tell where the knight came from.
    testutil::Line line("4k3/8/8/4n3/8/8/4PPP1/6K1 b - -");
    const Position& p = line.play({"e5f3"});
    EXPECT_EQ(evasions(p), "g1f1 g1h1 g1h2 e2f3 g2f3");
    EXPECT_EQ(evasions(testutil::fen("4k3/8/8/8/8/5n2/4PPP1/6K1 w - -")), evasions(p));
}

} // namespace
