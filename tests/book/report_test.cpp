// The report of small hand-made books: counts, values, lines and their order.
#include "book_fixture.h"

using namespace book_test;

namespace {

// Builds small books from lines of moves and compares the printed report, the values and order of
// the book moves, and the choice among them with results worked out by hand. A stored score is for
// the side to move, so its sign flips at each ply on the way back to the root: 30 after e2e4 is
// Black's and shows as -30 for White. The report is made from a written file, so saving and
// loading are part of its path.
struct ReportCase {
    const char* name;
    std::vector<Record> records;
    const char* want;
};

std::string report_of(book::Book& b, const std::vector<Record>& records) {
    // Adds to whatever b already holds, so callers that want only these records must clear the
    // table first. Lines that reach the same position share one record.
    for (const Record& r : records) book::book_store(b, key_after(r.line), r.score, r.searched, 1);
    ScratchDir dir;
    const std::string path = dir.file("orlo.book");
    EXPECT_EQ(book::book_write(b, path.c_str()), 0);
    // Capture begins after the write, so the result holds only what the report prints.
    testing::internal::CaptureStdout();
    EXPECT_EQ(book::book_report(path.c_str()), 0);
    return testing::internal::GetCapturedStdout();
}

} // namespace

TEST_F(BookTest, ReportCountsValuesAndLines) {
    // A position's value comes from its searched replies, or from its own score if it has none.
    // After e2e4, Black's replies are worth 20 and 50, so c7c5 is chosen and White gets -50. An
    // unsearched d2d4 hides the searched d7d5 behind it, though both are counted. The five lines
    // of the cycle make four records, because the last returns to the start position's key.
    const ReportCase cases[] = {
        {"only the start position searched",
         {{"", 0, 60}},
         "   Total book size:        1\n"
         "Positions searched:        1\n\n"},
        {"one searched reply",
         {{"", 0, 60}, {"e2e4", 30, 60}},
         "   Total book size:        2\n"
         "Positions searched:        2\n\n"
         "  -30  e2e4 \n"},
        {"the reply best for Black decides",
         {{"", 0, 60}, {"e2e4", 10, 60}, {"e2e4 e7e5", -20, 60}, {"e2e4 c7c5", -50, 60}},
         "   Total book size:        4\n"
         "Positions searched:        4\n\n"
         "  -50  e2e4 c7c5 \n"},
        {"unsearched records count but are never walked into",
         {{"", 0, 60},
          {"e2e4", 30, 60},
          {"d2d4", 0, 0},
          {"d2d4 d7d5", 5, 60},
          {"e2e4 e7e5", 0, 0},
          {"e2e4 e7e5 g1f3", 99, 60}},
         "   Total book size:        6\n"
         "Positions searched:        4\n\n"
         "  -30  e2e4 \n"},
        {"best first, ties in generation order, lines run deep",
         {{"", 0, 60},
          {"e2e4", 10, 60},
          {"e2e4 e7e5", -20, 60},
          {"e2e4 e7e5 g1f3", 40, 60},
          {"d2d4", -15, 60},
          {"g1f3", -15, 60}},
         "   Total book size:        6\n"
         "Positions searched:        6\n\n"
         "   15  g1f3 \n"
         "   15  d2d4 \n"
         "  -40  e2e4 e7e5 g1f3 \n"},
        {"a cycle back to the start position ends the walk",
         {{"", 0, 60},
          {"g1f3", 3, 60},
          {"g1f3 g8f6", -4, 60},
          {"g1f3 g8f6 f3g1", 7, 60},
          {"g1f3 g8f6 f3g1 f6g8", 0, 60}}, // the start position again
         "   Total book size:        4\n"
         "Positions searched:        4\n\n"
         "   -7  g1f3 g8f6 f3g1 \n"},
    };
    for (const ReportCase& c : cases) {
        // The cases share one table. Zeroing the records empties it while its size and mask stay
        // valid.
        memset(b.data, 0, sizeof(book::BookEntry) * b.count);
        EXPECT_EQ(report_of(b, c.records), c.want) << c.name;
    }
}

TEST_F(BookTest, ValueOfAPositionWithoutSearchedMoves) {
    book::book_store(b, key_after("e2e4"), 0, 0, 1);
    board::Position start = after("");
    board::Move line[64];
    // A nonzero filler, so the 0 found afterwards must have been written by book_value as the end
    // of an empty line.
    line[0] = 12345;
    EXPECT_EQ(book::book_value(b, start, line), -32001);
    EXPECT_EQ(line[0], 0);
}

TEST_F(BookTest, PlayedMovesComeInTheReportsOrderAndVarietyKeepsToItsMargin) {
    for (const Record& r : std::vector<Record>{{"", 0, 60},
                                               {"e2e4", 10, 60},
                                               {"e2e4 e7e5", -20, 60},
                                               {"e2e4 e7e5 g1f3", 40, 60},
                                               {"d2d4", -15, 60},
                                               {"g1f3", -15, 60},
                                               {"c2c4", -10, 60}})
        book::book_store(b, key_after(r.line), r.score, r.searched, 1);
    // Static storage keeps the array of moves, each with its whole line, off the stack.
    static book::BookMove moves[book::MAX_BOOK_MOVES];
    const int n = book::book_moves(b, after(""), moves, book::MAX_BOOK_MOVES);
    std::string rows;
    char text[400];
    for (int i = 0; i < n; ++i) {
        board::pv_to_text(moves[i].line, text);
        // pv_to_text leaves a space after each move, hence the space before each line break in the
        // expected rows.
        rows += std::to_string(moves[i].value) + " " + text + "\n";
    }
    EXPECT_EQ(rows, "15 g1f3 \n15 d2d4 \n10 c2c4 \n-40 e2e4 e7e5 g1f3 \n");

    // With a margin, the expected index is random modulo the number of moves within variety of the
    // best. At 5 the values 15, 15 and 10 qualify, so random 3 gives 0; at 55 the move at -40
    // joins them and 3 gives 3. Variety 0 gives index 0 even though two moves tie.
    const struct {
        int variety;
        uint64_t random;
        int index;
    } cases[] = {
        {0, 0, 0},  {0, 1, 0},  {0, 12345, 0}, // no margin: the first of the best
        {4, 0, 0},  {4, 1, 1},  {4, 2, 0},     // the two moves at 15
        {5, 2, 2},  {5, 3, 0},                 // c2c4 is just within 5
        {54, 3, 0}, {55, 3, 3}, {1000, 7, 3},  // e2e4 is 55 behind
    };
    for (const auto& c : cases)
        EXPECT_EQ(book::book_pick(moves, n, c.variety, c.random), c.index)
            << c.variety << " " << c.random;
    // With no moves to choose from, the result is -1, which is no valid index.
    EXPECT_EQ(book::book_pick(moves, 0, 10, 0), -1);
    // None of the stored lines passes through a2a3, so no reply to it is in the book.
    EXPECT_EQ(book::book_moves(b, after("a2a3"), moves, book::MAX_BOOK_MOVES), 0);
}
