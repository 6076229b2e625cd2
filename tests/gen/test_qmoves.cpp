// The quiescence generator: captures, promotions and the cheap superset of checks.
#include <gtest/gtest.h>

#include "gen/helpers.h"
#include "gen/qmoves.h"

namespace {

using namespace board;

struct ListCase {
    const char* what;
    const char* fen;
    const char* expect;
};

const ListCase cases[] = {
    {"start position", "", ""},
    {"knight with no checking square", "4k3/8/8/8/8/8/8/4K1N1 w - -", ""},
    {"knight onto checking squares only", "4k3/8/8/8/4N3/8/8/4K3 w - -", "e4d6 e4f6"},
    // Any square on a line through the king counts, blocked or not.
    {"rook onto the king's lines", "4k3/8/8/8/4p3/8/8/R5K1 w - -", "a1a8 a1e1"},
    // The e4 pawn may uncover the e1 rook; the bishop is on no line of the king.
    {"masking pawn pushes", "4k3/8/8/8/4P3/8/8/2B1R1K1 w - -", "e4e5 e1e2 e1e3"},
    {"promotion comes once", "8/R2P3k/8/8/8/8/8/6K1 w - -", "d7d8q a7b7 a7c7"},
    {"king off the edge moves freely", "R2n3k/8/8/8/3K4/8/8/8 w - -",
     "a8b8 a8c8 a8d8 d4c3 d4d3 d4e3 d4c4 d4e4 d4c5 d4d5 d4e5"},
    {"pawn push check", "8/8/4k3/8/3P4/8/8/4K3 w - -", "d4d5"},
    {"double push check", "8/8/8/4k3/8/8/3P4/4K3 w - -", "d2d4dp"},
    {"black double push check", "4k3/3p4/8/8/4K3/8/8/8 b - -", "d7d5dp"},
    {"en passant and promotion captures", "4k2r/6P1/8/3pP3/8/8/8/4K3 w - d6", "e5d6ep g7h8q g7g8q"},
};

class QMoves : public testing::TestWithParam<ListCase> {};

TEST_P(QMoves, ListInGenerationOrder) {
    Position p = testutil::fen(GetParam().fen);
    Move out[256];
    EXPECT_EQ(testutil::describe(out, gen::gen_qmoves(p, out)), GetParam().expect)
        << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(Positions, QMoves, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<ListCase>& i) {
                             return testutil::case_name(i.param.what);
                         });

} // namespace
