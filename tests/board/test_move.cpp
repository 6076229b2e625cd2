// Move text, make move and its incremental fields, and the move-line text.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "board/attacks.h"
#include "board/keys.h"
#include "board/list_perft.h"
#include "board/move.h"
#include "board/position.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/text.h"
#include "eval/params.h"
#include "gen/movelist.h"
#include "gen/movetext.h"

using namespace board;
using gen::text_to_move;

namespace {

// Reads a FEN and then seeds the evaluation, in that order because the seeding works on the men
// already placed. Going through here lets sound() compare psq and phase on every record later made
// from this one. An empty text gives the start position.
Position from_fen(const char* fen) {
    Position p{};
    read_fen(p, fen);
    list_perft::seed_eval(p);
    return p;
}

// The incremental fields of a record against their from-scratch values.
::testing::AssertionResult sound(const Position& p) {
    // Index 0 of pieces[s] holds all the men of side s, so it must equal the union of the type
    // sets from PAWN to KING. A capture that clears the type set but forgets index 0 fails here.
    Bitboard all[2] = {0, 0};
    for (int s = 0; s < 2; ++s)
        for (int t = PAWN; t <= KING; ++t) all[s] |= p.pieces[s][t];
    if (all[0] != p.pieces[0][0] || all[1] != p.pieces[1][0])
        return ::testing::AssertionFailure() << "union sets";
    // These fields are carried along by make_move, so each is recomputed from the men and
    // compared. The first mismatch returns with its name, which tells which update to look at.
    if (p.key != full_key(p)) return ::testing::AssertionFailure() << "key";
    if (p.pkey != pawn_key(p)) return ::testing::AssertionFailure() << "pkey";
    if (p.psq != eval::compute_psq(p)) return ::testing::AssertionFailure() << "psq";
    if (p.phase != eval::compute_phase(p)) return ::testing::AssertionFailure() << "phase";
    if (!list_perft::squares_match(p)) return ::testing::AssertionFailure() << "squares";
    return ::testing::AssertionSuccess();
}

// Eight bytes are enough, since the longest text is a promotion such as e7e8q, five characters and
// the terminator. The return copies the buffer into a string before it goes out of scope.
std::string text_of(Move m) {
    char t[8];
    move_to_text(m, t);
    return t;
}

// Plays a line of move texts from p into g[1], g[2], ...; returns how many matched.
int play(Position* g, const char* const* texts, int n) {
    // g needs room for n + 1 records, and they must stay where they are, because each made record
    // points back to its parent through prev. On a text that matches no move the index of that
    // text is returned, so a full line returns n.
    for (int i = 0; i < n; ++i)
        if (!text_to_move(g[i], g[i + 1], texts[i])) return i;
    return n;
}

// Runs f with the log going to a temporary file and returns what was written.
template <typename F> std::string with_log(F f) {
    FILE* log = tmpfile();
    core::log_file = log;
    f();
    // The log is detached before the file is read and closed, so that nothing logged later goes to
    // a closed stream.
    core::log_file = nullptr;
    // A stream that was written must be repositioned before it is read; this also flushes what is
    // pending and goes back to the start.
    rewind(log);
    char text[2048] = "";
    // One byte is kept for the terminator, so a log longer than 2047 bytes is cut there.
    size_t n = fread(text, 1, sizeof text - 1, log);
    text[n] = '\0';
    fclose(log);
    return text;
}

} // namespace

