// Play from the engine's own book through the UCI commands: which go may be
// answered from it, the answer itself (the report's first move), BookVariety,
// and the reading of the file with every way it can fail.
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <string>
#include <sys/stat.h>

#include "book/book_fixture.h"
#include "core/text.h"
#include "search/wdl.h"
#include "shell/book_play.h"
#include "shell/input.h"
#include "shell/uci.h"
#include "shell/uci_run.h"
#include "support/capture.h"

using book_test::Record;
using book_test::ScratchDir;

namespace {

using shell_test::run;

// White's book moves at the start: g1f3 and d2d4 at 15 (equal), c2c4 at 10 and
// e2e4 at -40 (Black's e7e5 answers it, and g1f3 after that is worth 40 to Black).
const std::vector<Record> small_book = {
    {"", 0, 60},       {"e2e4", 10, 60},  {"e2e4 e7e5", -20, 60}, {"e2e4 e7e5 g1f3", 40, 60},
    {"d2d4", -15, 60}, {"g1f3", -15, 60}, {"c2c4", -10, 60},
};

void write_book(const std::string& path, const std::vector<Record>& records) {
    book::Book b{};
    ASSERT_EQ(book::book_alloc(b, 64), 0);
    for (const Record& r : records)
        book::book_store(b, book_test::key_after(r.line), r.score, r.searched, 1);
    ASSERT_EQ(book::book_write(b, path.c_str()), 0);
    book::book_free(b);
}

void write_bytes(const std::string& path, size_t n, unsigned char byte) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    for (size_t i = 0; i < n; ++i) fputc(byte, f);
    fclose(f);
}

// The first word after "bestmove " in out, or "".
std::string answer_of(const std::string& out) {
    std::smatch m;
    if (!std::regex_search(out, m, std::regex("bestmove (\\S+)"))) return "";
    return m[1];
}

class BookPlay : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { test_support::init_engine(); }
    void SetUp() override {
        shell::game_set_up = 0;
        shell::searching = 0;
        good = dir.file("small.book");
        write_book(good, small_book);
    }
    void TearDown() override {
        // Book play off and the book let go, for the tests that follow.
        shell::set_own_book(false);
        shell::set_book_file(shell::default_book_file);
        shell::set_book_variety(0);
        shell::refresh_book();
    }
    // Answers the game position from the book if it can; the output, or "" when
    // the position would be searched.
    std::string book_answer() {
        return test_support::capture_stdout(
            [] { shell::answer_from_book(shell::game[shell::game_ply], 0.0); });
    }
    ScratchDir dir;
    std::string good;
};

TEST_F(BookPlay, OnlyAGameClockOrMoveTimeIsAnsweredFromTheBook) {
    const struct {
        const char* line;
        bool allowed;
    } cases[] = {
        {"go wtime 60000 btime 60000", true},
        {"go btime 500 winc 0 binc 0 movestogo 5", true},
        {"go wtime 0 btime 0", true},
        {"go movetime 1000", true},
        {"go", false},
        {"go movetime 0", false},
        {"go infinite", false},
        {"go ponder wtime 60000 btime 60000", false},
        {"go depth 8", false},
        {"go wtime 60000 btime 60000 depth 8", false},
        {"go nodes 100000 movetime 1000", false},
        {"go mate 3 wtime 60000 btime 60000", false},
        {"go movetime 1000 infinite", false},
        {"go wtime 60000 btime 60000 searchmoves e2e4", false},
    };
    for (const auto& c : cases) {
        std::string text = c.line;
        char* words[32];
        int n = core::split_words(text.data(), words, 32);
        shell::GoLimits g;
        int ponder = shell::parse_go(words, n, g);
        EXPECT_EQ(shell::book_play_allowed(g, ponder != 0), c.allowed) << c.line;
    }
}

