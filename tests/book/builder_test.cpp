// The builder with a tiny node budget: what one expansion enters, when the walk
// finds nothing, decided and finished positions, and cycles in the book tree.
#include "board/attacks.h"
#include "gen/movelist.h"
#include "search/tt.h"

#include "book_fixture.h"

using namespace book_test;

namespace {

constexpr int BUDGET = 1; // 600,000 nodes per search

class BuilderTest : public BookTest {
  protected:
    static void SetUpTestSuite() {
        init_engine();
        if (!search::tt.data) {
            ASSERT_TRUE(search::tt_alloc(search::tt, 16));
        }
    }
};

// Is there a legal move of p whose position has key k?
bool is_child(const board::Position& p, uint64_t k) {
    board::Move moves[256];
    int n = gen::gen_all(p, moves);
    for (int i = 0; i < n; ++i) {
        board::Position c;
        board::make_move(p, c, moves[i]);
        if (!board::in_check(c, board::side_to_move(p)) && c.key == k) return true;
    }
    return false;
}

// The occupied records other than the one of key k.
std::vector<book::BookEntry> others(const book::Book& b, uint64_t k) {
    std::vector<book::BookEntry> v;
    for (int i = 0; i < b.count; ++i) {
        const book::BookEntry& e = b.data[i];
        if (e.in_book && (e.key_lo != uint32_t(k) || e.key_hi != uint32_t(k >> 32))) v.push_back(e);
    }
    return v;
}

uint64_t key_of(const book::BookEntry& e) {
    return (uint64_t(e.key_hi) << 32) | e.key_lo;
}

} // namespace

TEST_F(BuilderTest, FirstLimitSearchesTheStartAndEntersItsReplies) {
    ScratchDir dir;
    const std::string path = dir.file("orlo.book");
    testing::internal::CaptureStderr();
    EXPECT_EQ(book::book_build(path.c_str(), BUDGET, 1), -1); // no book yet
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(exists(path));

    book::book_free(b);
    ASSERT_EQ(book::book_init(b), 0);
    ASSERT_EQ(book::book_write(b, path.c_str()), 0);
    book::book_free(b);

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(book::book_build(path.c_str(), BUDGET, 1), 0);
    const std::string progress = testing::internal::GetCapturedStderr();
    // One expansion, then a pass with the same limit that finds nothing.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "search: \n");
    EXPECT_NE(progress.find("limit 1"), std::string::npos) << progress;
    EXPECT_FALSE(exists(path + "_tmpX"));

    ASSERT_EQ(book::book_read(b, path.c_str()), 0);
    const board::Position start = after("");
    const book::BookEntry* s = book::book_find(b, start.key);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->searched, BUDGET);
    EXPECT_LE(s->score, 130); // the start position is open: candidates may follow
    EXPECT_GE(s->score, -130);
    const std::vector<book::BookEntry> children = others(b, start.key);
    EXPECT_GE(children.size(), 1u);
    EXPECT_LE(children.size(), 5u); // the best reply and up to four candidates
    for (const book::BookEntry& e : children) {
        EXPECT_TRUE(is_child(start, key_of(e)));
        EXPECT_EQ(e.searched, 0);
    }

    // Nothing is left below limit 1.
    board::Position p = start;
    testing::internal::CaptureStdout();
    EXPECT_EQ(book::book_expand(*worker, b, p, 1, BUDGET), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(BuilderTest, DecidedAndFinishedPositionsGetAtMostTheBestReply) {
    struct Case {
        const char* name;
        const char* fen;
        int children;
    } cases[] = {
        {"a queen up", "4k3/8/8/8/8/8/8/3QK3 w - -", 1},
        {"a queen down", "3qk3/8/8/8/8/8/8/4K3 w - -", 1},
        {"checkmated", "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 0 3", 0},
    };
    for (const Case& c : cases) {
        memset(b.data, 0, sizeof(book::BookEntry) * b.count);
        board::Position p;
        board::read_fen(p, c.fen);
        book::book_store(b, p.key, 0, 0, 1);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(book::book_expand(*worker, b, p, 1, BUDGET), 1) << c.name;
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "search: \n") << c.name;
        const book::BookEntry* e = book::book_find(b, p.key);
        ASSERT_NE(e, nullptr) << c.name;
        EXPECT_EQ(e->searched, BUDGET) << c.name;
        EXPECT_GT(e->score < 0 ? -e->score : e->score, 130) << c.name;
        const std::vector<book::BookEntry> children = others(b, p.key);
        ASSERT_EQ(int(children.size()), c.children) << c.name;
        for (const book::BookEntry& ch : children) EXPECT_TRUE(is_child(p, key_of(ch))) << c.name;
    }
}

TEST_F(BuilderTest, WalkDoesNotReenterAPositionOnItsOwnPath) {
    // g1f3 g8f6 f3g1 f6g8 leads back to the start position.  The walk goes that
    // way first (best scores) and must then turn to d2d4 from the real start,
    // not from its repetition four plies deeper.
    const Record records[] = {{"", 0, 60},
                              {"g1f3", -50, 60},
                              {"g1f3 g8f6", -50, 60},
                              {"g1f3 g8f6 f3g1", -50, 60},
                              {"d2d4", 0, 0}};
    for (const Record& r : records) book::book_store(b, key_after(r.line), r.score, r.searched, 1);
    board::Position start = after("");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(book::book_expand(*worker, b, start, 6, BUDGET), 1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "search: d2d4  \n");
    EXPECT_EQ(book::book_find(b, key_after("d2d4"))->searched, BUDGET);
}