TEST(MoveText, CoordinateNotation) {
    EXPECT_EQ(text_of(0), "null");
    // Squares count from a1 = 0 along the ranks, rank * 8 + file with both from zero: e2 is 1 * 8
    // + 4 = 12 and e4 is 3 * 8 + 4 = 28.
    EXPECT_EQ(text_of(make_code(12, 28, MT_DOUBLE)), "e2e4");
    EXPECT_EQ(text_of(make_code(4, 6, MT_CASTLE)), "e1g1");
    EXPECT_EQ(text_of(make_code(0, 63)), "a1h8");
    EXPECT_EQ(text_of(make_code(52, 60, MT_PROMO_Q)), "e7e8q");
    EXPECT_EQ(text_of(make_code(52, 60, MT_PROMO_N)), "e7e8n");
    EXPECT_EQ(text_of(make_code(52, 60, MT_PROMO_R)), "e7e8r");
    // The letter comes from the move type alone, and it is lower case for a black promotion too.
    // En passant and castling add no letter.
    EXPECT_EQ(text_of(make_code(11, 2, MT_PROMO_B)), "d2c1b");
    EXPECT_EQ(text_of(make_code(36, 43, MT_EP)), "e5d6");
}

TEST(TextToMove, MatchesIgnoringCaseAndSetsTheCheckFlag) {
    Position p = from_fen("k7/4P3/8/8/8/8/8/4K2R w K -");
    Position next;
    // A fixed non-zero pattern makes any write to next visible to the memcmp below, even one that
    // only stores zeros.
    memset(&next, 0x5A, sizeof next);
    Position untouched = next;
    // No such move, and no promotion without its letter: next stays as it was.
    EXPECT_EQ(text_to_move(p, next, "e7e9"), 0);
    EXPECT_EQ(text_to_move(p, next, "e1e3"), 0);
    EXPECT_EQ(text_to_move(p, next, "e7e8"), 0);
    EXPECT_EQ(text_to_move(p, next, ""), 0);
    EXPECT_EQ(memcmp(&next, &untouched, sizeof next), 0);

    ASSERT_EQ(text_to_move(p, next, "E7E8Q"), 1);
    EXPECT_EQ(next.last, make_code(52, 60, MT_PROMO_Q));
    // The new queen on e8 sees the king on a8 along the empty eighth rank. A knight on e8 does not
    // reach a8, so the next call must bring the flag back to 0 in the same record.
    EXPECT_EQ(next.incheck, 1);
    ASSERT_EQ(text_to_move(p, next, "e7e8N"), 1);
    EXPECT_EQ(next.incheck, 0);

    ASSERT_EQ(text_to_move(p, next, "E1G1"), 1);
    EXPECT_EQ(next.last, make_code(4, 6, MT_CASTLE));
    ASSERT_EQ(text_to_move(p, next, "h1h8"), 1);
    EXPECT_EQ(next.incheck, 1);
    // From h7 the rook looks along the seventh rank, where a8 does not lie, so the flag left by
    // h1h8 has to be cleared.
    ASSERT_EQ(text_to_move(p, next, "h1h7"), 1);
    EXPECT_EQ(next.incheck, 0);
}

TEST(TextToMove, SetUpPositionWithMoreThan256Moves) {
    // One king a side and Black not in check: a position the engine accepts.
    Position p = from_fen("QQQQQQnk/Q5nn/Q6Q/Q6Q/Q6Q/Q6Q/Q6Q/KQQQQQQQ w - -");
    // The usual 256 entries are too few for this board, so the larger bound is used; static keeps
    // the array off the stack.
    static Move list[gen::MAX_LIST_ANY_BOARD];
    int n = gen::gen_all(p, list);
    ASSERT_GT(n, 256);
    // King moves come after those of the other pieces, there are no pawns for double pushes, and
    // b2 is the only square open to the king. The move is therefore the last entry, beyond index
    // 255, and text_to_move finds it only if it searches the whole list.
    EXPECT_EQ(list[n - 1], make_code(0, 9));
    Position next;
    ASSERT_EQ(text_to_move(p, next, "a1b2"), 1);
    EXPECT_EQ(next.last, make_code(0, 9));
}