TEST_F(BookPlay, BookPositionsAreAnsweredAtOnceWithTheReportsFirstMove) {
    run("setoption name BookFile value " + good + "\nsetoption name OwnBook value true\n");
    const struct {
        const char* moves;
        const char* answer; // the info lines and bestmove; "" when searched
    } cases[] = {
        {"", "info depth 1 score cp 15 time \\d+ nodes 0 pv g1f3\n"
             "info string book move g1f3 score cp 15 book line g1f3\n"
             "bestmove g1f3\n"},
        {"e2e4", "info depth 1 score cp 40 time \\d+ nodes 0 pv e7e5\n"
                 "info string book move e7e5 score cp 40 book line e7e5 g1f3\n"
                 "bestmove e7e5 ponder g1f3\n"},
        {"e2e4 e7e5", "info depth 1 score cp -40 time \\d+ nodes 0 pv g1f3\n"
                      "info string book move g1f3 score cp -40 book line g1f3\n"
                      "bestmove g1f3\n"},
        {"e2e4 e7e5 g1f3", ""}, // in the book, but with no searched move
        {"d2d4", ""},           // searched itself, no searched reply
        {"a2a3", ""},           // outside the book
    };
    for (const auto& c : cases) {
        if (c.answer[0] == '\0') {
            // Outside the book the go starts a search, stopped at once here.
            std::string out = run(std::string("position startpos moves ") + c.moves +
                                  "\ngo wtime 60000 btime 60000\nstop\n");
            EXPECT_EQ(out.find("book"), std::string::npos) << c.moves << "\n" << out;
            EXPECT_NE(out.find("bestmove"), std::string::npos) << c.moves << "\n" << out;
            continue;
        }
        std::string out = run(std::string("position startpos moves ") + c.moves +
                              "\ngo wtime 60000 btime 60000\n");
        // The first read of the book comes before the first answer.
        std::string rest = std::regex_replace(
            out, std::regex("info string book .* loaded: 7 positions, 7 searched\n"), "");
        EXPECT_TRUE(std::regex_match(
            rest, std::regex("info string fen = [^\n]*\n" + std::string(c.answer))))
            << c.moves << "\n"
            << out;
    }

    // With UCI_ShowWDL on, the answer's line carries the figures of the book's
    // value at the root's material, right after the score, by the model of
    // the evaluation the engine is set to play with (no search scored it).
    for (bool network : {true, false}) {
        const search::Wdl w = search::wdl_of_report(15, 78, false, network);
        std::string shown =
            run(std::string("setoption name Use NNUE value ") + (network ? "true" : "false") +
                "\nsetoption name UCI_ShowWDL value true\nposition startpos\n"
                "go wtime 60000 btime 60000\nsetoption name UCI_ShowWDL value "
                "false\n");
        std::string figures =
            std::to_string(w.win) + " " + std::to_string(w.draw) + " " + std::to_string(w.loss);
        EXPECT_TRUE(std::regex_search(shown, std::regex("\ninfo depth 1 score cp 15 wdl " +
                                                        figures + " time \\d+ nodes 0 pv g1f3\n")))
            << network << "\n"
            << shown;
    }
    run("setoption name Use NNUE value true\n");

    // The same move the report puts first.
    book::Book b{};
    ASSERT_EQ(book::book_read(b, good.c_str()), 0);
    std::string report =
        test_support::capture_stdout([&] { book::book_lines(b, book_test::after("")); });
    book::book_free(b);
    EXPECT_EQ(report.substr(0, 12), "   15  g1f3 ") << report;

    // The book holds standard games: under Chess960 even its start position is
    // searched.
    std::string out = run("setoption name UCI_Chess960 value true\nposition startpos\n"
                          "go wtime 60000 btime 60000\nstop\nsetoption name UCI_Chess960 "
                          "value false\n");
    EXPECT_EQ(out.find("book move"), std::string::npos) << out;
    EXPECT_NE(out.find("bestmove"), std::string::npos) << out;
}

