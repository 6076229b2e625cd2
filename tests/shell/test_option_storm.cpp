// Options and commands in random order (a fixed seed) around running
// searches, through the interpreter as the UCI thread runs it: the searches,
// the evaluations, limited strength, threads, the table and MultiPV changed
// before, during and between infinite, ponder and timed searches.  Every
// accepted go is answered by exactly one bestmove, a legal move of its
// position with a ponder move legal after it, and the answer never needed
// mending; under ThreadSanitizer no access races.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "board/attacks.h"
#include "board/move.h"
#include "gen/movelist.h"
#include "gen/movetext.h"
#include "search/tt.h"
#include "shell/options.h"
#include "shell/search_thread.h"
#include "shell/uci.h"
#include "support/capture.h"
#include "support/engine.h"

namespace {

// Plays random episodes against the UCI interpreter and checks the one answer each must give. An
// episode draws a position and a go command, surrounds the go with drawn option changes, ends the
// search if it would not end by itself, and joins it before reading the captured output. The
// engine's state is global and carries over from one episode to the next, which is part of the
// test; the fixture restores it only at the end. All draws come from one generator, so adding or
// reordering a draw changes every episode after it.
void exec(const std::string& line) {
    std::string text = line;
    shell::uci_execute(text.data());
}

// Searches again one character after each hit, so overlapping hits count too.
size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The words after "bestmove" on the answer's line.
std::vector<std::string> answer_words(const std::string& out) {
    // The first word is "bestmove" itself: "bestmove e2e4 ponder e7e5" gives four words, with the
    // move at index 1 and the ponder move at index 3. The result is empty when there was no
    // answer.
    std::vector<std::string> words;
    const size_t at = out.find("bestmove ");
    if (at == std::string::npos) return words;
    const size_t end = out.find('\n', at);
    std::string line = out.substr(at, end - at);
    for (size_t i = 0; i < line.size();) {
        size_t j = line.find(' ', i);
        if (j == std::string::npos) j = line.size();
        // Two spaces in a row give j equal to i, and no empty word is stored.
        if (j > i) words.push_back(line.substr(i, j - i));
        i = j + 1;
    }
    return words;
}

bool legal(const board::Position& p, const std::string& text, board::Position& next) {
    // The side to move in p is the one that has just moved in next, so its king is the one that
    // must not stand in check.
    return gen::text_to_move(p, next, text.c_str()) && !board::in_check(next, p.ctm & 1);
}

// Generated moves may leave the mover's own king in check, so each is played on a copy and tested;
// a count of generated moves alone would not detect mate or stalemate.
bool has_legal_move(const board::Position& p) {
    board::Move list[256];
    const int n = gen::gen_all(p, list);
    for (int i = 0; i < n; ++i) {
        board::Position c;
        board::make_move(p, c, list[i]);
        if (!board::in_check(c, p.ctm & 1)) return true;
    }
    return false;
}

// The episode loop draws its index with pick(5), so a row added here needs that number raised as
// well.
const char* const starts[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",
};

class OptionStorm : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        test_support::init_engine();
        // A table that an earlier suite in this process has allocated is kept.
        if (!search::tt.data) search::tt_alloc(search::tt, 4);
    }
    // What the storm changed goes back, for the tests after it in this process.
    void TearDown() override {
        test_support::capture_stdout([] {
            for (const char* line :
                 {"setoption name Search value classic", "setoption name Use NNUE value false",
                  "setoption name EvalFile value <built-in>",
                  "setoption name UCI_LimitStrength value false", "setoption name Threads value 1",
                  "setoption name MultiPV value 1", "setoption name Hash value 4", "ucinewgame"})
                exec(line);
        });
    }
};

