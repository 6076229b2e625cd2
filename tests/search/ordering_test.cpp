// The classic search's killer and history tables: updates and aging.
#include <gtest/gtest.h>

#include <cstring>

#include "search/classic/ordering.h"

namespace {

using namespace search::classic;

// Exercises the killer and history updates directly on bare tables, without running a search. Each
// test starts from zeroed tables, writes counts or calls the update functions, then reads the
// arrays back. Call order matters in the killer test, where each step builds on the slots left by
// the one before.
class History : public testing::Test {
  protected:
    // One search worker's tables.
    Killers k;
    gen::QuietHistory h;
    void SetUp() override {
        clear_killers(k);
        // Zero, not the 1 that clear_history leaves for real pieces, so a first hit or miss reads
        // exactly 1.
        memset(&h, 0, sizeof h);
    }
};

TEST_F(History, KillersKeepTheLastTwoDifferentMoves) {
    note_killer(k, 3, 100);
    note_killer(k, 3, 200);
    EXPECT_EQ(k.killer1[3], 200);
    EXPECT_EQ(k.killer2[3], 100);
    note_killer(k, 3, 200);
    EXPECT_EQ(k.killer1[3], 200);
    EXPECT_EQ(k.killer2[3], 100) << "a repeat leaves both";
    EXPECT_EQ(k.killer1[2], 0);
    EXPECT_EQ(k.evasion1[3], 0) << "the evasion pair is separate";
    note_evasion_killer(k, 3, 300);
    note_evasion_killer(k, 3, 400);
    EXPECT_EQ(k.evasion1[3], 400);
    EXPECT_EQ(k.evasion2[3], 300);
    // Beyond the tables nothing is stored and nothing is read.
    note_killer(k, MAX_KILLER_PLY, 500);
    note_evasion_killer(k, MAX_KILLER_PLY + 7, 500);
    EXPECT_EQ(killer1_at(k, MAX_KILLER_PLY), 0);
    clear_killers(k);
    EXPECT_EQ(k.killer1[3] | k.killer2[3] | k.evasion1[3] | k.evasion2[3], 0);
}

TEST_F(History, CutoffMoveHitsTheOthersMiss) {
    QuietEntry quiets[3] = {{2, 21}, {1, 28}, {3, 42}};
    // The last argument is the cutoff move's index: entry 2 (type 3, square 42) gets the hit,
    // entries 0 and 1 a miss each.
    note_history(h, 1, quiets, 3, 2);
    EXPECT_EQ(h.hits[1][3][42], 1u);
    EXPECT_EQ(h.misses[1][2][21], 1u);
    EXPECT_EQ(h.misses[1][1][28], 1u);
    EXPECT_EQ(h.hits[1][2][21] + h.hits[1][1][28] + h.misses[1][3][42], 0u);
    EXPECT_EQ(h.hits[0][3][42], 0u) << "the other side is untouched";
}

TEST_F(History, PassingTheLimitHalvesEverything) {
    h.hits[0][4][10] = 20000;
    h.misses[1][6][63] = 7;
    h.hits[0][0][5] = 9; // types 0 and 7 are never aged
    QuietEntry q = {4, 10};
    // The count first rises to 20001, then halves to 10000, rounding down; the same pass takes the
    // unrelated 7 to 3.
    note_history(h, 0, &q, 1, 0);
    EXPECT_EQ(h.hits[0][4][10], 10000u);
    EXPECT_EQ(h.misses[1][6][63], 3u);
    EXPECT_EQ(h.hits[1][1][0], 1u) << "0 is raised to 2, then halved";
    EXPECT_EQ(h.hits[0][0][5], 9u);
    // At the limit itself nothing happens yet.
    SetUp();
    h.hits[0][4][10] = 19999;
    note_history(h, 0, &q, 1, 0);
    EXPECT_EQ(h.hits[0][4][10], 20000u);
    // Still 0, so no aging pass ran: one would have left 1 here.
    EXPECT_EQ(h.hits[1][1][0], 0u);
}

TEST_F(History, ClearLeavesEveryCountOfARealPieceAtOne) {
    h.hits[0][2][5] = 500;
    h.misses[0][7][5] = 500;
    clear_history(h);
    EXPECT_EQ(h.hits[0][2][5], 1u);
    EXPECT_EQ(h.misses[1][6][63], 1u);
    EXPECT_EQ(h.misses[0][7][5], 0u);
    EXPECT_EQ(h.hits[1][0][0], 0u);
}

} // namespace
