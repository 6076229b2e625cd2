// The staged generator: the order in which a node sees its moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "gen/helpers.h"
#include "gen/history.h"
#include "gen/movelist.h"
#include "gen/staged.h"

namespace {

using namespace board;
using gen::GEN_EVASIONS;
using gen::GEN_FULL;
using gen::GEN_QCAPTURES;
using gen::GEN_QCHECKS;

Move code(const char* t, int type = 0) {
    return make_code((t[0] - 'a') + 8 * (t[1] - '1'), (t[2] - 'a') + 8 * (t[3] - '1'), type);
}

// The history the quiet moves are ordered by; every test starts from all zero.
gen::QuietHistory history;

std::string drain(const Position& p, int mode, Move hash = 0, Move k1 = 0, Move k2 = 0) {
    gen::MoveGen g;
    gen::gen_init(p, g, mode, hash, k1, k2, &history);
    std::string s;
    while (Move m = gen::gen_next(g)) s += (s.empty() ? "" : " ") + testutil::describe(m);
    return s;
}

class Staged : public testing::Test {
  protected:
    void SetUp() override { memset(&history, 0, sizeof history); }
};

TEST_F(Staged, CapturesOnlyModeWithoutCapturesGivesJustAValidHashMove) {
    Position p = testutil::fen("");
    EXPECT_EQ(drain(p, GEN_QCAPTURES, code("e2e4", MT_DOUBLE)), "e2e4dp");
    EXPECT_EQ(drain(p, GEN_QCAPTURES, code("e2e5")), "");
}

TEST_F(Staged, QuietMovesComeInGenerationOrderWhenHistoryIsEven) {
    EXPECT_EQ(drain(testutil::fen(""), GEN_FULL),
              "a2a3 b2b3 c2c3 d2d3 e2e3 f2f3 g2g3 h2h3 b1a3 b1c3 g1f3 g1h3 "
              "a2a4dp b2b4dp c2c4dp d2d4dp e2e4dp f2f4dp g2g4dp h2h4dp");
    // Castling leads the quiet moves.
    std::string s = drain(testutil::fen("4k3/8/8/8/8/8/8/R3K2R w KQ -"), GEN_FULL);
    EXPECT_EQ(s.substr(0, 9), "e1g1 e1c1");
}

TEST_F(Staged, HistoryRaisesAQuietMove) {
    history.hits[WHITE][KNIGHT][code("g1f3") & 63] = 100;
    history.misses[WHITE][PAWN][code("a2a3") & 63] = 100; // rate 0, as if never seen
    EXPECT_EQ(drain(testutil::fen(""), GEN_FULL).substr(0, 15), "g1f3 a2a3 b2b3 ");
}

TEST_F(Staged, HashAndKillers) {
    Position p = testutil::fen("");
    // A valid killer comes before the quiet moves and only there.
    std::string s = drain(p, GEN_FULL, 0, code("g1f3"), code("e2e5"));
    EXPECT_EQ(s.substr(0, 10), "g1f3 a2a3 ");
    EXPECT_EQ(s.find("g1f3", 1), std::string::npos);
    EXPECT_EQ(s.find("e2e5"), std::string::npos) << "invalid killer skipped";
    // A killer equal to the hash move is returned a second time.
    s = drain(p, GEN_FULL, code("g1f3"), code("g1f3"));
    EXPECT_EQ(s.substr(0, 15), "g1f3 g1f3 a2a3 ");
    EXPECT_EQ(s.find("g1f3", 10), std::string::npos);
}

TEST_F(Staged, HashCaptureIsReturnedOnceByItsStage) {
    Position p = testutil::fen("4k3/8/8/1n1q2n1/P3P2P/8/8/4K3 w - -");
    EXPECT_EQ(drain(p, GEN_QCAPTURES, code("a4b5")), "a4b5 e4d5 h4g5");
}

TEST_F(Staged, CapturesByVictimThenAttackerAndStableOnTies) {
    Position p = testutil::fen("4k3/8/8/1n1q2n1/P3P2P/8/8/4K3 w - -");
    // h4g5 and a4b5 share a key; h4g5 was generated first (towards the a-file).
    EXPECT_EQ(drain(p, GEN_QCAPTURES), "e4d5 h4g5 a4b5");
}

TEST_F(Staged, EnPassantHashOrKillerIsLeftToTheCaptures) {
    Position p = testutil::fen("4k3/8/8/3pP1p1/8/2n2N2/1P6/4K3 w - d6");
    Move ep = code("e5d6", MT_EP);
    gen::MoveGen g;
    gen::gen_init(p, g, GEN_FULL, ep, ep, 0);
    EXPECT_EQ(testutil::describe(gen::gen_next(g)), "b2c3");
    EXPECT_EQ(g.hash, 0);
    // The en-passant capture sorts between pawn-takes-knight and knight-takes-pawn.
    EXPECT_EQ(testutil::describe(gen::gen_next(g)), "e5d6ep");
    EXPECT_EQ(testutil::describe(gen::gen_next(g)), "f3g5");
    EXPECT_EQ(testutil::describe(gen::gen_next(g)), "b2b3") << "quiet moves follow";
    EXPECT_EQ(g.killer1, 0);
}

TEST_F(Staged, LosingCapturesComeLastOrNotAtAll) {
    // d1xd7 loses nothing (rook for rook); g3xg6 loses the queen for a pawn.
    Position p = testutil::fen("3r3k/3r1p2/6p1/8/8/6Q1/8/K2R4 w - -");
    std::string full = drain(p, GEN_FULL);
    EXPECT_EQ(full.substr(0, 5), "d1d7 ");
    EXPECT_EQ(full.substr(full.size() - 4), "g3g6");
    Move all[256];
    int n = gen::gen_all(p, all);
    EXPECT_EQ(int(std::count(full.begin(), full.end(), ' ')) + 1, n) << "each move once";
    EXPECT_EQ(drain(p, GEN_QCAPTURES), "d1d7");
    EXPECT_EQ(drain(p, GEN_QCHECKS).find("g3g6"), std::string::npos);
}

TEST_F(Staged, PromotionsLeadUntestedAndWithAllFourPieces) {
    // b8 is covered by the a8 rook, yet the push is never held back.
    Position p = testutil::fen("r3k3/1P6/8/8/3q4/4P3/8/4K3 w - -");
    EXPECT_EQ(drain(p, GEN_QCAPTURES), "b7a8q b7a8n b7a8r b7a8b b7b8q b7b8n b7b8r b7b8b e3d4");
}

TEST_F(Staged, EvasionsByKeyWithLosingOnesLast) {
    // The king takes the adjacent queen twice; steps onto covered squares wait.
    EXPECT_EQ(drain(testutil::fen("4k3/8/8/8/8/8/3q4/4K3 w - -"), GEN_EVASIONS),
              "e1d2 e1d2 e1f1 e1d1 e1e2 e1f2");
    // Hash, promotions, captures, killer 1, killer 2, the rest, the losing step.
    Position p = testutil::fen("R3r2k/3P4/8/8/8/2N2P2/8/4K3 w - -");
    EXPECT_EQ(drain(p, GEN_EVASIONS, code("c3e4"), code("e1f1"), code("e1d1")),
              "c3e4 d7e8q d7e8n d7e8r d7e8b a8e8 e1f1 e1d1 e1d2 e1f2 c3e2 e1e2");
}

TEST_F(Staged, CrowdedBoardsStillYieldEveryMoveOnce) {
    const char* boards[] = {
        // More moves than any game position: queens round the rim.
        "QQQQQQQQ/Q6Q/Q6Q/Q2k3Q/Q6Q/Q6Q/Q6Q/KQQQQQQQ w - -",
        // 36 losing captures, more than fit below the usual start of the quiet list.
        "7k/8/pppppppp/pppppppp/QQQQQQQQ/NNNNNNNN/8/K7 w - -",
    };
    for (const char* f : boards) {
        Position p = testutil::fen(f);
        static Move all[gen::MAX_LIST_ANY_BOARD];
        int n = gen::gen_all(p, all);
        std::vector<Move> want(all, all + n), got;
        gen::MoveGen g;
        gen::gen_init(p, g, GEN_FULL, 0, 0, 0);
        while (Move m = gen::gen_next(g)) got.push_back(m);
        std::sort(want.begin(), want.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, want) << f;
    }
}

TEST_F(Staged, EndIsFinal) {
    Position p = testutil::fen("4k3/8/8/8/8/8/8/4K3 w - -");
    gen::MoveGen g;
    gen::gen_init(p, g, GEN_EVASIONS, 0, 0, 0);
    int n = 0;
    while (gen::gen_next(g)) ++n;
    EXPECT_EQ(n, 5);
    EXPECT_EQ(gen::gen_next(g), 0);
    EXPECT_EQ(gen::gen_next(g), 0);
}

TEST(StagedDeathTest, TriedListOverflowIsCaught) {
    Position p = testutil::fen("");
    gen::MoveGen g;
    gen::gen_init(p, g, GEN_FULL, code("g1f3"), 0, 0);
    g.tc = 4; // a corrupted record
    EXPECT_DEATH(gen::gen_next(g), "gen.*g->tc < 4");
}

} // namespace
