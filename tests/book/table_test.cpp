// Placement, lookup and stores of the book table, and entering lines.
#include <vector>

#include "book_fixture.h"

using namespace book_test;

namespace {

// Keys that all start their probe run at index 6 of an 8-record table.
constexpr uint64_t colliding[] = {0x1111111100000006ull, 0x2222222200000016ull,
                                  0x33333333000000F6ull, 0x4444444400000106ull};

int occupied(const book::Book& b) {
    int n = 0;
    for (int i = 0; i < b.count; ++i) n += b.data[i].in_book != 0;
    return n;
}

} // namespace

TEST_F(BookTest, CollidingKeysFollowEachOtherAndWrapAround) {
    book::book_free(b);
    ASSERT_EQ(book::book_alloc(b, 8), 0);
    for (int i = 0; i < 3; ++i) book::book_store(b, colliding[i], 10 * i, 0, 1);
    // Placed at 6, 7 and, wrapping, 0.
    const int slot[] = {6, 7, 0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(book::book_lookup(b, colliding[i]), &b.data[slot[i]]);
        EXPECT_EQ(b.data[slot[i]].key_lo, uint32_t(colliding[i]));
        EXPECT_EQ(b.data[slot[i]].key_hi, uint32_t(colliding[i] >> 32));
        EXPECT_EQ(b.data[slot[i]].score, 10 * i);
    }
    // A key not in the book ends at the first unoccupied record of its run.
    EXPECT_EQ(book::book_lookup(b, colliding[3]), &b.data[1]);
    EXPECT_EQ(book::book_find(b, colliding[3]), nullptr);
    // A new result for a key already there replaces its own record.
    book::book_store(b, colliding[1], 77, 60, 1);
    EXPECT_EQ(b.data[7].score, 77);
    EXPECT_EQ(occupied(b), 3);
}

TEST_F(BookTest, FullTableEndsTheLookupAndStoresNothing) {
    book::book_free(b);
    ASSERT_EQ(book::book_alloc(b, 4), 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(book::book_store(b, 0x100 + uint64_t(i), i, 0, 1), 1);
    std::vector<book::BookEntry> before(b.data, b.data + 4);
    EXPECT_EQ(book::book_lookup(b, 0x999), nullptr);
    EXPECT_EQ(book::book_find(b, 0x999), nullptr);
    EXPECT_EQ(book::book_store(b, 0x999, 5, 60, 1), 0);
    EXPECT_EQ(0, memcmp(before.data(), b.data, sizeof(book::BookEntry) * 4));
    // Keys that are there are still found and updated.
    EXPECT_EQ(book::book_store(b, 0x102, 42, 60, 1), 1);
    EXPECT_EQ(book::book_find(b, 0x102)->score, 42);
}

TEST_F(BookTest, StoreNeverLowersSearched) {
    const uint64_t k = key_after("e2e4");
    struct Step {
        int score, searched, stored;
        int want_score, want_searched;
    } steps[] = {
        {25, 60, 1, 25, 60},   // first result
        {0, 0, 0, 25, 60},     // entering the position as a child again
        {-3, 30, 0, 25, 60},   // a smaller effort
        {-10, 60, 1, -10, 60}, // a new result of the same effort
        {8, 90, 1, 8, 90},     // a larger effort
    };
    for (const Step& s : steps) {
        EXPECT_EQ(book::book_store(b, k, s.score, s.searched, 1), s.stored);
        const book::BookEntry* e = book::book_find(b, k);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->score, s.want_score);
        EXPECT_EQ(e->searched, s.want_searched);
        EXPECT_EQ(e->spare, 0);
    }
    EXPECT_EQ(occupied(b), 1);
}

TEST_F(BookTest, InitHoldsOnlyTheStartPosition) {
    book::book_free(b);
    ASSERT_EQ(book::book_init(b), 0);
    EXPECT_EQ(b.count, 1 << 20);
    EXPECT_EQ(b.mask, 0xfffff);
    EXPECT_EQ(occupied(b), 1);
    const book::BookEntry* e = book::book_find(b, key_after(""));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->searched, 0);
    EXPECT_EQ(&b.data[0xC639329148301B12ull & 0xfffff], e);
}

TEST_F(BookTest, AddLineEntersEveryPositionOfTheLine) {
    EXPECT_EQ(book::book_add_line(b, "e2e4 E7E5\tg1f3"), 3);
    for (const char* line : {"e2e4", "e2e4 e7e5", "e2e4 e7e5 g1f3"}) {
        const book::BookEntry* e = book::book_find(b, key_after(line));
        ASSERT_NE(e, nullptr) << line;
        EXPECT_EQ(e->searched, 0);
    }
    EXPECT_EQ(occupied(b), 3);
    // Entering a line never undoes a search of one of its positions.
    book::book_store(b, key_after("e2e4"), 30, 60, 1);
    EXPECT_EQ(book::book_add_line(b, "e2e4 c7c5"), 2);
    EXPECT_EQ(book::book_find(b, key_after("e2e4"))->searched, 60);
    EXPECT_EQ(occupied(b), 4);
}

TEST_F(BookTest, AddLineRefusesABadWordAndLeavesTheBookAlone) {
    book::book_add_line(b, "d2d4");
    std::vector<book::BookEntry> before(b.data, b.data + b.count);
    const char* bad[] = {
        "e2e4 e7e5 xyz",       // not a move at all
        "e2e4 e2e4",           // a move of the other side
        "e2e5",                // no piece can go there
        "e2e4 f7f6 d1h5 e8f7", // the king steps into the queen's diagonal
    };
    for (const char* line : bad) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(book::book_add_line(b, line), -1) << line;
        EXPECT_NE(testing::internal::GetCapturedStderr(), "") << line;
        EXPECT_EQ(0, memcmp(before.data(), b.data, sizeof(book::BookEntry) * b.count)) << line;
    }
}
