// Threat tests of the search: the largest exchange threat, direct checks, and
// whether the opponent's last move created a threat.
#include <gtest/gtest.h>

#include "gen/helpers.h"
#include "gen/threats.h"

namespace {

using namespace board;

// Squares run from 0 at a1 to 63 at h8, so "e2e3" becomes 12 to 20. The code carries no move type.
Move code(const char* t) {
    return make_code((t[0] - 'a') + 8 * (t[1] - '1'), (t[2] - 'a') + 8 * (t[3] - '1'));
}

// The value is on the scale of see_threat in test_see.cpp, where a hanging knight counts 6, a rook
// 9 and a queen 17, not on the plain 3, 5 and 9.
struct ValueCase {
    const char* what;
    const char* fen;
    int value;
};

// The side to move is the one under threat. A hanging queen costs 17; with the c3 pawn there to
// retake the knight, 14. In the first case no piece is attacked, and the pawn on b7 alone makes
// the 15.
const ValueCase value_cases[] = {
    {"enemy pawn on its seventh rank", "4k3/1P6/8/8/8/8/8/4K3 b - -", 15},
    {"nothing attacked", "", 0},
    {"queen hit by an undefended knight", "4k3/8/8/8/3Q4/8/4n3/4K3 w - -", 17},
    {"the same queen defended by a pawn", "4k3/8/8/8/3Q4/2P5/4n3/4K3 w - -", 14},
    // The queen trade costs 7, over the queens' limit: the rook hanging to the b6
    // pawn (9) is never looked at.
    {"heavy threat ends the scan", "3q2k1/8/1p6/R7/3Q4/2P5/8/6K1 w - -", 7},
    {"lighter pieces scanned otherwise", "6k1/8/1p6/R7/8/8/8/6K1 w - -", 9},
    // Only attacked pieces are priced: each kind of attacker must be seen.
    {"knight hit by a pawn from above", "4k3/8/8/2p5/3N4/8/8/4K3 w - -", 6},
    {"knight hit by a pawn from below", "4k3/8/8/3n4/4P3/8/8/4K3 b - -", 6},
    {"knight hit by the king", "8/8/8/8/8/3k4/3N4/K7 w - -", 6},
    {"rook hit by a bishop across the board", "k6b/8/8/8/8/8/8/R3K3 w - -", 9},
    {"rook seen only through its defended knight", "k2r4/8/8/3N4/8/8/8/3RK3 w - -", 1},
};

class ThreatValue : public testing::TestWithParam<ValueCase> {};

TEST_P(ThreatValue, LargestThreatAgainstTheSideToMove) {
    EXPECT_EQ(gen::threat_value(testutil::fen(GetParam().fen)), GetParam().value)
        << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(Positions, ThreatValue, testing::ValuesIn(value_cases),
                         [](const testing::TestParamInfo<ValueCase>& i) {
                             // gtest needs unique names here, so no two cases may share a
                             // description.
                             return testutil::case_name(i.param.what);
                         });

TEST(GivesCheck, DirectChecksOfTheMovedPieceOnly) {
    // The bishop on b5 checks e8 through c6 and d7, until a pawn on c6 blocks it. In the last case
    // the knight opens the e-file for the rook, yet 0 is expected: a 0 does not mean that the king
    // is out of check.
    struct {
        const char* fen;
        const char* move;
        int check;
    } cases[] = {
        {"4k3/8/8/8/8/8/4R3/K7 w - -", "e2e3", 1},
        {"4k3/8/8/8/8/8/4R3/K7 w - -", "e2e1", 0}, // e2 still counts as occupied
        {"4k3/8/8/8/8/8/4R3/K7 w - -", "e2d2", 0},
        {"4k3/8/8/8/8/8/8/K5N1 w - -", "g1f3", 0},
        {"4k3/8/8/8/4N3/8/8/K7 w - -", "e4f6", 1},
        {"4k3/8/8/3P4/8/8/8/K7 w - -", "d5d6", 0},
        {"4k3/8/3P4/8/8/8/8/K7 w - -", "d6d7", 1},
        {"4k3/8/8/8/B7/8/8/K7 w - -", "a4b5", 1},
        {"4k3/8/2p5/8/B7/8/8/K7 w - -", "a4b5", 0},
        {"4k3/8/8/8/8/8/8/K2Q4 w - -", "d1d7", 1},
        // Discovered checks are not seen.
        {"4k3/8/8/8/4N3/8/8/K3R3 w - -", "e4c5", 0},
    };
    for (auto& c : cases)
        EXPECT_EQ(gen::gives_check(testutil::fen(c.fen), code(c.move)), c.check)
            << c.fen << " " << c.move;
}

// The threat is a grade, not an exchange value: these cases expect 2 for hitting a piece worth
// more than the attacker, 1 for an undefended pawn and 0 otherwise.
struct LastMoveCase {
    const char* what;
    const char* fen;
    const char* move;
    int threat;
};

// After a1a8 the b8 knight shields the queen, which in turn guards it along the rank, so neither
// counts.
const LastMoveCase last_cases[] = {
    {"knight hits a rook", "4k3/3r4/8/8/8/5N2/8/4K3 w - -", "f3e5", 2},
    {"bishop hits the queen", "3qk3/8/8/8/8/8/8/2B1K3 w - -", "c1g5", 2},
    // The f6 pawn blocks the queen and is defended by it.
    {"blocked queen, defended pawn", "3qk3/8/5p2/8/8/8/8/2B1K3 w - -", "c1g5", 0},
    {"blocked queen, a hanging pawn", "3qk3/8/5p2/8/7p/8/8/2B1K3 w - -", "c1g5", 1},
    {"pawn hits a knight", "4k3/8/2n5/8/3P4/8/8/4K3 w - -", "d4d5", 2},
    {"pawn hits only a pawn", "4k3/8/4p3/8/3P4/8/8/4K3 w - -", "d4d5", 0},
    {"queen hits an undefended pawn", "k7/5p2/8/8/8/8/8/3QK3 w - -", "d1h5", 1},
    {"queen hits a pawn the king defends", "4k3/5p2/8/8/8/8/8/3QK3 w - -", "d1h5", 0},
    {"rook's queen blocked by a defended knight", "1n1qk3/8/8/8/8/8/8/R3K3 w - -", "a1a8", 0},
    {"rook hits the queen on a clear file", "4k3/8/8/3q4/8/8/8/R3K3 w - -", "a1d1", 2},
    {"knight never counts a knight", "4k3/3n4/8/8/8/5N2/8/4K3 w - -", "f3e5", 0},
};

class LastMoveThreat : public testing::TestWithParam<LastMoveCase> {};

TEST_P(LastMoveThreat, ThreatOfTheMovedPiece) {
    // The move has to be played on a line: a position set up from text has no last move and would
    // give 0.
    testutil::Line line(GetParam().fen);
    EXPECT_EQ(gen::last_move_threat(line.play({GetParam().move})), GetParam().threat)
        << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(Positions, LastMoveThreat, testing::ValuesIn(last_cases),
                         [](const testing::TestParamInfo<LastMoveCase>& i) {
                             return testutil::case_name(i.param.what);
                         });

TEST(LastMoveThreat, NoLastMoveNoThreat) {
    // This is the board that f3e5 leads to in the first of last_cases, graded 2 there. Only the
    // missing last move makes it 0.
    Position p = testutil::fen("4k3/3r4/8/4N3/8/8/8/4K3 b - -");
    EXPECT_EQ(gen::last_move_threat(p), 0) << "set up from text";
    Position after_null;
    // Move 0 is the null move, which leaves no moved piece to judge.
    make_move(testutil::fen("4k3/3r4/8/8/8/5N2/8/4K3 w - -"), after_null, 0);
    EXPECT_EQ(gen::last_move_threat(after_null), 0);
}

} // namespace
