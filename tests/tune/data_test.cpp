// The data reader: the line forms it accepts, the reasons it gives for the
// lines it does not, and how a file's bad lines are reported and counted.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/engine.h"
#include "tune/data.h"

namespace {

// Feeds single lines to tune::read_sample from tables of cases, then runs tune::read_samples over
// a small file held in memory. read_sample answers with a pointer: null for a usable line, an
// empty string for a line to pass over, and a reason for a fault. The last test shows what becomes
// of those answers in a file: a sample with its text, nothing but a line counted, or a numbered
// report. The fixture starts the engine once, before the first test.
class DataTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { test_support::init_engine(); }
};

TEST_F(DataTest, ReadsEveryResultForm) {
    struct Case {
        const char* line;
        float result;
        int black_to_move;
        int halfmove;
    };
    // The move counters are optional: "17 60" gives a halfmove of 17, while a FEN of four fields
    // gives 0. In the id case the 9 and the space sit inside quotes, and c9 is still found between
    // two other operations. The last case ends without a semicolon.
    const Case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1 [1.0]", 1.0f, 1, 0},
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1 [0.5]", 0.5f, 1, 0},
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1 [0.0]", 0.0f, 1, 0},
        {"8/8/4k3/8/8/4K3/4P3/8 w - - 17 60 [1]", 1.0f, 0, 17},
        {"8/8/4k3/8/8/4K3/4P3/8 w - - [1/2]", 0.5f, 0, 0},
        {"  8/8/4k3/8/8/4K3/4P3/8 w - -\t[0]  \r", 0.0f, 0, 0},
        {"8/8/4k3/8/8/4K3/4P3/8 w - - c9 \"1-0\";", 1.0f, 0, 0},
        {"8/8/4k3/8/8/4K3/4P3/8 b - - c9 \"0-1\";", 0.0f, 1, 0},
        {"8/8/4k3/8/8/4K3/4P3/8 w - - id \"x 9\"; c9 \"1/2-1/2\"; c0 \"y\";", 0.5f, 0, 0},
        {"8/8/4k3/8/8/4K3/4P3/8 w - - 3 40 c9 \"1-0\"", 1.0f, 0, 3},
    };
    for (const Case& c : cases) {
        tune::Sample s{};
        // No line form yields -1, so a reader that returned null without storing a result would
        // fail the comparison below.
        s.result = -1;
        const char* why = tune::read_sample(c.line, s);
        EXPECT_EQ(why, nullptr) << c.line << ": " << (why ? why : "");
        // Exact comparison works because 0, 0.5 and 1 have exact float values.
        EXPECT_EQ(s.result, c.result) << c.line;
        EXPECT_EQ(s.pos.ctm & 1, c.black_to_move) << c.line;
        EXPECT_EQ(s.pos.halfmove, c.halfmove) << c.line;
    }
}

