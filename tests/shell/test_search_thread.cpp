// The search on its own thread: the UCI thread keeps serving while it runs,
// and what would change the search's state waits for its answer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <unistd.h>

#include "board/move.h"
#include "eval/evaluate.h"
#include "eval/params.h"
#include "gen/movetext.h"
#include "search/tt.h"
#include "shell/search_thread.h"
#include "shell/uci.h"
#include "support/capture.h"
#include "support/engine.h"

namespace {

// Sends UCI commands while a search runs on its own thread, and checks which are served at once,
// which are refused and which are held until the answer. Output is captured around a whole
// sequence that ends in join_search, so positions in the text show the order of events. Engine
// values that the search thread may change are read under command_lock while it runs. The fixture
// restores the weights and empties the caches and the table after each test, but leaves options
// such as Hash and Threads to the tests themselves.
void exec(const std::string& line) {
    std::string text = line;
    shell::uci_execute(text.data());
}

// Runs the commands, waits for the search they started to answer, and returns
// standard output.
std::string session(const std::vector<std::string>& before_stop) {
    return test_support::capture_stdout([&] {
        for (const std::string& l : before_stop) {
            exec(l);
            // Gives a search just started time to get going before the next command arrives.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Without this an infinite search would never answer, and the join below would not return.
        exec("stop");
        shell::join_search();
    });
}

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Takes the first answer's move alone: "bestmove e2e4 ponder e7e5" gives "e2e4". The 9 is the
// length of "bestmove ", and no answer gives an empty string.
std::string answer_of(const std::string& out) {
    size_t at = out.find("bestmove ");
    if (at == std::string::npos) return "";
    size_t end = out.find_first_of(" \n", at + 9);
    return out.substr(at + 9, end - at - 9);
}

std::string write_personality(const char* text) {
    // mkstemp replaces the six X characters in place and creates the file, so the array must be
    // writable and every call gets a file of its own. The caller removes it; an empty result means
    // the file could not be created or fully written.
    char path[] = "/tmp/orlo_thread_weightsXXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return "";
    ssize_t n = write(fd, text, strlen(text));
    close(fd);
    return n == ssize_t(strlen(text)) ? path : "";
}

class SearchThread : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        test_support::init_engine();
        if (!search::tt.data) search::tt_alloc(search::tt, 4);
    }
    void TearDown() override {
        // The order matters: the tables are built from the parameters, so the defaults come first,
        // and the caches and the hash table are emptied last because they may hold scores from the
        // old weights.
        eval::set_default_params();
        eval::build_eval_tables();
        eval::clear_caches(shell::engine_worker().caches);
        search::tt_clear(search::tt);
    }
};

TEST_F(SearchThread, UciCommandsAreServedWhileTheSearchRuns) {
    std::string out = session({"position startpos moves e2e4", "go infinite", "isready",
                               "position startpos moves d2d4", "go depth 1", "isready"});
    EXPECT_EQ(count(out, "readyok\n"), 2u) << out;
    EXPECT_EQ(count(out, "info string position ignored: a search is running\n"), 1u) << out;
    EXPECT_EQ(count(out, "info string go ignored: a search is running\n"), 1u) << out;
    EXPECT_EQ(count(out, "bestmove "), 1u) << out;
    // Both answers of isready came while the search ran, before its answer.
    EXPECT_LT(out.rfind("readyok"), out.find("bestmove")) << out;
    board::Position next;
    // The refused position command must have left the game after e2e4, so the answer has to be a
    // move for Black there.
    EXPECT_TRUE(gen::text_to_move(shell::game[shell::game_ply], next, answer_of(out).c_str()))
        << out;
    EXPECT_EQ(shell::searching, 0);

    // The answered search leaves the engine ready for the next one at once.
    out = test_support::capture_stdout([&] {
        exec("go depth 2");
        shell::join_search();
    });
    EXPECT_EQ(count(out, "bestmove "), 1u) << out;
}

TEST_F(SearchThread, OptionsSentUnderASearchWaitForItsAnswer) {
    const std::string path = write_personality("pval 900 1200\n");
    ASSERT_FALSE(path.empty());
    const int hash_before = shell::hash_size;
    // Kept to show that the weight stays the same while the search runs; the new value is expected
    // only after the join.
    const eval::PackedScore pawn_before = eval::params[eval::P_PVAL];
    std::string out;
    {
        out = test_support::capture_stdout([&] {
            exec("position startpos");
            exec("go infinite");
            exec("setoption name Hash value 2");
            exec("setoption name personalityFile value " + path);
            // Nothing has changed under the running search.  (Read under the
            // lock the search thread takes to apply the options.)
            {
                // The lock is released at the end of this block, before stop and the join. The
                // search thread needs it to apply the waiting options, so holding it across
                // join_search would leave both threads waiting for each other.
                std::lock_guard<std::mutex> hold(shell::command_lock);
                EXPECT_EQ(shell::hash_size, hash_before);
                EXPECT_EQ(eval::params[eval::P_PVAL], pawn_before);
            }
            exec("stop");
            shell::join_search();
        });
    }
    unlink(path.c_str());
    EXPECT_EQ(shell::hash_size, 2);
    EXPECT_EQ(eval::params[eval::P_PVAL], eval::pack(900, 1200));
    const size_t answer = out.find("bestmove ");
    ASSERT_NE(answer, std::string::npos) << out;
    // A missing message also fails here, since find then returns npos, which is greater than any
    // position.
    EXPECT_LT(out.find("info string Hash will be set once the search has answered\n"), answer)
        << out;
    EXPECT_LT(out.find("info string personalityFile will be set once the search has answered\n"),
              answer)
        << out;
    EXPECT_GT(out.find("info string Hash set to 2 MB\n"), answer) << out;
    EXPECT_GT(out.find("info string personality file " + path + " loaded\n"), answer) << out;
    // The fixture does not restore the table size, so the test sets it back itself.
    exec("setoption name Hash value 4");
}