TEST_F(OptionStorm, EveryGoIsAnsweredOnceWithALegalMove) {
    std::mt19937 rng(33);
    // Gives 0 to n - 1, so n must be at least 1. The unsigned remainder keeps the result from
    // being negative.
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    const bool slow = getenv("ORLO_SANITIZED") != nullptr;
    // A run with ORLO_SANITIZED set in the environment, whatever its value, plays fewer episodes.
    const int episodes = slow ? 14 : 60;
    const std::string net = std::string(ORLO_SOURCE_DIR) + "/nets/orlo-default.nnue";
    // The commands of the storm, each with a value drawn afresh.
    auto storm_command = [&]() -> std::string {
        // The draw is 0 to 10, and 10 falls to the default. A new case needs a larger number here,
        // or it takes the place of isready.
        switch (pick(11)) {
        case 0:
            return std::string("setoption name Search value ") + (pick(2) ? "modern" : "classic");
        case 1:
            return std::string("setoption name Use NNUE value ") + (pick(2) ? "true" : "false");
        case 2: {
            // The last path is meant not to exist, so a failed load is part of the storm too.
            const char* files[] = {"<built-in>", net.c_str(), "/no/such/network.nnue"};
            return std::string("setoption name EvalFile value ") + files[pick(3)];
        }
        case 3:
            return std::string("setoption name UCI_LimitStrength value ") +
                   (pick(2) ? "true" : "false");
        case 4:
            // The drawn values run from 1350 to 2600, both included.
            return "setoption name UCI_Elo value " + std::to_string(1350 + pick(1251));
        case 5:
            return "setoption name Threads value " + std::to_string(1 + pick(3));
        case 6: {
            const int sizes[] = {0, 1, 4, 16};
            return "setoption name Hash value " + std::to_string(sizes[pick(4)]);
        }
        case 7:
            return "setoption name MultiPV value " + std::to_string(1 + pick(4));
        case 8:
            return "setoption name Clear Hash";
        case 9:
            return "ucinewgame";
        default:
            return "isready";
        }
    };
    for (int e = 0; e < episodes; ++e) {
        // A position a few random legal moves from one of the starts.
        std::string position = std::string("position fen ") + starts[pick(5)];
        board::Position p;
        // The 13 skips "position fen ", so the local board starts from the same FEN text the
        // engine will be sent.
        board::read_fen(p, position.c_str() + 13);
        std::string moves;
        // Plays up to four moves. Each is added to the command text and played on p, so that the
        // next one is drawn from the moves legal at that point.
        for (int k = pick(5); k > 0; --k) {
            board::Move list[256];
            const int n = gen::gen_all(p, list);
            std::vector<board::Move> ok;
            for (int i = 0; i < n; ++i) {
                board::Position c;
                board::make_move(p, c, list[i]);
                if (!board::in_check(c, p.ctm & 1)) ok.push_back(list[i]);
            }
            // Mate or stalemate ends the line early. The position is still used, and the answer
            // check below allows for a root without moves.
            if (ok.empty()) break;
            const board::Move m = ok[size_t(pick(int(ok.size())))];
            char text[8];
            board::move_to_text(m, text);
            moves += std::string(" ") + text;
            board::Position c;
            board::make_move(p, c, m);
            p = c;
        }
        if (!moves.empty()) position += " moves" + moves;

        const int kind = pick(3); // infinite, ponder, move time
        const char* go = kind == 0   ? "go infinite"
                         : kind == 1 ? (pick(2) ? "go ponder movetime 40" : "go ponder")
                                     : (pick(2) ? "go movetime 15" : "go movetime 40");
        std::vector<std::string> sent;
        const std::string out = test_support::capture_stdout([&] {
            exec(position);
            // The comma runs the push first, so sent.back() is the command just drawn. The list is
            // kept to be printed when a check fails.
            for (int k = pick(4); k > 0; --k) sent.push_back(storm_command()), exec(sent.back());
            exec(go);
            for (int k = pick(5); k > 0; --k) {
                // Pauses of 0 to 7 ms let the commands land at different stages of the search, or
                // after a timed one has answered.
                std::this_thread::sleep_for(std::chrono::milliseconds(pick(8)));
                // A second go is refused while the first runs (an infinite
                // search surely does: it waits for stop).
                const int r = pick(8);
                sent.push_back(r == 0 && kind == 0 ? "go movetime 10"
                               : r == 1            ? "ponderhit"
                                                   : storm_command());
                exec(sent.back());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(pick(20)));
            // An infinite search needs stop, while a pondering one may end by stop or ponderhit. A
            // move time search is left to run out by itself.
            if (kind == 0 || (kind == 1 && pick(2)))
                exec("stop");
            else if (kind == 1)
                exec("ponderhit");
            // Joined inside the capture, so that the answer is in the text before it is examined.
            shell::join_search();
        });
        std::string what = "episode " + std::to_string(e) + ": " + position + " | " + go;
        for (const std::string& s : sent) what += " | " + s;
        what += "\n" + out;
        ASSERT_EQ(count(out, "bestmove "), 1u) << what;
        EXPECT_EQ(count(out, "failed its check"), 0u) << what;
        const std::vector<std::string> words = answer_words(out);
        ASSERT_GE(words.size(), 2u) << what;
        // The root comes from the engine's own game, and is read only after the join, when no
        // search is running.
        const board::Position& root = shell::game[shell::game_ply];
        if (!has_legal_move(root)) {
            EXPECT_EQ(words[1], "0000") << what; // mate or stalemate
            continue;
        }
        board::Position after, reply;
        ASSERT_TRUE(legal(root, words[1], after)) << what;
        // The ponder move is optional. When present it is checked on the board after the best
        // move, not on the root.
        if (words.size() >= 4) {
            EXPECT_EQ(words[2], "ponder") << what;
            EXPECT_TRUE(legal(after, words[3], reply)) << what;
        }
        EXPECT_EQ(shell::searching, 0) << what;
    }
}

} // namespace
