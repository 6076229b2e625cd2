// The transposition table: sizing, the replacement rule of a full bucket, the
// move kept by stores without one, and the mate-distance conversion.
#include <cstdio>

#include "search/scores.h"
#include "search/tt.h"
#include "search_fixture.h"

namespace {

using search::HashEntry;
using search::HashTable;

TEST(TableSize, RoundsToPowerOfTwoAtOrAboveHalfTheRequest) {
    struct Case {
        int megabytes;
        uint64_t buckets;
    };
    const Case cases[] = {
        {1, 16384},     {32, 524288},       {48, 524288}, {63, 1048576},
        {100, 1048576}, {4096, 1ull << 26}, {0, 0},       {-5, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(search::tt_bucket_count(c.megabytes), c.buckets) << c.megabytes << " MB";
}

TEST(TableSize, AllocationLogsEntriesAndBytes) {
    FILE* log = tmpfile();
    FILE* saved = core::log_file;
    core::log_file = log;
    HashTable t{};
    ASSERT_TRUE(search::tt_alloc(t, 32));
    core::log_file = saved;
    EXPECT_EQ(t.buckets, 524288);
    EXPECT_EQ(t.mask, 524287);
    search::tt_free(t);
    EXPECT_EQ(t.data, nullptr);

    rewind(log);
    char text[256] = {0};
    size_t n = fread(text, 1, sizeof text - 1, log);
    text[n] = 0;
    fclose(log);
    EXPECT_STREQ(text, "Total hash entries: 524288\nTotal size used: 33554432\n");
}

TEST(TableSize, ZeroMegabytesLeavesTheTableOff) {
    HashTable t{};
    EXPECT_FALSE(search::tt_alloc(t, 0));
    EXPECT_EQ(t.data, nullptr);
    // Every operation on a table that is off is harmless.
    search::tt_clear(t);
    search::tt_store(t, 0x1234, 4, 10, search::BOUND_EXACT, 77);
    EXPECT_FALSE(search::tt_probe(t, 0x1234).has_value());
    // A size whose bucket count the table cannot hold is refused the same way.
    EXPECT_FALSE(search::tt_alloc(t, 2147483647));
    EXPECT_EQ(t.data, nullptr);
}

// A one-megabyte table of its own, so that keys sharing a bucket are easy to make.
class BucketTest : public ::testing::Test {
  protected:
    HashTable t{};
    void SetUp() override {
        ASSERT_TRUE(search::tt_alloc(t, 1));
        search::tt_clear(t);
    }
    void TearDown() override { search::tt_free(t); }
    // Keys that all fall into bucket 5 and differ in their high half.
    static uint64_t key(int i) { return (uint64_t(1000 + i) << 32) | 5; }
    HashEntry slot(int i) const { return search::tt_entry_at(t, 5 * 4 + i); }
    void fill(const int depths[4]) {
        for (int i = 0; i < 4; i++)
            search::tt_store(t, key(i), depths[i], 10 * i, search::BOUND_LOWER, 100 + i);
    }
};

TEST_F(BucketTest, FullBucketOfTheCurrentSearchLosesItsShallowestEntry) {
    const int depths[4] = {6, 8, 3, 5};
    fill(depths);
    search::tt_store(t, key(9), 7, 1, search::BOUND_UPPER, 0);
    EXPECT_FALSE(search::tt_probe(t, key(2)).has_value());
    ASSERT_EQ(search::tt_slot_of(t, key(9)), 2);
    // A victim is overwritten whole, its move included.
    EXPECT_EQ(slot(2).move, 0);
    EXPECT_EQ(slot(2).depth, 7);
    for (int i : {0, 1, 3}) EXPECT_TRUE(search::tt_probe(t, key(i)).has_value());
}

TEST_F(BucketTest, EqualDepthsReplaceTheFirstEntry) {
    const int depths[4] = {4, 4, 4, 4};
    fill(depths);
    search::tt_store(t, key(9), 4, 1, search::BOUND_UPPER, 55);
    EXPECT_EQ(search::tt_slot_of(t, key(9)), 0);
    EXPECT_FALSE(search::tt_probe(t, key(0)).has_value());
}

TEST_F(BucketTest, AnEntryOfAnEarlierSearchGoesFirstEvenWhenDeepest) {
    search::tt_store(t, key(0), 2, 0, search::BOUND_LOWER, 100);
    search::tt_store(t, key(1), 30, 0, search::BOUND_LOWER, 101);
    search::tt_new_search(t);
    search::tt_store(t, key(2), 2, 0, search::BOUND_LOWER, 102);
    search::tt_store(t, key(3), 2, 0, search::BOUND_LOWER, 103);
    search::tt_store(t, key(0), 2, 0, search::BOUND_LOWER, 100); // refreshed: current again
    search::tt_store(t, key(9), 2, 0, search::BOUND_LOWER, 109);
    EXPECT_FALSE(search::tt_probe(t, key(1)).has_value());
    EXPECT_EQ(search::tt_slot_of(t, key(9)), 1);
}

TEST_F(BucketTest, StoreWithoutMoveKeepsTheStoredMove) {
    search::tt_store(t, key(0), 6, 40, search::BOUND_LOWER, 0x1234);
    search::tt_store(t, key(0), 8, -20, search::BOUND_UPPER, 0);
    auto e = search::tt_probe(t, key(0));
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->move, 0x1234);
    EXPECT_EQ(e->depth, 8);
    EXPECT_EQ(e->score, -20);
    EXPECT_EQ(e->bound, search::BOUND_UPPER);
}

TEST_F(BucketTest, ProbeNeedsAllSixtyFourKeyBits) {
    search::tt_store(t, key(0), 6, 40, search::BOUND_EXACT, 0x0155);
    EXPECT_FALSE(search::tt_probe(t, key(0) ^ (uint64_t(1) << 63)).has_value());
    EXPECT_FALSE(search::tt_probe(t, key(0) ^ (uint64_t(1) << 20)).has_value());
}

TEST_F(BucketTest, ScoresBeyondTheStoreLimitAreNotStored) {
    search::tt_store(t, key(0), 4, 32501, search::BOUND_LOWER, 7);
    search::tt_store(t, key(1), 4, -32501, search::BOUND_UPPER, 0);
    search::tt_store(t, key(2), 4, 32500, search::BOUND_LOWER, 7);
    EXPECT_FALSE(search::tt_probe(t, key(0)).has_value());
    EXPECT_FALSE(search::tt_probe(t, key(1)).has_value());
    EXPECT_TRUE(search::tt_probe(t, key(2)).has_value());
    // A mate distance pushed past the limit by the conversion (beyond 500 plies).
    search::tt_store(t, key(3), 4, search::score_to_tt(31990, 600), search::BOUND_LOWER, 7);
    EXPECT_FALSE(search::tt_probe(t, key(3)).has_value());
}

TEST_F(BucketTest, ClearEmptiesAndResetsTheGeneration) {
    search::tt_new_search(t);
    search::tt_store(t, key(0), 4, 1, search::BOUND_LOWER, 7);
    search::tt_clear(t);
    EXPECT_EQ(t.generation, 0);
    EXPECT_FALSE(search::tt_probe(t, key(0)).has_value());
    for (int i = 0; i < 300; i++) search::tt_new_search(t);
    EXPECT_EQ(t.generation, 300 & 255);
}

TEST(MateConversion, NodeRelativeAndBack) {
    struct Case {
        int score, ply, to_tt;
    };
    const Case cases[] = {
        {31999, 1, 32000},
        {-31999, 1, -32000},
        {31799, 7, 31806},
        {-31799, 7, -31806},
        {31800, 3, 31803},
        {-31800, 3, -31803},
        {150, 9, 150},
        {0, 40, 0},
        // The endgame tables' wins and losses carry their distance like mates;
        // scores at or below their band are left alone.
        {search::TABLE_WIN - 4, 3, search::TABLE_WIN - 1},
        {-search::TABLE_WIN + 4, 3, -search::TABLE_WIN + 1},
        {search::DECIDED_SCORE, 5, search::DECIDED_SCORE},
        {search::DECIDED_SCORE + 1, 5, search::DECIDED_SCORE + 6},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(search::score_to_tt(c.score, c.ply), c.to_tt) << c.score << " at " << c.ply;
        EXPECT_EQ(search::score_from_tt(c.to_tt, c.ply), c.score) << c.score << " at " << c.ply;
    }
}

} // namespace
