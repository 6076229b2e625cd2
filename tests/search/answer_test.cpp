// A search's answer is a legal move of its root, with a ponder move that is
// legal after it: the weakened draw among the root's lines, the lines of the
// first iteration, what the later places of several lines show, and the last
// check that mends an answer before the front end reads it.
#include "board/attacks.h"
#include "gen/movelist.h"
#include "gen/movetext.h"
#include "search/answer.h"
#include "search/noderules.h"
#include "search/root_loop.h"
#include "search/seam.h"
#include "search/strength.h"
#include "search_fixture.h"

namespace {

using namespace search_test;

const search::SearchKind both_searches[] = {search::SearchKind::classic,
                                            search::SearchKind::modern};

const char* name_of(search::SearchKind kind) {
    return kind == search::SearchKind::modern ? "modern" : "classic";
}

// The moves of the bestmove line of a search's output.
void answer_words(const std::string& out, std::string& best, std::string& ponder) {
    const std::vector<std::string> words = split(last_line(out), ' ');
    best = words.size() > 1 && words[0] == "bestmove" ? words[1] : "";
    ponder = words.size() > 3 && words[2] == "ponder" ? words[3] : "";
}

// Is text a legal move of p?  The position after it goes to next.
bool legal_text(const board::Position& p, const std::string& text, board::Position& next) {
    return gen::text_to_move(p, next, text.c_str()) && !board::in_check(next, p.ctm & 1);
}

class AnswerTest : public SearchTest {};

// White can take the queen, repeat the game's position (a draw before any
// search) or lose: the draw is the second of the first iteration's lines.
constexpr const char* DRAW_SECOND_FEN = "7k/8/8/8/8/2q5/r7/2R3NK w - - 0 1";
constexpr const char* DRAW_SECOND_MOVES = "g1f3 h8g8 f3g1 g8h8";

TEST_F(AnswerTest, TheFirstIterationsLinesHoldEveryMoveADrawnOneToo) {
    for (search::SearchKind kind : both_searches) {
        Game g;
        ASSERT_TRUE(set_up(g, DRAW_SECOND_FEN, DRAW_SECOND_MOVES));
        // Every line shown names its move.
        search::SearchLimits shown = to_depth(1);
        shown.search = kind;
        shown.multipv = 4;
        fresh_state();
        const std::vector<std::string> lines = info_lines(think_output(g.root(), shown));
        ASSERT_EQ(lines.size(), 4u) << name_of(kind);
        for (const std::string& l : lines) EXPECT_NE(info_field(l, "pv"), "") << l;

        // A weakened answer drawn from them, over draws that reach every line
        // (a spread this wide weighs them all alike), is a legal move, and its
        // ponder move one of the position after it.
        for (int k = 0; k < 20; k++) {
            search::SearchLimits weak = to_depth(1);
            weak.search = kind;
            weak.weak_lines = 4;
            weak.weak_spread = 1000000;
            weak.weak_draw = (k + 0.5) / 20;
            fresh_state();
            const std::string out = think_output(g.root(), weak);
            std::string best, ponder;
            answer_words(out, best, ponder);
            board::Position after, reply;
            EXPECT_EQ(out.find("failed its check"), std::string::npos) << out;
            ASSERT_TRUE(legal_text(g.root(), best, after)) << name_of(kind) << "\n" << out;
            if (!ponder.empty()) {
                EXPECT_TRUE(legal_text(after, ponder, reply)) << out;
            }
        }
    }
}

// How many lines a reporter heard.
int heard = 0;
void hear(void*, const search::SearchReport& r) {
    if (r.pv) heard++;
}

TEST_F(AnswerTest, TheLaterPlacesOfSeveralLinesShowNoLineOfTheirOwn) {
    // A weakened search with one line shown searches its later places like
    // an iteration of their own; their best moves are no new best move of the
    // iteration and must not be shown as its line (the answer of a search
    // stopped among them would be one).
    Game g;
    ASSERT_TRUE(set_up(g, "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/2N2N2/PPPP1PPP/R1BQK2R w KQkq -"));
    const search::Reporter reporter = {hear, nullptr};
    for (search::SearchKind kind : both_searches) {
        fresh_state();
        search::Worker& w = worker();
        board::Position& root = search::set_root(w, g.root());
        search::SearchLimits limits = to_depth(7);
        limits.search = kind;
        limits.weak_lines = 3;
        const search::SearchCalls& calls = search::search_calls(kind);
        search::begin_search(w, root, limits);
        calls.begin(w, limits);
        w.limits = &limits;
        w.reporter = &reporter;
        w.has_shown = false;
        board::Move pv[search::PV_LENGTH] = {0};
        int score = 0;
        for (int it = 1; it <= 7; it++) {
            heard = 0;
            score = calls.iteration(w, root, it, score, pv);
            if (it > 4) {
                EXPECT_GT(heard, 0) << name_of(kind) << ": the iteration showed no line";
            }
            board::copy_line(w.root_list[0].pv, pv);
            heard = 0;
            const int lines = search::root_lines(w, root, it, 3, *calls.root_moves);
            EXPECT_EQ(lines, 3);
            EXPECT_EQ(heard, 0) << name_of(kind) << ", iteration " << it;
        }
        w.limits = nullptr;
        w.reporter = nullptr;
    }
}

board::Move move_of(const board::Position& p, const char* text) {
    board::Position next;
    return gen::text_to_move(p, next, text) ? next.last : 0;
}

TEST(AnswerCheck, RefusesWhatNoRuleAllowsAndMendsIt) {
    test_support::init_engine();
    using search::AnswerFault;
    struct Case {
        const char* fen;
        const char* best;
        const char* ponder;
        AnswerFault fault;
    };
    // Moves as the generator codes them; "e2e5" and the like are codes of
    // squares no piece can move between.
    const Case cases[] = {
        {"", "e2e4", "e7e5", AnswerFault::none},
        {"", "e2e4", "", AnswerFault::none},
        {"", "", "", AnswerFault::best_illegal},           // no move while the root has some
        {"", "e2e5", "", AnswerFault::best_illegal},       // no piece moves so
        {"", "e7e5", "", AnswerFault::best_illegal},       // the other side's move
        {"", "e2e4", "e2e4", AnswerFault::ponder_illegal}, // not a move of the reply
        {"", "e2e4", "d2d4", AnswerFault::ponder_illegal}, // the mover's own move again
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "", "", AnswerFault::none}, // stalemate
        // En passant, and the recapture on its square.
        {"4k3/8/8/4N3/3Pp3/8/8/4K3 b - d3 0 1", "e4d3", "e5d3", AnswerFault::none},
        {"4k3/8/8/4N3/3Pp3/8/8/4K3 b - - 0 1", "e4d3", "", AnswerFault::best_illegal},
        // A pinned knight, castling out of check.
        {"4r1k1/8/8/8/8/8/4N3/4K3 w - - 0 1", "e2c3", "", AnswerFault::best_illegal},
        {"r3k2r/8/8/8/8/8/8/R3K1r1 w Qkq - 0 1", "e1c1", "", AnswerFault::best_illegal},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", "e8c8", AnswerFault::none},
    };
    for (const Case& c : cases) {
        board::Position root;
        board::read_fen(root, c.fen);
        // A text the generator does not read is coded from its squares.
        auto code = [](const board::Position& p, const char* t) -> board::Move {
            if (!*t) return 0;
            if (board::Move m = move_of(p, t)) return m;
            return board::make_code((t[1] - '1') * 8 + (t[0] - 'a'),
                                    (t[3] - '1') * 8 + (t[2] - 'a'));
        };
        const board::Move best = code(root, c.best);
        board::Position after = root;
        if (best) board::make_move(root, after, best);
        const board::Move ponder = code(after, c.ponder);
        EXPECT_EQ(search::answer_fault(root, best, ponder), c.fault)
            << c.fen << " " << c.best << " " << c.ponder;

        // Mended: the first legal fallback and no ponder move, or the move
        // without its ponder move.
        search::SearchResult r{};
        r.best = best;
        r.ponder = ponder;
        board::Move list[256];
        const int n = gen::gen_all(root, list);
        board::Move first_legal = 0;
        for (int i = n - 1; i >= 0; i--)
            if (search::is_legal_move(root, list[i])) first_legal = list[i];
        const board::Move fallbacks[2] = {board::make_code(0, 63), first_legal};
        search::mend_answer(root, search::answer_fault(root, best, ponder), r, fallbacks, 2);
        if (c.fault == AnswerFault::none) {
            EXPECT_EQ(r.best, best);
            EXPECT_EQ(r.ponder, ponder);
        } else {
            EXPECT_EQ(r.ponder, 0) << c.fen << " " << c.best;
            EXPECT_EQ(r.best, c.fault == AnswerFault::best_illegal ? fallbacks[1] : best)
                << c.fen << " " << c.best;
        }
    }
}

} // namespace

namespace {

using namespace search_test;

// A fault found at the last check stops a debug build; a release build
// answers the last completed line's move instead, and says so.
TEST_F(AnswerTest, AFaultStopsADebugBuildAndIsMendedInARelease) {
    Game g;
    ASSERT_TRUE(set_up(g, ""));
    search::Worker& w = worker();
    board::Position& root = search::set_root(w, g.root());
    search::SearchResult r{};
    r.best = board::make_code(12, 36); // e2e5
    r.pv[0] = move_of(root, "d2d4");
    const search::RootMoveOrder order =
        search::search_calls(search::SearchKind::classic).root_moves->order;
#ifdef ORLO_DEBUG_CHECKS
    EXPECT_DEATH(search::settle_answer(w, root, r, order), "answer fault");
#else
    search::settle_answer(w, root, r, order);
    EXPECT_EQ(r.fault, search::AnswerFault::best_illegal);
    EXPECT_EQ(r.best, r.pv[0]);
    EXPECT_EQ(r.ponder, 0);
    const std::string out = capture_stdout([&] { shell::print_answer(r, false); });
    EXPECT_EQ(out, "info string the search's answer failed its check (not a legal move): "
                   "answered with a legal move instead\nbestmove d2d4\n");
#endif
}

} // namespace
