// Pawn structure: each case switches on only the weights it is about, so the
// score of eval_pawns (White minus Black) shows exactly which pawns counted.
#include <string>
#include <vector>

#include "eval_fixture.h"

namespace {

using eval::eg_of;
using eval::mg_of;
using evaltest::EvalTest;
using evaltest::Weight;

// Runs the pawn evaluation on small positions and compares its score, its lists of advanced passed
// pawns and its table counters with values worked out by hand. Each position is read from FEN and
// scored through the shared pawn table, and a test may also ask for the table entry behind the
// score. The term tests set the weights and rebuild the tables before scoring; the other two leave
// the weights alone and look at the entry instead.
eval::PackedScore pawn_score(const char* fen, eval::ETableEntry** out = nullptr) {
    board::Position p = evaltest::from_fen(fen);
    eval::ETableEntry* e = nullptr;
    eval::PackedScore s = eval::eval_pawns(p, evaltest::caches().pawns, e);
    if (out) *out = e;
    return s;
}

// A list holds up to eight squares and ends at the first 0, which cannot be a pawn's square
// because 0 is a1. The bound is tested before the element, since a full list has no 0 to stop at.
std::vector<int> list_of(const uint8_t* l) {
    std::vector<int> v;
    for (int i = 0; i < 8 && l[i]; ++i) v.push_back(l[i]);
    return v;
}

// The expected lanes are the total for the whole board, so Black's pawns enter with the opposite
// sign.
struct Case {
    const char* what;
    std::vector<Weight> weights;
    const char* fen;
    int mg, eg;
};

TEST_F(EvalTest, PawnStructureTerms) {
    // In the isolated case d4 costs 35, a2 on its open file 140, and Black's d6 gives 35 back: -35
    // - 140 + 35 = -140. In the candidate case c4 brings 100 and d4 three quarters of that, 175
    // together. In the shelter case f2 and h2 count once and g2 twice, 4 * 270 = 1080. In the king
    // distance case e6 is 2 steps from White's king and 4 from Black's, and the nearer king gains
    // 3 * 30 = 90.
    const Case cases[] = {
        {"only the front one of e2/e3 is passed",
         {{eval::P_PASSED, 100, 100}},
         "4k3/8/8/8/8/4P3/4P3/4K3 w - -",
         100,
         100},
        {"e2/e3 is one doubled pawn",
         {{eval::P_PDOUBLED, -50, -80}},
         "4k3/8/8/8/8/4P3/4P3/4K3 w - -",
         -50,
         -80},
        {"pawns a2 c2 e2 g2 are four islands",
         {{eval::P_ISLANDS, -30, -60}},
         "4k3/8/8/8/8/8/P1P1P1P1/4K3 w - -",
         -90,
         -180},
        {"b2 is backward with an open file, c4 is not backward",
         {{eval::P_PBKWD, -35, -45}, {eval::P_BLOCKEDOPEN, -60, -84}},
         "4k3/8/8/8/p1P5/8/1P6/4K3 w - -",
         -95,
         -129},
        {"isolated on a file with and without enemy pawns",
         {{eval::P_ISOH, -35, -35}, {eval::P_ISOO, -140, -170}},
         "4k3/8/3p4/8/3P4/8/P7/4K3 w - -",
         -140,
         -170},
        {"d4 and e4 stand side by side; f3 neither stands beside nor is defended",
         {{eval::P_DUOFENDED, 20, 0}},
         "4k3/8/8/8/3PP3/5P2/8/4K3 w - -",
         40,
         0},
        {"squares attacked by pawns",
         {{eval::P_PREDUNDANT, 10, 10}},
         "4k3/8/8/8/3PP3/5P2/8/4K3 w - -",
         60,
         60},
        {"c4 passed, d4 a candidate with one enemy pawn ahead",
         {{eval::P_PASSED, 100, 100}},
         "4k3/8/4p3/8/2PP4/8/8/4K3 w - -",
         175,
         175},
        {"two enemy pawns ahead stop the candidate",
         {{eval::P_PASSED, 100, 100}},
         "4k3/4p3/4p3/8/2PP4/8/8/4K3 w - -",
         100,
         100},
        {"both kings are scored against the stop square of a passed pawn",
         {{eval::P_KPPDIST, 0, 30}},
         "k7/8/8/4P3/4K3/8/8/8 w - -",
         0,
         90},
        {"shelter of f2 g2 h2, g2 twice",
         {{eval::P_KSDEFM, 10, 0}},
         "k7/8/8/8/8/8/5PPP/6K1 w - -",
         1080,
         0},
        {"a pawn storming the enemy king",
         {{eval::P_KSATTM, 10, 0}},
         "6k1/8/8/6P1/8/8/8/K7 w - -",
         130,
         0},
        {"walled-in king on g1",
         {{eval::P_LUFTP, -108, -180}},
         "k7/8/8/8/8/8/5PPP/6K1 w - -",
         -108,
         -180},
        {"walled-in king in the corner",
         {{eval::P_LUFTP, -108, -180}},
         "k7/8/8/8/8/8/6PP/7K w - -",
         -108,
         -180},
        {"one missing pawn frees the king",
         {{eval::P_LUFTP, -108, -180}},
         "k7/8/8/8/8/8/5PP1/6K1 w - -",
         0,
         0},
        {"king off its back rank is never walled in",
         {{eval::P_LUFTP, -108, -180}},
         "k7/8/8/8/8/5PPP/6K1/8 w - -",
         0,
         0},
        {"Black's walled-in king counts for Black",
         {{eval::P_LUFTP, -108, -180}},
         "6k1/5ppp/8/8/8/8/8/K7 w - -",
         108,
         180},
    };
    for (const Case& c : cases) {
        // Some cases share a position under different weights, as e2/e3 does for passed and
        // doubled pawns. Each must therefore be scored afresh, not answered with a score stored
        // for an earlier case.
        evaltest::only_weights({});
        for (const Weight& w : c.weights) eval::params[w.index] = eval::pack(w.mg, w.eg);
        // Has to follow the writes to params: terms such as islands are read from derived tables,
        // which would otherwise still reflect the previous weights.
        eval::build_eval_tables();
        eval::PackedScore s = pawn_score(c.fen);
        EXPECT_EQ(mg_of(s), c.mg) << c.what;
        EXPECT_EQ(eg_of(s), c.eg) << c.what;
    }
}

TEST_F(EvalTest, AdvancedPassedPawnLists) {
    struct Row {
        const char* fen;
        std::vector<int> white, black;
    };
    // A passed pawn is listed once it has left its own half: from square 32 (a5) up for White, and
    // on rank 4 or below for Black, as d4 (27) shows.
    const Row rows[] = {
        {"4k3/p6p/8/4P3/8/8/8/4K3 w - -", {36}, {}},          // e5 with enemy pawns only on a and h
        {"4k3/p2p3p/8/4P3/8/8/8/4K3 w - -", {}, {}},          // d7 guards e6
        {"4k3/p4p1p/8/4P3/8/8/8/4K3 w - -", {}, {}},          // f7 guards e6
        {"4k3/p6p/8/4P3/3p4/8/8/4K3 w - -", {36}, {27}},      // d4 behind e5: both passed
        {"4k3/8/8/P1P1P3/8/8/8/4K3 w - -", {32, 34, 36}, {}}, // ascending order
        {"4k3/8/8/8/8/4P3/4P3/4K3 w - -", {}, {}},            // passed but in its own half
    };
    for (const Row& r : rows) {
        eval::ETableEntry* e = nullptr;
        // The score is dropped; only the entry that the call fills matters here.
        pawn_score(r.fen, &e);
        EXPECT_EQ(list_of(e->passed_white), r.white) << r.fen;
        EXPECT_EQ(list_of(e->passed_black), r.black) << r.fen;
    }
    // Eight advanced passed pawns fill the list with no terminator left.
    eval::ETableEntry* e = nullptr;
    pawn_score("4k3/8/PPPPPPPP/8/8/8/8/4K3 w - -", &e);
    // Rank 6 covers squares 40 to 47, so all eight places are taken and only the bound in list_of
    // ends the walk.
    EXPECT_EQ(list_of(e->passed_white), (std::vector<int>{40, 41, 42, 43, 44, 45, 46, 47}));
}

TEST_F(EvalTest, PawnTableHitReturnsTheStoredScore) {
    const char* fen = "r1bqkb1r/pp3ppp/2n2n2/2pp4/3P4/2N2N2/PP2PPPP/R1BQKB1R w KQkq -";
    // The counters belong to caches shared with other tests, so only their growth from here on is
    // compared.
    uint64_t probes = evaltest::caches().pawns.probes, hits = evaltest::caches().pawns.hits;
    eval::ETableEntry* first = nullptr;
    eval::PackedScore s = pawn_score(fen, &first);
    // The first call must be a miss, or the hit counted below would prove nothing.
    EXPECT_EQ(evaltest::caches().pawns.hits, hits);
    // Other pieces, same pawns and kings: the same key, so a hit.
    eval::ETableEntry* second = nullptr;
    // Side to move and castling rights differ as well, so neither may enter the pawn key.
    EXPECT_EQ(pawn_score("4k3/pp3ppp/8/2pp4/3P4/8/PP2PPPP/4K3 b - -", &second), s);
    // The same address shows that the stored entry itself was returned, not an equal score
    // computed again.
    EXPECT_EQ(second, first);
    EXPECT_EQ(evaltest::caches().pawns.probes, probes + 2);
    EXPECT_EQ(evaltest::caches().pawns.hits, hits + 1);
}

} // namespace