TEST(MakeMove, DoubleStepsAndEnPassant) {
    Position g[8];
    g[0] = from_fen("");
    const char* line[] = {"e2e4", "d7d5", "e4e5", "f7f5", "e5f6"};
    ASSERT_EQ(play(g, line, 1), 1);
    EXPECT_EQ(g[1].ep, 0u); // no black pawn beside e4
    EXPECT_EQ(g[1].mover, PAWN);
    EXPECT_EQ(g[1].prev, &g[0]);
    EXPECT_TRUE(sound(g[1]));
    ASSERT_EQ(play(g, line, 4), 4);
    EXPECT_EQ(g[4].ep, bit(45)); // f6, the e5 pawn stands beside f5
    EXPECT_TRUE(sound(g[4]));
    // XOR with the en passant term removes it from the key, so the result must equal the full key
    // of a copy whose ep is cleared.
    EXPECT_EQ(g[4].key ^ ep_key(45), [&] {
        Position q = g[4];
        q.ep = 0;
        return full_key(q);
    }());
    // Taking en passant removes the f5 pawn, and the e.p. square goes.
    ASSERT_EQ(play(g, line, 5), 5);
    EXPECT_EQ(g[5].last, make_code(36, 45, MT_EP));
    // The pawn taken stands on f5 (37), not on the target square f6 (45), so an ordinary capture
    // on the target would leave it on the board.
    EXPECT_FALSE(g[5].pieces[BLACK][PAWN] & bit(37));
    EXPECT_TRUE(g[5].pieces[WHITE][PAWN] & bit(45));
    EXPECT_EQ(g[5].ep, 0u);
    EXPECT_TRUE(sound(g[5]));
}

