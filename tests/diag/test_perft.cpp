// Perft through the staged generator against the known leaf counts, and the key
// verification variant.
#include <gtest/gtest.h>

#include <string>

#include "diag/perft.h"
#include "gen/helpers.h"
#include "support/chess960_perft.h"

namespace {

// The leaves are the legal move paths of exactly depth plies, counted once per path, so
// transpositions count again.
struct PerftCase {
    const char* name;
    const char* fen;
    int depth;
    uint64_t leaves;
};

// The names become test name suffixes, so they must be unique and use only letters, digits and
// underscores, as GoogleTest demands.
const PerftCase cases[] = {
    {"start", "", 5, 4865609},
    {"castles_and_pins", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", 4,
     4085603},
    {"rook_endgame", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", 5, 674624},
    {"promotions", "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 4, 422333},
    {"knight_fork", "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 4, 2103487},
    {"quiet_middlegame", "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
     4, 3894594},
};

class Perft : public testing::TestWithParam<PerftCase> {};

TEST_P(Perft, StagedGeneratorGivesKnownLeafCount) {
    board::Position p = testutil::fen(GetParam().fen);
    EXPECT_EQ(diag::perft(p, GetParam().depth, 1), GetParam().leaves);
}

INSTANTIATE_TEST_SUITE_P(Standard, Perft, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<PerftCase>& i) { return i.param.name; });

// The staged generator and the validity test of outside moves on castling
// from other start setups.
class PerftAnySetup : public testing::TestWithParam<test_support::Chess960Perft> {};

TEST_P(PerftAnySetup, StagedGeneratorGivesKnownLeafCount) {
    // The position is read with read_fen directly, to pass its third argument, so the shared
    // set-up has to be run explicitly first.
    testutil::init_once();
    board::Position p{};
    board::read_fen(p, GetParam().fen, true);
    EXPECT_EQ(diag::perft(p, GetParam().depth, 1), GetParam().nodes);
}

INSTANTIATE_TEST_SUITE_P(Chess960, PerftAnySetup, testing::ValuesIn(test_support::chess960_perft),
                         [](const testing::TestParamInfo<test_support::Chess960Perft>& i) {
                             return i.param.name;
                         });

TEST(PerftCounters, CountMovesAndLastPlyCastling) {
    board::Position start = testutil::fen("");
    // Indexed by depth. Depth 0 counts the position itself as the single leaf.
    const uint64_t expect[] = {1, 20, 400, 8902, 197281};
    for (int d = 0; d <= 4; ++d) {
        // The counter is a global that perft adds to, so it is zeroed before each depth to make
        // the check below cover that run alone.
        diag::perft_castles = 0;
        EXPECT_EQ(diag::perft(start, d, 1), expect[d]) << "depth " << d;
        EXPECT_EQ(diag::perft_castles, 0u);
    }
    // Both castling moves are legal at the last ply.
    board::Position p = testutil::fen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -");
    diag::perft_castles = 0;
    diag::perft_nodes = 0;
    uint64_t leaves = diag::perft(p, 1, 1);
    // From this position at depth 1 the last ply is the only ply, so each of the two castling
    // moves is counted once.
    EXPECT_EQ(diag::perft_castles, 2u);
    // At depth 1 the node counter has to agree with the returned leaf count. The cast is there
    // because the counter is signed and the result unsigned.
    EXPECT_EQ(diag::perft_nodes, int64_t(leaves));
}

TEST(PerftKeys, CountsLikePerftAndFindsNoHashingError) {
    for (const char* f : {"", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
                          "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8"}) {
        board::Position p = testutil::fen(f);
        // The capture encloses perft_keys alone. The plain perft below runs after it has ended, so
        // its output could not disturb the checks on out.
        testing::internal::CaptureStdout();
        uint64_t keys = diag::perft_keys(p, 3, 0);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(keys, diag::perft(p, 3, 1)) << f;
        EXPECT_EQ(out.find("HEY"), std::string::npos) << f << out;
        // This is stricter than the search for HEY: any character other than a dot fails, even a
        // newline, while empty output passes.
        EXPECT_EQ(out.find_first_not_of('.'), std::string::npos) << "only dots expected";
    }
}

} // namespace
