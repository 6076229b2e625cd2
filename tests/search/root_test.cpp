// Root details: the passed-square set, the root extensions and the book
// builder's candidate root search.
#include <set>

#include "board/attacks.h"
#include "gen/movetext.h"
#include "search/classic/node.h"
#include "search/classic/root.h"
#include "search/noderules.h"
#include "search/root_loop.h"
#include "search/root_rules.h"
#include "search_fixture.h"

namespace {

using namespace search_test;

board::Bitboard squares(std::initializer_list<const char*> names) {
    board::Bitboard b = 0;
    for (const char* n : names) b |= board::bit((n[1] - '1') * 8 + (n[0] - 'a'));
    return b;
}

class RootTest : public SearchTest {};

TEST_F(RootTest, PassedSquaresLieInTheOpponentsHalfWithNoPawnAhead) {
    Game g;
    // White to move: Black pawns on d6 and h7 guard the files c-e and g-h below them.
    ASSERT_TRUE(set_up(g, "4k3/7p/3p4/8/8/8/4P3/4K3 w - - 0 1"));
    EXPECT_EQ(search::classic::passed_squares(g.root()),
              0xFFFFFFFF00000000ull & ~squares({"c5", "d5", "e5", "g5", "h5", "g6", "h6"}));
    // Black to move: a White pawn on e3 guards d4-f4; the squares behind it are free.
    ASSERT_TRUE(set_up(g, "4k3/8/8/8/8/4P3/8/4K3 b - - 0 1"));
    EXPECT_EQ(search::classic::passed_squares(g.root()),
              0x00000000FFFFFFFFull & ~squares({"d4", "e4", "f4"}));
}

TEST_F(RootTest, ExtensionsOfRootMoves) {
    struct Case {
        const char* fen;
        const char* move;
        int ext;
    };
    const Case cases[] = {
        // A checking push to the seventh rank is worth a ply, not more.
        {"5k2/8/4P3/8/8/8/8/4K3 w - - 0 1", "e6e7", 2},
        {"4k3/7p/8/8/P7/8/8/4K3 w - - 0 1", "a4a5", 1}, // passed square
        {"4k3/7p/8/8/8/8/P7/4K3 w - - 0 1", "a2a3", 0}, // own half
        {"4k3/p7/8/8/P7/8/8/4K3 w - - 0 1", "a4a5", 0}, // a pawn ahead on the file
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a8", 2},  // a piece's check
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a7", 0},
        {"4k3/8/8/8/8/4p3/8/K7 b - - 0 1", "e3e2", 2}, // Black's seventh rank
    };
    for (const Case& c : cases) {
        Game g;
        ASSERT_TRUE(set_up(g, c.fen)) << c.fen;
        board::Position& root = g.root();
        board::Position child;
        ASSERT_TRUE(gen::text_to_move(root, child, c.move)) << c.move;
        child.incheck = board::in_check(child, (board::side_to_move(root)) ^ 1);
        board::Move m = child.last;
        EXPECT_EQ(search::classic::root_extension(child, m, board::side_to_move(root),
                                                  search::classic::passed_squares(root)),
                  c.ext)
            << c.fen << " " << c.move;
    }
}

// Runs the candidate root search the way the builder iterates it.
std::vector<board::Move> candidates(board::Position& root, int iterations, int margin = 6) {
    search::begin_search(worker(), root, search::SearchLimits{});
    search::classic::begin(worker(), search::SearchLimits{});
    board::Move out[16];
    for (int i = 0; i < 16; i++) out[i] = -1;
    for (int it = 1; it <= iterations; it++)
        search::candidate_iteration(worker(), root, it, out, margin, search::classic::ROOT_MOVES);
    std::vector<board::Move> list;
    for (int i = 0; i < 9 && out[i] != 0; i++) list.push_back(out[i]);
    return list;
}

TEST_F(RootTest, CandidatesAreDistinctLegalRootMovesAndNeverPrinted) {
    Game g;
    ASSERT_TRUE(set_up(g, "", "e2e4 e7e5 g1f3 b8c6"));
    std::vector<board::Move> list;
    std::string out = capture_stdout([&] { list = candidates(g.root(), 6, 60); });
    EXPECT_EQ(out, "");
    EXPECT_LE(list.size(), 8u);
    EXPECT_FALSE(list.empty()) << "a 60-centipawn margin keeps several moves";
    std::set<board::Move> seen;
    for (board::Move m : list) {
        bool found = false;
        for (int i = 0; i < worker().root_count; i++) found |= worker().root_list[i].move == m;
        EXPECT_TRUE(found) << m;
        EXPECT_TRUE(seen.insert(m).second) << "duplicate " << m;
    }
}

TEST_F(RootTest, NoCandidatesWhenOnlyTheBestMoveIsClose) {
    // Taking the queen is far better than anything else.
    Game g;
    ASSERT_TRUE(set_up(g, "4k3/8/8/3q4/8/8/8/3RK3 w - - 0 1"));
    EXPECT_TRUE(candidates(g.root(), 4).empty());
}

} // namespace