TEST(MakeMove, NullMove) {
    Position p = from_fen("rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    // Set by hand, although the king is not attacked, to show that a null move resets the flag
    // instead of copying it.
    p.incheck = 1;
    Position n;
    ASSERT_EQ(make_move(p, n, 0), 1);
    EXPECT_EQ(memcmp(n.pieces, p.pieces, sizeof p.pieces), 0);
    EXPECT_EQ(n.ep, 0u);
    // ctm counts on by one rather than switching between 0 and 1; its lowest bit gives the side to
    // move.
    EXPECT_EQ(n.ctm, p.ctm + 1);
    EXPECT_EQ(n.incheck, 0);
    EXPECT_EQ(n.last, 0);
    EXPECT_EQ(n.mover, 0);
    // Three terms change: the en passant term of e3 (2 * 8 + 4 = 20) leaves, Black's side key
    // leaves and White's enters. XOR makes their order irrelevant.
    EXPECT_EQ(n.key, p.key ^ ep_key(20) ^ side_key(WHITE) ^ side_key(BLACK));
    EXPECT_TRUE(sound(n));
}

TEST(MakeMove, CastlingMovesTheRookAndTheRights) {
    Position p = from_fen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -");
    Position n;
    make_move(p, n, make_code(4, 6, MT_CASTLE));
    EXPECT_EQ(n.pieces[WHITE][KING], bit(6));
    EXPECT_EQ(n.pieces[WHITE][ROOK], bit(0) | bit(5));
    // Castling marks all four squares it touches, e1, f1, g1 and h1, and the bits already set stay
    // set.
    EXPECT_EQ(n.moved, p.moved | bit(4) | bit(5) | bit(6) | bit(7));
    EXPECT_TRUE(sound(n));

    Position b = from_fen("r3k2r/8/8/8/8/8/8/R3K2R b KQkq -");
    make_move(b, n, make_code(60, 58, MT_CASTLE));
    EXPECT_EQ(n.pieces[BLACK][KING], bit(58));
    EXPECT_EQ(n.pieces[BLACK][ROOK], bit(59) | bit(63));
    EXPECT_TRUE(sound(n));

    // A rook taken on its corner ends that right for good.
    Position c = from_fen("r3k2r/8/8/8/8/8/1B6/R3K2R w KQkq -");
    Position taken;
    make_move(c, taken, make_code(9, 63));
    EXPECT_TRUE(taken.moved & bit(63));
    // The rook on h8 counts 2 in the phase, and the bishop that took it is still on the board.
    EXPECT_EQ(taken.phase, c.phase - 2);
    EXPECT_TRUE(sound(taken));
    Move list[256];
    int k = gen::gen_castles(taken, BLACK, list);
    // With h8 marked as moved only the queen side is left to Black, so the list holds a single
    // move.
    ASSERT_EQ(k, 1);
    EXPECT_EQ(list[0], make_code(60, 58, MT_CASTLE));
}

// Castling from other start setups, written as the king taking its rook: king
// and rook end on g/f or c/d wherever they started, and the side's rights end.
TEST(MakeMove, CastlingFromAnySetup) {
    struct Case {
        const char* fen;
        const char* move;
        int king, rook; // where they end
        const char* rights_after;
    };
    const Case cases[] = {
        {"1r4kr/pppppppp/8/8/8/8/PPPPPPPP/1R4KR w HBhb -", "g1h1", 6, 5, "kq"}, // the king stays
        {"1r4kr/8/8/8/8/8/8/1R4KR w HBhb -", "g1b1", 2, 3, "kq"},               // across the rank
        {"rk3r2/pppppppp/8/8/8/8/PPPPPPPP/RK3R2 w AFaf -", "b1f1", 6, 5, "kq"}, // the rook stays
        {"r4kr1/pppppppp/8/8/8/8/PPPPPPPP/R4KR1 w AGag -", "f1g1", 6, 5, "kq"}, // the two swap
        {"r4kr1/pppppppp/8/8/8/8/PPPPPPPP/R4KR1 b AGag -", "f8a8", 58, 59,
         "KQ"}, // black, queen side
    };
    for (const Case& c : cases) {
        Position p{};
        // The flag lets the castling field name rooks by file, which from_fen does not offer, so
        // the evaluation is seeded by hand for sound().
        read_fen(p, c.fen, true);
        list_perft::seed_eval(p);
        Position n;
        ASSERT_TRUE(text_to_move(p, n, c.move)) << c.fen << " " << c.move;
        int side = p.ctm & 1;
        EXPECT_EQ(move_type(n.last), MT_CASTLE) << c.move;
        EXPECT_EQ(n.pieces[side][KING], bit(c.king)) << c.move;
        // Only the square is tested, because the side may have a second rook elsewhere. The count
        // below then shows that the king's move onto its own rook did not capture it.
        EXPECT_TRUE(n.pieces[side][ROOK] & bit(c.rook)) << c.move;
        EXPECT_EQ(popcount(n.pieces[side][ROOK]), popcount(p.pieces[side][ROOK])) << c.move;
        EXPECT_EQ(n.mover, KING);
        EXPECT_TRUE(sound(n)) << c.move;
        char rights[8];
        write_castling(n, rights, CASTLING_LETTERS);
        // The letters left belong to the other side only: castling uses up both rights of the side
        // that castled, whichever rook it used.
        EXPECT_STREQ(rights, c.rights_after) << c.move;
        EXPECT_EQ(text_of(n.last), c.move);
    }
}

// Castling text: the king's step, or with king_takes_rook the king taking its
// rook; a record from another start setup reads and writes the latter always.
TEST(MoveText, CastlingForms) {
    Position p = from_fen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -");
    Position n;
    char t[8];
    struct Case {
        Move m;
        const char* step;
        const char* takes_rook;
    };
    // The first four are castling moves and differ between the two forms; the plain king step e1f1
    // must read the same in both.
    const Case cases[] = {{make_code(4, 6, MT_CASTLE), "e1g1", "e1h1"},
                          {make_code(4, 2, MT_CASTLE), "e1c1", "e1a1"},
                          {make_code(60, 62, MT_CASTLE), "e8g8", "e8h8"},
                          {make_code(60, 58, MT_CASTLE), "e8c8", "e8a8"},
                          {make_code(4, 5), "e1f1", "e1f1"}};
    for (const Case& c : cases) {
        move_to_text(c.m, t);
        EXPECT_STREQ(t, c.step);
        move_to_text(c.m, t, true);
        EXPECT_STREQ(t, c.takes_rook);
    }
    ASSERT_TRUE(text_to_move(p, n, "e1h1", true));
    // The form of the text does not reach the move code: e1h1 still gives the king's step from 4
    // to 6.
    EXPECT_EQ(n.last, make_code(4, 6, MT_CASTLE));
    ASSERT_TRUE(text_to_move(p, n, "E1A1", true));
    EXPECT_EQ(n.last, make_code(4, 2, MT_CASTLE));
    // Each form is accepted only under its own setting, so neither text can be taken for the
    // other.
    EXPECT_FALSE(text_to_move(p, n, "e1g1", true));
    EXPECT_FALSE(text_to_move(p, n, "e1h1"));
    ASSERT_TRUE(text_to_move(p, n, "e1g1"));

    Position any{};
    read_fen(any, "1r4kr/8/8/8/8/8/8/1R4KR w HBhb -", true);
    // For this setup the flag makes no difference, and the code itself holds the rook's square, 7,
    // as the target.
    for (bool flag : {false, true}) {
        ASSERT_TRUE(text_to_move(any, n, "g1h1", flag));
        EXPECT_EQ(n.last, make_code(6, 7, MT_CASTLE));
        EXPECT_FALSE(text_to_move(any, n, "g1c1", flag)); // the king's own step is no castling
    }
}

TEST(MakeMove, Promotions) {
    Position p = from_fen("3r1k2/P3P3/8/8/8/8/8/4K3 w - -");
    struct Case {
        Move m;
        int piece;
        int phase_change;
    };
    // The phase change is the value of the new piece less that of the man taken: a queen alone
    // adds 6, and with the d8 rook captured it is 6 - 2 = 4.
    const Case cases[] = {
        {make_code(48, 56, MT_PROMO_Q), QUEEN, 6}, {make_code(48, 56, MT_PROMO_N), KNIGHT, 0},
        {make_code(48, 56, MT_PROMO_R), ROOK, 2},  {make_code(48, 56, MT_PROMO_B), BISHOP, 1},
        {make_code(52, 59, MT_PROMO_Q), QUEEN, 4}, // takes the d8 rook
    };
    for (const Case& c : cases) {
        Position n;
        make_move(p, n, c.m);
        int to = move_to(c.m);
        EXPECT_EQ(piece_on(n, WHITE, to), c.piece) << text_of(c.m);
        EXPECT_EQ(piece_on(n, BLACK, to), NONE) << text_of(c.m);
        EXPECT_EQ(n.phase, p.phase + c.phase_change) << text_of(c.m);
        // mover names the man that made the move, the pawn, and not the piece it became.
        EXPECT_EQ(n.mover, PAWN);
        EXPECT_TRUE(sound(n)) << text_of(c.m);
    }
}

TEST(MakeMove, KingCaptureIsLoggedAndMade) {
    Position p = from_fen("4k3/8/8/8/8/8/8/4RK2 w - -");
    Position n;
    std::string log = with_log([&] { make_move(p, n, make_code(4, 60)); });
    EXPECT_EQ(log, "ERROR: king capture here\n");
    // The king was Black's only man, so the union set must be empty after the capture.
    EXPECT_EQ(n.pieces[BLACK][0], 0u);
    EXPECT_TRUE(sound(n));
}

TEST(MakeMove, MoveFromAnEmptySquareIsLoggedAndPassesTheTurn) {
    Position p = from_fen("4k3/8/8/8/8/8/8/4K3 w - -");
    Position n;
    std::string log = with_log([&] { make_move(p, n, make_code(12, 28)); });
    // rfind with position 0 can match only at the start, so this checks the beginning of the log
    // and leaves the rest of the dump free.
    EXPECT_EQ(log.rfind("\n ILLEGAL MOVE IN SEARCH\n  move in question: e2e4\n-----[ CTM = 0", 0),
              0u)
        << log;
    EXPECT_EQ(memcmp(n.pieces, p.pieces, sizeof p.pieces), 0);
    EXPECT_EQ(n.ctm, 1);
    // The refused move is still recorded in last, while the men stay as they were and only the
    // turn passes.
    EXPECT_EQ(n.last, make_code(12, 28));
    EXPECT_EQ(n.prev, &p);
    EXPECT_TRUE(sound(n));
}

TEST(PvToText, LineText) {
    char out[512];
    Move none[] = {0};
    pv_to_text(none, out);
    EXPECT_STREQ(out, "");

    // The zero ends the line, so the move after it must not appear. Every move written is followed
    // by a space, the last one too.
    Move line[] = {make_code(12, 28, MT_DOUBLE), make_code(52, 36, MT_DOUBLE),
                   make_code(52, 60, MT_PROMO_Q), 0, make_code(1, 2)};
    pv_to_text(line, out);
    EXPECT_STREQ(out, "e2e4 e7e5 e7e8q ");

    // At most 64 moves are written.
    Move longer[80];
    // 79 equal moves put the terminator beyond the limit, so only the cap can stop the writing.
    // Each g1f3 with its space takes 5 characters, 320 in all, which fits in out.
    for (int i = 0; i < 79; ++i) longer[i] = make_code(6, 21);
    longer[79] = 0;
    pv_to_text(longer, out);
    EXPECT_EQ(strlen(out), 64u * 5);
}

TEST(MakeMove, CorruptRecordsStopAtTheirAssertions) {
    // Black's union set holds d5, but none of its type sets does.
    Position p = from_fen("4k3/8/8/8/8/8/3R4/4K3 w - -");
    p.pieces[BLACK][0] |= bit(35);
    // The statement runs in a child process that has to die with a message matching the pattern,
    // so the test depends on the assertions being active.
    EXPECT_DEATH(
        {
            Position n;
            make_move(p, n, make_code(11, 35));
        },
        "gen.*ty != 7");
    // Sides are 0 and 1, so 2 has to stop at the assertion; the null list is never meant to be
    // filled.
    EXPECT_DEATH(gen::gen_castles(p, 2, nullptr), "gen.*fctm == 1");
}

namespace {

TEST(MakeMove, FiftyMoveClock) {
    const struct {
        const char* fen;
        const char* move;
        int clock; // after the move
    } cases[] = {
        {"4k3/8/8/8/8/8/4P3/R3K3 w Q - 37 60", "a1a5", 38}, // quiet piece move
        {"4k3/8/8/8/8/8/4P3/R3K3 w Q - 37 60", "e1c1", 38}, // castling
        {"4k3/8/8/8/8/8/4P3/R3K3 w Q - 37 60", "e2e4", 0},  // pawn move
        {"4k3/8/8/8/8/8/r3P3/R3K3 w Q - 37 60", "a1a2", 0}, // capture
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 37 60", "e5d6", 0}, // en passant
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 37 60", "b7b8n", 0},  // promotion
    };
    for (const auto& c : cases) {
        Position p = from_fen(c.fen), n;
        // Checks that the clock was read from the FEN, so that a result of 0 below is a reset and
        // not a field that was never set.
        ASSERT_EQ(p.halfmove, 37) << c.fen;
        ASSERT_TRUE(text_to_move(p, n, c.move)) << c.move;
        EXPECT_EQ(n.halfmove, c.clock) << c.move;
    }
    Position p = from_fen(cases[0].fen), n;
    make_move(p, n, 0);
    EXPECT_EQ(n.halfmove, 38) << "a null move counts as a ply";
    // The clock is no part of the keys.
    Position early = from_fen("4k3/8/8/8/8/8/4P3/R3K3 w Q - 0 60");
    // p still has its clock of 37, since make_move wrote to n, and early has 0 with the same men
    // and rights.
    EXPECT_EQ(early.key, p.key);
    EXPECT_EQ(early.pkey, p.pkey);
}

} // namespace
