// The parallel search: helpers beside the main worker, one answer, every
// thread stopped before it, and nodes counted over all of them.
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "board/attacks.h"
#include "eval/nnue_network.h"
#include "gen/movelist.h"
#include "search/threads.h"
#include "search_fixture.h"

namespace {

using namespace search_test;

// Finds m in the generated list, then makes it on a copy and rejects it if the mover's own king is
// left in check, so being generated is not enough to count as legal. A move missing from the list
// is not legal either.
bool legal(const board::Position& p, board::Move m) {
    board::Move list[gen::MAX_LIST_ANY_BOARD];
    int n = gen::gen_all(p, list);
    for (int i = 0; i < n; i++) {
        if (list[i] != m) continue;
        board::Position c;
        board::make_move(p, c, m);
        // The side comes from p, the position before the move: in c the turn has passed to the
        // opponent.
        return !board::in_check(c, p.ctm & 1);
    }
    return false;
}

class ThreadsTest : public SearchTest {
  protected:
    // Each test gets a fixture of its own, so resizing the pool in one test does not reach the
    // next.
    search::HelperPool pool;
    void SetUp() override {
        SearchTest::SetUp();
        // Three helpers and the shared worker() make the four threads of the first test.
        search::resize_pool(pool, 3);
    }
};

TEST_F(ThreadsTest, FourThreadsAnswerLegalMovesWithTheLastLineFirst) {
    const char* fens[] = {"", "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
                          "8/8/8/4k3/8/8/4P3/4K3 w - - 0 1",
                          "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",
                          "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"};
    for (const char* fen : fens) {
        Game g;
        ASSERT_TRUE(set_up(g, fen));
        // The positions share one worker and one table, so both are cleared before each search.
        fresh_state();
        search::SearchResult r;
        std::string out = capture_stdout([&] {
            search::reset_signals(false);
            search::think_parallel(worker(), pool, g.root(), to_depth(8), &shell::uci_reporter, r);
            shell::print_answer(r, false);
        });
        // A best move of 0 means there is none, as in the last position, where Black is not in
        // check but has no move.
        if (r.best == 0) {
            EXPECT_EQ(last_line(out), "bestmove 0000") << fen; // stalemate
            continue;
        }
        EXPECT_TRUE(legal(g.root(), r.best)) << fen;
        // The answer is the first move of the last line shown.
        std::vector<std::string> lines = lines_of(out);
        // The last line is the bestmove answer and the one before it must be the final info line,
        // hence at least two.
        ASSERT_GE(lines.size(), 2u) << out;
        std::string pv = info_field(lines[lines.size() - 2], "pv");
        char best[8];
        board::move_to_text(r.best, best);
        EXPECT_EQ(pv.substr(0, pv.find(' ')), best) << fen << "\n" << out;
        EXPECT_GE(r.nodes, worker().nodes) << "the helpers' nodes count too";
    }
}

TEST_F(ThreadsTest, StopEndsEveryThreadAndNodeLimitsCountThemAll) {
    Game g;
    ASSERT_TRUE(set_up(g, "", "e2e4 e7e5 g1f3 b8c6 f1b5"));
    search::SearchResult r;
    // Reset before the thread starts: a reset after request_stop could wipe the stop, and a search
    // to depth 99 would run on.
    search::reset_signals(false);
    std::thread searcher(
        [&] { search::think_parallel(worker(), pool, g.root(), to_depth(99), nullptr, r); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    search::request_stop();
    // The join also has to come before r is read, since the search thread writes it by reference.
    searcher.join(); // returns only once every helper has stopped
    EXPECT_TRUE(legal(g.root(), r.best));

    fresh_state();
    search::SearchLimits l = to_depth(99);
    l.nodes = 300000;
    search::reset_signals(false);
    search::think_parallel(worker(), pool, g.root(), l, nullptr, r);
    EXPECT_GE(r.nodes, l.nodes);
    // With 300000 as the limit the total must stay below 600000. Four threads each counting to the
    // limit alone would come to about 1200000 and fail here.
    EXPECT_LT(r.nodes, 2 * l.nodes) << "the limit counts the helpers' nodes";
    EXPECT_TRUE(legal(g.root(), r.best));
}

// Workers with stop flags of their own (the self-play generator's threads)
// search side by side on the one table, each ended by its own node limit and
// answering to nothing else: the front end's signal stays untouched.
TEST_F(ThreadsTest, WorkersWithTheirOwnStopFlagsEndAtTheirOwnNodeLimits) {
    const char* fens[2] = {"r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
                           "8/5k2/8/2R5/5P2/6K1/1r6/8 w - - 0 1"};
    Game games[2];
    std::unique_ptr<search::Worker> workers[2];
    std::atomic<int> stops[2];
    search::SearchResult results[2];
    search::SearchLimits l = to_depth(99);
    l.nodes = 20000;
    for (int i = 0; i < 2; i++) {
        ASSERT_TRUE(set_up(games[i], fens[i]));
        workers[i] = search::make_worker();
        stops[i].store(0);
        // The flag is set to 0 and attached before either search starts, so no search begins on
        // the shared signal.
        workers[i]->stop = &stops[i];
    }
    search::reset_signals(false);
    // One search runs on this new thread and the other on the test's own. Each uses only its own
    // index of the arrays, and the results are read after the join.
    std::thread other([&] { search::think(*workers[1], games[1].root(), l, nullptr, results[1]); });
    search::think(*workers[0], games[0].root(), l, nullptr, results[0]);
    other.join();
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(stops[i].load(), 1) << fens[i];
        EXPECT_GE(results[i].nodes, l.nodes) << fens[i];
        // With a limit of 20000 the count must lie from 20000 to 20099, so a worker may overshoot
        // only by the few nodes between two checks.
        EXPECT_LT(results[i].nodes, l.nodes + 100) << fens[i] << ": searched on past the limit";
        EXPECT_GT(results[i].depth, 2) << fens[i];
        EXPECT_TRUE(legal(games[i].root(), results[i].best)) << fens[i];
    }
    EXPECT_FALSE(search::stop_requested());
}

TEST_F(ThreadsTest, PoolResizesBetweenSearches) {
    search::resize_pool(pool, 7);
    EXPECT_EQ(pool.workers.size(), 7u);
    // Kept only to compare addresses: shrinking from seven to one must leave the first worker in
    // place, not build a new one.
    search::Worker* kept = pool.workers[0].get();
    search::resize_pool(pool, 1);
    ASSERT_EQ(pool.workers.size(), 1u);
    EXPECT_EQ(pool.workers[0].get(), kept);
    // With no helpers the parallel entry point must still give a legal answer from the main worker
    // alone.
    search::resize_pool(pool, 0);
    Game g;
    ASSERT_TRUE(set_up(g, ""));
    search::SearchResult r;
    search::reset_signals(false);
    search::think_parallel(worker(), pool, g.root(), to_depth(3), nullptr, r);
    EXPECT_TRUE(legal(g.root(), r.best));
}

// The evaluation is a setting of each search, not of the process: searches on
// one worker and its helpers take the one their limits name, one after
// another, and the same limits give the same search again.
TEST_F(ThreadsTest, EverySearchEvaluatesAsItsLimitsSay) {
    std::unique_ptr<eval::Network> net(new eval::Network);
    char why[160];
    ASSERT_TRUE(eval::read_builtin_network(*net, why, sizeof why)) << why;
    eval::install_network(*net);
    Game g;
    ASSERT_TRUE(set_up(g, "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3"));
    auto search_with = [&](bool network) {
        search::SearchLimits limits = to_depth(4);
        limits.network = network;
        // Clears the table and the main worker's caches, so that scores left by the other
        // evaluation cannot leak into this search.
        fresh_state();
        search::SearchResult r;
        search::reset_signals(false);
        search::think_parallel(worker(), pool, g.root(), limits, nullptr, r);
        EXPECT_EQ(worker().caches.network, network);
        for (const auto& helper : pool.workers) EXPECT_EQ(helper->caches.network, network);
        return r.score;
    };
    // Scores are compared without helpers, because threads sharing a table can change the result
    // from run to run.
    search::resize_pool(pool, 0);
    const int weights = search_with(false), network = search_with(true);
    EXPECT_NE(weights, network) << "the two evaluations score the position alike";
    EXPECT_EQ(search_with(false), weights);
    EXPECT_EQ(search_with(true), network);
    // With helpers back, only the checks inside search_with matter and the scores are dropped. The
    // second call makes the same helpers switch evaluation.
    search::resize_pool(pool, 3);
    search_with(true);
    search_with(false);
}

} // namespace
