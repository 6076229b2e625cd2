// The move machinery checked against itself over every position within a few
// plies of the standard test positions: the staged generator against the
// complete list, the evasion mode in check, the quiescence list, both exchange
// evaluations and the incrementally kept keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "board/attacks.h"
#include "board/keys.h"
#include "diag/perft.h"
#include "diag/verify.h"
#include "gen/helpers.h"
#include "gen/movelist.h"
#include "gen/see.h"
#include "gen/staged.h"

namespace {

using namespace board;

// The test parameter indexes this array and names[] below, so the two must keep the same order and
// length, and Range(0, 6) must match that length.
const char* const positions[] = {
    "",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
};

struct Failures {
    int count = 0;
    std::vector<std::string> fens;
    void add(const Position& p) {
        // The post-increment counts every failure but stores a FEN only while the old count is 0
        // to 4. A broken generator therefore reports its full total with at most five examples.
        if (count++ < 5) {
            char f[96];
            write_fen(p, f);
            fens.push_back(f);
        }
    }
    std::string text() const {
        std::string s = std::to_string(count) + " positions, e.g.";
        for (auto& f : fens) s += "\n  " + f;
        return s;
    }
};

struct Report {
    Failures full, evasions, qmoves, see, keys, hash_killers;
};

std::vector<Move> sorted(const Move* l, int n) {
    std::vector<Move> v(l, l + n);
    // Only the low 16 bits take part in comparisons. Anything a generator keeps above them, such
    // as an ordering value, cannot make two equal moves look different.
    for (Move& m : v) m &= 0xFFFF;
    std::sort(v.begin(), v.end());
    return v;
}

std::vector<Move> drain(const Position& p, int mode, Move hash, Move k1, Move k2) {
    gen::MoveGen g;
    gen::gen_init(p, g, mode, hash, k1, k2);
    // A move of 0 ends the loop, so 0 can never be a real move code. The order of the stages is
    // kept, and callers sort where it does not matter.
    std::vector<Move> v;
    while (Move m = gen::gen_next(g)) v.push_back(m & 0xFFFF);
    return v;
}

// Plays each move on a scratch copy and keeps those that do not leave the mover's own king
// attacked. The result is sorted and freed of duplicates, so two lists compare equal when they
// hold the same legal moves, even if one generator repeats a move or adds an illegal one.
std::vector<Move> legal_only(const Position& p, std::vector<Move> v) {
    std::vector<Move> out;
    for (Move m : v) {
        Position c;
        make_move(p, c, m);
        if (!king_attacked(c, p.ctm & 1)) out.push_back(m);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

void check_position(const Position& p, Report& r) {
    Move all[256];
    int n = gen::gen_all(p, all);
    std::vector<Move> expect = sorted(all, n);

    std::vector<Move> full = drain(p, gen::GEN_FULL, 0, 0, 0);
    std::sort(full.begin(), full.end());
    // Duplicates are not removed here, so a move handed out twice by the stages fails just as a
    // missing one does.
    if (full != expect) r.full.add(p);

    // A hash move, a killer equal to it and a killer from elsewhere: the first
    // comes twice, the stranger not at all, everything else once.
    if (n > 1) {
        // The hash move is taken from the middle of the list and passed as the first killer too,
        // which tests that the killer stage does not hand it out a third time.
        Move hash = all[n / 2];
        std::vector<Move> got = drain(p, gen::GEN_FULL, hash, hash, make_code(0, 63));
        std::vector<Move> want = expect;
        // An en passant hash move is expected once only, so no second copy is added to the wanted
        // list for it.
        if (move_type(hash) != MT_EP) want.push_back(hash);
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        if (got != want) r.hash_killers.add(p);
    }

    if (king_attacked(p, p.ctm & 1)) {
        std::vector<Move> ev = legal_only(p, drain(p, gen::GEN_EVASIONS, 0, 0, 0));
        // Both sides go through legal_only, so the evasion mode may differ from the complete list
        // in illegal or repeated moves but not in legal ones.
        if (ev != legal_only(p, expect) || diag::check_evasions(p) != 0) r.evasions.add(p);
    }
    if (diag::check_qmoves(p) != 0) r.qmoves.add(p);
    // The search skips the exchange where its floor is above the threshold, so
    // the floor must hold wherever the exchange is weighed.
    for (int i = 0; i < n; ++i) {
        const int see = gen::see(p, all[i], 0);
        if (see != gen::see_reference(p, all[i]) || see < gen::see_floor(p, all[i])) {
            r.see.add(p);
            // One bad move is enough. Stopping here counts the position once, which keeps the
            // total a number of positions rather than of moves.
            break;
        }
    }
    // Positions without a prev link are left out. For the others both keys must equal those
    // computed from the board.
    if (p.prev && (p.key != full_key(p) || p.pkey != pawn_key(p))) r.keys.add(p);
}

// The check comes before the depth test, so depth 3 covers the root and every legal position one,
// two and three plies below it. Transpositions are checked again each time they are reached.
void walk(const Position& p, int depth, Report& r) {
    check_position(p, r);
    if (depth == 0) return;
    Move all[256];
    int n = gen::gen_all(p, all);
    for (int i = 0; i < n; ++i) {
        Position c;
        make_move(p, c, all[i]);
        if (king_attacked(c, p.ctm & 1)) continue;
        // The flag is set for the side now to move before the child is checked or its moves are
        // generated.
        c.incheck = in_check(c, c.ctm & 1);
        walk(c, depth - 1, r);
    }
}

class CrossCheck : public testing::TestWithParam<int> {};

TEST_P(CrossCheck, MoveMachineryAgreesWithItselfThreePliesDeep) {
    Report r;
    walk(testutil::fen(positions[GetParam()]), 3, r);
    EXPECT_EQ(r.full.count, 0) << "staged full mode differs from the complete list: "
                               << r.full.text();
    EXPECT_EQ(r.hash_killers.count, 0) << "hash and killer stages: " << r.hash_killers.text();
    EXPECT_EQ(r.evasions.count, 0) << "evasion mode: " << r.evasions.text();
    EXPECT_EQ(r.qmoves.count, 0) << "quiescence list misses moves: " << r.qmoves.text();
    EXPECT_EQ(r.see.count, 0)
        << "exchange evaluations disagree with the reference or fall below their floor: "
        << r.see.text();
    EXPECT_EQ(r.keys.count, 0) << "incremental keys: " << r.keys.text();
}

const char* const names[] = {"start",      "castles_and_pins", "rook_endgame",
                             "promotions", "knight_fork",      "quiet_middlegame"};

INSTANTIATE_TEST_SUITE_P(StandardPositions, CrossCheck, testing::Range(0, 6),
                         [](const testing::TestParamInfo<int>& i) { return names[i.param]; });

} // namespace