TEST_F(DataTest, GivesTheReasonForALineItCannotUse) {
    struct Case {
        const char* line;
        const char* reason; // a part of the reason
    };
    // Seven ranks, a rank of 9 and the letter X share one reason. In the last case the rook on e1
    // faces the king on e6 along an open file with White to move.
    const Case cases[] = {
        {"8/8/4k3/8/8/4K3/4P3/8 w - -", "no result"},
        {"8/8/4k3/8/8/4K3/4P3/8 w - - [2.0]", "is not [1.0]"},
        {"8/8/4k3/8/8/4K3/4P3/8 w - - [1.0", "no ']'"},
        {"8/8/4k3/8/8/4K3/4P3/8 w - - [1.0] extra", "after the result"},
        {"8/8/4k3/8/8/4K3/4P3/8 w - - c9 \"*\";", "c9 result is not"},
        {"8/8/4k3/8/8/4K3/4P3/8 w - - c9 1-0;", "no quoted result"},
        {"8/8/4k3/8/8/4K3/4P3/8 w - - c9 \"1-0;", "no closing quote"},
        {"8/8/4k3/8/8/4K3/4P3/8 w [0.5]", "fewer than four"},
        {"8/8/4k3/8/8/4K3/4P3/8 w - - bm e4; [0.5]", "between the FEN and the result"},
        {"8/8/4k3/8/8/4K3/4P3 w - - [0.5]", "eight ranks"},
        {"8/8/4k3/9/8/4K3/4P3/8 w - - [0.5]", "eight ranks"},
        {"8/8/4k3/8/8/4K3/4X3/8 w - - [0.5]", "eight ranks"},
        {"8/8/4k3/8/8/4K3/4P3/8 x - - [0.5]", "neither w nor b"},
        {"8/8/4k3/8/8/4K3/4P3/8 w KX - [0.5]", "castling"},
        {"8/8/4k3/8/8/4K3/4P3/8 w - e4 [0.5]", "en-passant"},
        {"8/8/8/8/8/4K3/4P3/8 w - - [0.5]", "exactly one king"},
        {"8/8/4kk2/8/8/4K3/4P3/8 w - - [0.5]", "exactly one king"},
        {"4P3/8/4k3/8/8/4K3/8/8 w - - [0.5]", "first or last rank"},
        {"8/8/4k3/8/8/3K4/8/4R3 w - - [0.5]", "not to move is in check"},
    };
    for (const Case& c : cases) {
        tune::Sample s{};
        const char* why = tune::read_sample(c.line, s);
        // Stops the test on null, which strstr must not be given.
        ASSERT_NE(why, nullptr) << c.line;
        EXPECT_NE(strstr(why, c.reason), nullptr) << c.line << " gave: " << why;
    }
}

TEST_F(DataTest, BlankAndCommentLinesAreNeitherSamplesNorFaults) {
    // The third line holds a valid result, so the # has to decide before any result is looked for.
    for (const char* line : {"", "   \t", "# a comment [1.0]", "  # indented"}) {
        tune::Sample s{};
        const char* why = tune::read_sample(line, s);
        ASSERT_NE(why, nullptr) << '"' << line << '"';
        EXPECT_STREQ(why, "") << '"' << line << '"';
    }
}

TEST_F(DataTest, AFileReportsEachBadLineByNumberAndReadsOn) {
    const std::string text = "8/8/4k3/8/8/4K3/4P3/8 w - - [1.0]\n"
                             "# comment\n"
                             "8/8/4k3/8/8/4K3/4P3/8 w - - [3]\n"
                             "\n"
                             "8/8/4k3/8/8/4K3/4P3/8 b - - c9 \"0-1\";\r\n"
                             "garbage\n"
                             "8/8/4k3/8/8/4K3/4P3/8 w - - [0.5]"; // no final line end
    // The size leaves out the string's terminating zero, so the input ends right after the last
    // bracket. The stream reads from text itself, which must outlive it.
    FILE* in = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    char* report = nullptr;
    size_t report_size = 0;
    FILE* err = open_memstream(&report, &report_size);
    std::vector<tune::Sample> samples;
    std::vector<std::string> texts;
    tune::DataSummary sum = tune::read_samples(in, "set.txt", samples, err, &texts);
    fclose(in);
    // Closing the stream brings report up to date, so this comes before the copy; the buffer is
    // then the caller's to free.
    fclose(err);
    const std::string reported(report);
    free(report);

    EXPECT_EQ(sum.lines, 7);
    EXPECT_EQ(sum.samples, 3);
    EXPECT_EQ(sum.malformed, 2);
    ASSERT_EQ(samples.size(), 3u);
    EXPECT_EQ(samples[1].result, 0.0f);
    EXPECT_EQ(samples[2].result, 0.5f);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[1], "8/8/4k3/8/8/4K3/4P3/8 b - - c9 \"0-1\";") << "line ends are cut";
    // Comparing the whole report also proves that the comment and the blank line wrote nothing,
    // though both advance the line number.
    EXPECT_EQ(reported, "set.txt:3: the result is not [1.0], [0.5] or [0.0]\n"
                        "set.txt:6: no result (a bracketed [1.0], [0.5], [0.0] or an EPD c9 "
                        "operation)\n");
}

} // namespace