TEST_F(BookPlay, VarietyPlaysOnlyMovesWithinItsMargin) {
    run("setoption name BookFile value " + good + "\nsetoption name OwnBook value true\n");
    const struct {
        int variety;
        std::set<std::string> played; // over many answers at the start
    } cases[] = {
        {0, {"g1f3"}},
        {4, {"g1f3", "d2d4"}},
        {5, {"g1f3", "d2d4", "c2c4"}},
        {55, {"g1f3", "d2d4", "c2c4", "e2e4"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run("setoption name BookVariety value " + std::to_string(c.variety) + "\n"),
                  "info string BookVariety " + std::to_string(c.variety) + " cp\n");
        run("position startpos\n");
        std::set<std::string> played;
        for (int i = 0; i < 60; ++i) played.insert(answer_of(run("go movetime 1000\n")));
        EXPECT_EQ(played, c.played) << c.variety;
    }
    EXPECT_EQ(run("setoption name BookVariety value -3\n"), "info string BookVariety 0 cp\n");
    EXPECT_EQ(run("setoption name BookVariety value 5000\n"), "info string BookVariety 1000 cp\n");
}

TEST_F(BookPlay, UnusableBookFilesAreReportedAndBookPlayWaitsForAGoodOne) {
    const std::string no_searched = dir.file("unsearched.book");
    write_book(no_searched, {{"", 0, 0}, {"e2e4", 0, 0}});
    const struct {
        const char* name;
        std::string path;
        size_t bytes; // written with byte when path is not one made above
        unsigned char byte;
        const char* says;
    } cases[] = {
        {"missing", dir.file("none.book"), 0, 0, "cannot open"},
        {"empty", dir.file("empty.book"), 0, 0, "holds no record"},
        {"a cut record", dir.file("cut.book"), 24, 0, "not a whole number of 16-byte records"},
        {"three records", dir.file("three.book"), 48, 0, "not a power of two"},
        {"not a book", dir.file("text.book"), 64, 'x', "malformed"},
        {"no searched position", no_searched, 0, 0, "no searched position"},
        {"a directory", dir.path, 0, 0, "not a regular file"},
        {"a FIFO, which would wait for a writer", dir.file("fifo.book"), 0, 0,
         "not a regular file"},
    };
    ASSERT_EQ(mkfifo(dir.file("fifo.book").c_str(), 0600), 0);
    run("setoption name OwnBook value true\n");
    for (const auto& c : cases) {
        if (!book_test::exists(c.path) && c.path.find("/none.book") == std::string::npos)
            write_bytes(c.path, c.bytes, c.byte);
        // Read at the next isready; the engine carries on, OwnBook stays on.
        std::string out =
            run("setoption name BookFile value " + c.path + "\nisready\nposition startpos\n");
        EXPECT_NE(out.find("info string book"), std::string::npos) << c.name;
        EXPECT_NE(out.find(c.says), std::string::npos) << c.name << "\n" << out;
        EXPECT_NE(out.find("not loaded"), std::string::npos) << c.name << "\n" << out;
        EXPECT_NE(out.find("readyok\n"), std::string::npos) << c.name;
        EXPECT_TRUE(shell::own_book()) << c.name;
        EXPECT_EQ(book_answer(), "") << c.name;
    }

    // A later good book turns book play back on.
    EXPECT_EQ(run("setoption name BookFile value " + good + "\nisready\n"),
              "info string BookFile " + good + "\ninfo string book " + good +
                  " loaded: 7 positions, 7 searched\nreadyok\n");
    EXPECT_EQ(answer_of(book_answer()), "g1f3");
}

TEST_F(BookPlay, TheBookIsReadOnceAfterTheOptionsChange) {
    run("setoption name BookFile value " + good + "\nsetoption name OwnBook value true\n");
    EXPECT_NE(run("isready\n").find("loaded"), std::string::npos);
    // Read once: a book gone from the disk plays on from memory, unread.
    ASSERT_EQ(unlink(good.c_str()), 0);
    EXPECT_EQ(run("isready\nposition startpos\n"),
              "readyok\ninfo string fen = rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - -\n");
    EXPECT_EQ(answer_of(run("go wtime 1000 btime 1000\n")), "g1f3");

    // OwnBook off lets the book go at once; on again, the file is read again.
    EXPECT_EQ(run("setoption name OwnBook value false\nisready\n"),
              "info string OwnBook off\nreadyok\n");
    EXPECT_EQ(book_answer(), "");
    write_book(good, small_book);
    EXPECT_NE(run("setoption name OwnBook value true\nisready\n").find("loaded"),
              std::string::npos);
    EXPECT_EQ(answer_of(book_answer()), "g1f3");
}

} // namespace