namespace {

std::string shown_text;

void keep_line(void*, const search::SearchReport& r) {
    char text[search::PV_LENGTH * 6 + 1];
    board::pv_to_text(r.pv, text);
    shown_text = text;
}

// The moves of text as a zero-terminated line from g's root.
void line_of(const Game& g, const char* text, board::Move* out) {
    Game walk = g;
    ASSERT_TRUE(play(walk, text)) << text;
    for (int i = g.ply; i < walk.ply; i++) out[i - g.ply] = walk.rec[i + 1].last;
    out[walk.ply - g.ply] = 0;
}

} // namespace

// A line shown ends with the move after which the game is over: one that
// brings a position back for the third time, counting the game's own
// positions before the root, or one that reaches the fifty-move limit; a line
// without one is shown whole.
TEST_F(RootTest, ShownLinesEndWhereTheGameWouldEnd) {
    struct Case {
        const char* fen;   // "": the start position
        const char* moves; // the game before the root
        const char* pv;
        const char* shown;
    };
    const char* const rook_ending = "7k/8/8/8/8/8/p7/R5K1 w - - 97 80";
    const Case cases[] = {
        // Two returns within the line: the second ends it.
        {"", "", "g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8 e2e4",
         "g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8 "},
        // The game has been here once already: the first return ends it.
        {"", "g1f3 g8f6 f3g1 f6g8", "g1f3 g8f6 f3g1 f6g8 e2e4 e7e5", "g1f3 g8f6 f3g1 f6g8 "},
        // A pawn move in between: nothing repeats.
        {"", "g1f3 g8f6 f3g1 f6g8", "e2e4 g8f6 g1f3 f6g8 f3g1 e7e5",
         "e2e4 g8f6 g1f3 f6g8 f3g1 e7e5 "},
        // The hundredth ply without a capture or pawn move ends it.
        {rook_ending, "", "g1f1 h8g8 f1g1 g8h8 g1f1", "g1f1 h8g8 f1g1 "},
        {rook_ending, "g1f1", "h8g8 f1g1 g8h8 g1f1", "h8g8 f1g1 "},
        // A capture on the way starts the count again.
        {rook_ending, "", "a1a2 h8g8 g1f1 g8h8 f1g1", "a1a2 h8g8 g1f1 g8h8 f1g1 "},
        // Games from fast-clock matches whose shown line ran on: the third
        // occurrence comes two plies into the line, the others twelve and
        // eight plies before the root.
        {"r2qkbnr/pp1npppp/2pp4/5b2/P2P4/4PN2/1PP2PPP/RNBQKB1R w KQkq - 0 1",
         "f1d3 f5d3 d1d3 g8f6 e1g1 e7e5 e3e4 f8e7 a4a5 e8g8 b1c3 h7h6 h2h3 a7a6 c1e3 e5d4 "
         "d3d4 f8e8 f1d1 e7f8 d4d3 d8c7 b2b3 d7c5 e3c5 d6c5 d3c4 f8d6 d1d3 e8e6 d3e3 a8e8 "
         "e3e2 f6d7 e2e3 d7f6 e3e2 c7d8",
         "a1d1 d8c7 d1a1 e8e7 g1f1", "a1d1 d8c7 d1a1 "},
        {"rnb1kb1r/pp2pppp/1qp2n2/3p4/3P1B2/5N2/PPPNPPPP/R2QKB1R w KQkq - 0 1",
         "e2e3 b6b2 f1d3 e7e6 e1g1 f8e7 c2c4 e8g8 g1h1 b8d7 a2a4 b7b6 c4d5 c6d5 d1e2 c8b7 "
         "f1b1 b2c3 b1c1 c3b2 c1b1 b2c3 b1c1 c3b2 a1b1 b2a3",
         "b1a1 a3b2 c1b1 b2a3", "b1a1 a3b2 "},
    };
    search::Worker& w = worker();
    const search::Reporter keep = {keep_line, nullptr};
    for (const Case& c : cases) {
        Game g;
        ASSERT_TRUE(set_up(g, c.fen, c.moves)) << c.moves;
        search::set_root(w, g.root());
        board::Move pv[search::PV_LENGTH];
        line_of(g, c.pv, pv);
        w.reporter = &keep;
        w.start_time = 0;
        search::report_line(w, true, 1, 0, pv);
        w.reporter = nullptr;
        EXPECT_EQ(shown_text, c.shown) << c.fen << " | " << c.moves << " | " << c.pv;
        // The answer still comes from the whole line.
        EXPECT_EQ(w.shown[0], pv[0]);
    }
}