TEST_F(SearchThread, NewWeightsEmptyTheCachesAndTheTable) {
    board::Position p{};
    // White has five pawns and Black four. With equal numbers a change of the pawn value could
    // cancel out, and the test would show nothing.
    board::read_fen(p, "4k3/pppp4/8/8/8/8/PPPPP3/4K3 w - -");
    p.psq = eval::compute_psq(p);
    p.phase = eval::compute_phase(p);
    eval::EvalCaches& caches = shell::engine_worker().caches;
    // Besides giving the old score, this call leaves entries in the engine's caches that would be
    // wrong under the new weights.
    const int before = eval::evaluate(p, caches);
    // Puts an entry in the hash table for the last check, which expects the new weights to have
    // removed it.
    search::tt_store(search::tt, p.key, 5, 77, search::BOUND_EXACT, 0);

    const std::string path = write_personality("pval 3000 3000\n");
    ASSERT_FALSE(path.empty());
    test_support::capture_stdout([&] { exec("setoption name personalityFile value " + path); });
    unlink(path.c_str());

    static eval::EvalCaches fresh;
    // Cleared caches cannot return an old score, so the evaluation with them is the reference for
    // the engine's own caches.
    eval::clear_caches(fresh);
    const int after = eval::evaluate(p, fresh);
    // If the score had not moved, the next check would pass even with stale caches.
    ASSERT_NE(after, before) << "the weights must change this position's score";
    EXPECT_EQ(eval::evaluate(p, caches), after);
    EXPECT_FALSE(search::tt_probe(search::tt, p.key).has_value());
}

// The final node count of a search the commands start.
uint64_t nodes_of(const std::vector<std::string>& commands) {
    std::string out = test_support::capture_stdout([&] {
        for (const std::string& c : commands) exec(c);
        shell::join_search();
    });
    // The last " nodes " in the output belongs to the final count. The 7 is its length, and stoull
    // stops at the first character after the digits. Output without a count gives 0.
    size_t at = out.rfind(" nodes ");
    return at == std::string::npos ? 0 : std::stoull(out.substr(at + 7));
}

TEST_F(SearchThread, NewGameMakesTheSameSearchRepeatable) {
    // The search is limited by depth, not time, so the speed of the machine does not change its
    // node count.
    const std::vector<std::string> search = {"ucinewgame", "position startpos moves e2e4 c7c5",
                                             "go depth 8"};
    uint64_t first = nodes_of(search);
    ASSERT_GT(first, 0u);
    // There is no ucinewgame here, so what this search leaves behind is still present when the
    // first one is repeated, and the repeat's own ucinewgame has to remove it.
    nodes_of({"position startpos moves d2d4", "go depth 7"}); // leaves a table and a history
    EXPECT_EQ(nodes_of(search), first);
}

TEST_F(SearchThread, ThreadsChangeBetweenSearchesOnly) {
    std::string out = test_support::capture_stdout([&] {
        exec("setoption name Threads value 3");
        EXPECT_EQ(shell::threads(), 3);
        exec("position startpos");
        exec("go infinite");
        exec("setoption name Threads value 2");
        {
            // The option would be applied by the search thread under this lock, so the count
            // cannot change during the read. The block ends before stop so that the thread can go
            // on.
            std::lock_guard<std::mutex> hold(shell::command_lock);
            EXPECT_EQ(shell::threads(), 3) << "the helpers of the running search stay";
        }
        exec("stop");
        shell::join_search();
    });
    EXPECT_EQ(shell::threads(), 2) << out;
    EXPECT_NE(out.find("info string Threads will be set once the search has answered\n"),
              std::string::npos)
        << out;
    // Four threads answer a legal move, and one thread again afterwards.
    for (const char* count : {"4", "1"}) {
        out = test_support::capture_stdout([&] {
            exec(std::string("setoption name Threads value ") + count);
            exec("position startpos moves g1f3");
            exec("go depth 6");
            shell::join_search();
        });
        board::Position next;
        // The answer is read against the position after g1f3, so it must be a move for Black.
        EXPECT_TRUE(gen::text_to_move(shell::game[shell::game_ply], next, answer_of(out).c_str()))
            << out;
    }
}

} // namespace
