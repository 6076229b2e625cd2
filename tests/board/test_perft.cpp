// Perft over the complete move list on the standard positions, with every node's
// keys, evaluation sums and check test compared with their from-scratch values.
#include <gtest/gtest.h>

#include "board/list_perft.h"
#include "board/position.h"
#include "support/chess960_perft.h"

namespace {

// Reads each position, seeds its evaluation sums and walks the move tree to a fixed depth,
// comparing the node total with a known perft count. The same walk fills a Verify record, so one
// run tests both move generation and the incrementally kept fields. A second suite does this with
// read_fen's Chess960 argument set.
struct PerftCase {
    const char* name;
    const char* fen;
    int depth;
    uint64_t nodes;
};

const PerftCase perft_cases[] = {
    {"start", "", 5, 4865609},
    {"castles_and_pins", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", 4,
     4085603},
    {"en_passant_endgame", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", 5, 674624},
    {"promotions", "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 4, 422333},
    {"discovered_checks", "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 4, 2103487},
    {"symmetric_middlegame",
     "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 4, 3894594},
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// struct's raw bytes.
void PrintTo(const PerftCase& c, std::ostream* os) {
    *os << c.name;
}

class ListPerft : public ::testing::TestWithParam<PerftCase> {};

TEST_P(ListPerft, CountsAndIncrementalFieldsMatch) {
    const PerftCase& c = GetParam();
    board::Position p{};
    board::read_fen(p, c.fen);
    list_perft::seed_eval(p);
    list_perft::Verify v;
    EXPECT_EQ(list_perft::perft(p, c.depth, &v), c.nodes);
    // A right node count can hide a wrong key or sum, so mismatches found during the walk are
    // tested on their own.
    EXPECT_EQ(v.failures, 0) << v.first;
}

INSTANTIATE_TEST_SUITE_P(Positions, ListPerft, ::testing::ValuesIn(perft_cases),
                         [](const ::testing::TestParamInfo<PerftCase>& info) {
                             // Becomes part of the test's name, so it must be unique and hold only
                             // letters, digits and underscores.
                             return std::string(info.param.name);
                         });

class ListPerftAnySetup : public ::testing::TestWithParam<test_support::Chess960Perft> {};

TEST_P(ListPerftAnySetup, CountsAndIncrementalFieldsMatch) {
    const auto& c = GetParam();
    board::Position p{};
    board::read_fen(p, c.fen, true);
    // Fatal, so no count is compared for a position read without the Chess960 flag.
    ASSERT_TRUE(p.chess960) << c.fen;
    list_perft::seed_eval(p);
    list_perft::Verify v;
    EXPECT_EQ(list_perft::perft(p, c.depth, &v), c.nodes);
    EXPECT_EQ(v.failures, 0) << v.first;
}

INSTANTIATE_TEST_SUITE_P(Chess960, ListPerftAnySetup,
                         ::testing::ValuesIn(test_support::chess960_perft),
                         [](const ::testing::TestParamInfo<test_support::Chess960Perft>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