namespace {

using namespace search_test;

// How often p's position has stood on the board along its prev chain, p
// included (by key, back to the last capture or pawn move).
int times_seen(const board::Position& p) {
    int n = 1;
    const board::Position* r = p.prev;
    for (int back = 1; r && back <= p.halfmove; back++, r = r->prev)
        if (back % 2 == 0 && r->key == p.key) n++;
    return n;
}

// Every line the searches show stops at the move after which the game would
// be over: no move follows a third occurrence or the fifty-move limit.
TEST_F(RootTest, NeitherSearchShowsALineRunningPastTheGamesEnd) {
    struct Case {
        const char* fen;
        const char* moves;
    };
    const Case cases[] = {
        {"", "g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8"},
        {"7k/8/8/8/8/8/8/R5K1 w - - 93 80", ""},
        {"8/8/4k3/8/2R5/8/4K3/3r4 w - - 90 80", "c4c5 d1d2 e2e3 d2d1 e3e2"},
    };
    for (search::SearchKind kind : {search::SearchKind::classic, search::SearchKind::modern}) {
        for (const Case& c : cases) {
            Game g;
            ASSERT_TRUE(set_up(g, c.fen, c.moves));
            search::SearchLimits limits = to_depth(9);
            limits.search = kind;
            limits.multipv = 3;
            fresh_state();
            for (const std::string& l : info_lines(think_output(g.root(), limits))) {
                std::vector<std::string> words = split(info_field(l, "pv"), ' ');
                board::Position walk[search::PV_LENGTH];
                const board::Position* at = &g.root();
                for (size_t i = 0; i < words.size(); i++) {
                    ASSERT_TRUE(gen::text_to_move(*at, walk[i], words[i].c_str())) << l;
                    walk[i].prev = at;
                    at = &walk[i];
                    const bool over = times_seen(walk[i]) >= 3 || walk[i].halfmove >= 100;
                    EXPECT_FALSE(over && i + 1 < words.size()) << l;
                }
            }
        }
    }
}

} // namespace
