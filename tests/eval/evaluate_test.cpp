// The main evaluation: single terms switched on one at a time, the cache, the
// king-and-pawn shortcut, colour symmetry over many positions and a restated
// personality file.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "board/attacks.h"
#include "board/move.h"
#include "eval_fixture.h"
#include "gen/movelist.h"

namespace {

using eval::PackedScore;
using evaltest::EvalTest;
using evaltest::Weight;

// Final centipawns of a White-to-move position whose whole score is `total`,
// with no tempo and no endgame scaling: blend, 24ths to units, tenths to centipawns.
int centipawns(PackedScore total, int ph) {
    // Worked through for a weight of 100 in both halves at phase 0: v = 100 * 24 = 2400, back to
    // 100 units, then (100 + 5) / 10 = 10 centipawns. This is why most single-term cases expect 10
    // or -10.
    int v = eval::mg_of(total) * ph + eval::eg_of(total) * (24 - ph);
    // Both roundings work on the magnitude, so halves go away from zero for either sign: 225 units
    // give 23 centipawns and -225 give -23. Rounding the signed value instead would make mirrored
    // positions differ by one.
    int mag = int((v < 0 ? -double(v) : double(v)) / 24.0 + 0.5);
    int d = v < 0 ? -mag : mag;
    return d >= 0 ? (d + 5) / 10 : -((5 - d) / 10);
}

// want is seen from the side to move, so a term in White's favour is negative in a case with Black
// to move.
struct Case {
    const char* what;
    std::vector<Weight> weights;
    const char* fen;
    int want;
};

void run_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        evaltest::only_weights({});
        // only_weights has zeroed every weight and emptied the caches, but its tables were built
        // from the zeros, so they are built again once this case's weights are in. Nothing is
        // evaluated in between, so the caches are still empty for the check below.
        for (const Weight& w : c.weights) eval::params[w.index] = eval::pack(w.mg, w.eg);
        eval::build_eval_tables();
        EXPECT_EQ(evaltest::eval_fen(c.fen), c.want) << c.what << ": " << c.fen;
    }
}

// Five pawns a side and a piece on the board keep the endgame scaling out of the way.
TEST_F(EvalTest, SingleTerms) {
    // The two weights differ so that the result tells which term fired: 10 for the first, 30 for
    // the second, 40 for both and 0 for neither.
    const std::vector<Weight> rook_files = {{eval::P_ROPEN, 100, 100}, {eval::P_RHALF, 300, 300}};
    const std::vector<Weight> queen_rook = {{eval::P_QPAIR, 100, 100}, {eval::P_RPAIR, 300, 300}};
    // Equal middlegame and endgame halves make the result independent of the phase, so a term that
    // fires once gives 10 centipawns whatever pieces the case needs.
    auto one = [](int index) { return std::vector<Weight>{{index, 100, 100}}; };
    const auto bpair = one(eval::P_BPAIR), pthreat = one(eval::P_PTHREAT),
               outpost = one(eval::P_OUTPOST);
    // The bishop term counts pawns on the other colour minus pawns on the bishop's own. With pawns
    // on a2 to e2, three on light squares and two on dark, a light bishop gets (2 - 3) * 10 = -10
    // and a dark one +10.
    const auto pmob = one(eval::P_PMOB), minorbehind = one(eval::P_MINORBEHIND),
               bwp = one(eval::P_BWP);
    // The knight and rook terms grow with the number of own pawns above five: six pawns give +10,
    // three give -2 * 10 = -20. With exactly five they vanish, which is why the cases move away
    // from the usual five.
    const auto nwp = one(eval::P_NWP), rwp = one(eval::P_RWP), passed = one(eval::P_PASSED);
    run_cases({
        {"rook on a file without pawns", rook_files, "k7/ppppp3/8/8/8/8/PPPPP3/K6R w - -", 10},
        {"rook on a file with only an enemy pawn", rook_files,
         "k7/ppppp2p/8/8/8/8/PPPPP3/K6R w - -", 30},
        {"rook behind its own pawn", rook_files, "k7/ppppp3/8/8/8/8/PPPPP2P/K6R w - -", 0},
        {"rook with pawns of both sides", rook_files, "k7/ppppp2p/8/8/8/8/PPPPP2P/K6R w - -", 0},
        {"queen and one rook", queen_rook, "k7/ppppp3/8/8/8/8/PPPPP3/K4QR1 w - -", 10},
        {"two rooks, no queen", queen_rook, "k7/ppppp3/8/8/8/8/PPPPP3/K4RR1 w - -", 30},
        {"queen and two rooks", queen_rook, "k7/ppppp3/8/8/8/8/PPPPP3/K3QRR1 w - -", 40},
        {"bishop pair", bpair, "k7/ppppp3/8/8/8/8/PPPPP3/K4BB1 w - -", 10},
        {"one bishop", bpair, "k7/ppppp3/8/8/8/8/PPPPP3/K4B2 w - -", 0},
        {"pawn attacks a knight", pthreat, "k7/ppppp3/8/8/3n4/4P3/PPPP4/K7 w - -", 10},
        {"two pawns attack the king: one man", pthreat, "8/ppppp3/8/8/8/5k2/PPPPP1P1/K6N b - -",
         -10},
        {"knight beyond the enemy pawns' reach", outpost, "k7/ppppp3/8/6N1/8/8/PPPPP3/K7 w - -",
         10},
        {"knight a pawn can still chase", outpost, "k7/ppppp3/8/4N3/8/8/PPPPP3/K7 w - -", 0},
        {"Black knight beyond White's reach", outpost, "k7/ppppp3/8/8/8/6n1/PPPPP3/K7 w - -", -10},
        {"knight blocks a Black pawn", pmob, "k7/ppppp3/4N3/8/8/8/PPPPP3/K7 w - -", 10},
        {"knight blocks a White pawn", pmob, "k7/ppppp3/8/8/8/4n3/PPPPP3/K7 w - -", -10},
        {"knight behind its pawn", minorbehind, "k7/ppppp3/8/8/4P3/4N3/PPPP4/K7 w - -", 10},
        {"knight in front of its pawn", minorbehind, "k7/ppppp3/8/8/4N3/4P3/PPPP4/K7 w - -", 0},
        {"Black knight behind its pawn", minorbehind, "k7/pppp4/4n3/4p3/8/8/PPPPP3/K7 w - -", -10},
        {"light bishop, three light pawns and two dark", bwp, "k7/ppppp3/8/8/8/8/PPPPP3/K4B2 w - -",
         -10},
        {"dark bishop, the same pawns", bwp, "k7/ppppp3/8/8/8/8/PPPPP3/K5B1 w - -", 10},
        {"knight with six pawns", nwp, "k7/ppppp3/8/8/8/8/PPPPPP2/K5N1 w - -", 10},
        {"knight with three pawns", nwp, "k7/ppppp3/8/8/8/8/PPP5/K5N1 w - -", -20},
        {"rook with six pawns", rwp, "k7/ppppp3/8/8/8/8/PPPPPP2/K6R w - -", 10},
        {"passed pawn free to advance", passed, "k7/8/ppp1P3/PPP5/8/7p/7P/K6N w - -", 14},
        {"passed pawn blocked by a piece", passed, "k7/4n3/ppp1P3/PPP5/8/7p/7P/K7 w - -", 9},
        {"passed pawn whose step loses it", passed, "k3r3/8/ppp1P3/PPP5/8/7p/7P/K7 w - -", 9},
        // One queen touching the king zone along a file and a diagonal adds its
        // weight 5 once: king_attack[5] = 900 at phase 6 gives 22.5 centipawns.
        {"queen attack weight",
         {{eval::P_KSAREA, 100, 0}},
         "6k1/ppppp3/8/5Q2/8/8/PPPPP3/K7 w - -",
         23},
    });
}

TEST_F(EvalTest, KnightMobilityCountsOnlySafeSquares) {
    evaltest::only_weights({{eval::P_NMOB, 58, 50}});
    // The knight on h1 can reach only f2 and g3. f2 holds an own pawn in every row, so moves
    // depends on g3 alone.
    struct Row {
        const char* what;
        const char* fen;
        int moves, phase;
    };
    const Row rows[] = {
        {"both squares hold own pawns", "k7/ppppp3/8/8/8/6P1/PPPPPP2/K6N w - -", 0, 0},
        {"an own piece's square counts", "k7/ppppp3/8/8/8/6B1/PPPPPP2/K6N w - -", 1, 1},
        {"a square an enemy pawn attacks", "k7/pppp4/8/8/7p/8/PPPPPP2/K6N w - -", 0, 0},
        // An enemy piece there counts even under its pawn's guard; the Black
        // knight itself has six safe squares and scores 0.
        {"an enemy piece under pawn guard", "k7/pppp4/8/8/7p/6n1/PPPPPP2/K6N w - -", 1, 0},
    };
    for (const Row& r : rows) {
        evaltest::clear_eval_cache();
        // The wanted value is read from the engine's own table, so these rows test how many
        // squares are counted and not the shape of the curve.
        EXPECT_EQ(evaltest::eval_fen(r.fen), centipawns(eval::knight_mob[r.moves], r.phase))
            << r.what;
    }
    // Pins the table to a fixed number. Without it the rows above would also pass if every entry
    // of the table were 0.
    EXPECT_EQ(centipawns(eval::knight_mob[0], 0), -41);
}

TEST_F(EvalTest, StartPositionScoresNineForEitherSide) {
    EXPECT_EQ(evaltest::eval_fen(""), 9);
    // The same score for both colours shows that evaluate answers for the side to move. A score
    // from White's side would have to change sign here.
    EXPECT_EQ(evaltest::eval_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1"), 9);
}

TEST_F(EvalTest, CacheAnswersTheSecondCall) {
    board::Position p =
        evaltest::from_fen("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq -");
    int first = eval::evaluate(p, evaltest::caches());
    // The pawn table's probe counter shows how far an evaluation got. If it does not move during
    // the second call, that call was answered before the pawn structure was looked up.
    uint64_t probes = evaltest::caches().pawns.probes;
    EXPECT_EQ(eval::evaluate(p, evaltest::caches()), first);
    EXPECT_EQ(evaltest::caches().pawns.probes, probes);
    // The stored value is what comes back, whatever it is.
    evaltest::caches().scores[p.key & 0xFFF].score = 12345;
    // The low 12 bits of the key choose the slot. Only the score was overwritten and the stored
    // key halves still match, so the planted value must come back. A recomputed score would expose
    // a cache that is written but not read.
    EXPECT_EQ(eval::evaluate(p, evaltest::caches()), 12345);
}

TEST_F(EvalTest, KingAndPawnIsExactAndNotCached) {
    struct Row {
        const char* fen;
        int want;
    };
    // These are the kpk_score results turned to the side to move: White's win is -404 with Black
    // to play, and the draw with a Black pawn, -3 from White's side, is 3 for Black.
    const Row rows[] = {
        {"4k3/8/4K3/4P3/8/8/8/8 w - -", 404},
        {"4k3/8/4K3/4P3/8/8/8/8 b - -", -404},
        {"8/4k3/8/4K3/4P3/8/8/8 w - -", 3},
        {"8/8/8/8/8/pk6/8/K7 b - -", 3},
    };
    for (const Row& r : rows) {
        board::Position p = evaltest::from_fen(r.fen);
        // This has to be a copy taken before the call. A reference, as used for after, would
        // compare the slot with itself and could not show a write.
        eval::EvalCacheEntry before = evaltest::caches().scores[p.key & 0xFFF];
        EXPECT_EQ(eval::evaluate(p, evaltest::caches()), r.want) << r.fen;
        const eval::EvalCacheEntry& after = evaltest::caches().scores[p.key & 0xFFF];
        EXPECT_EQ(after.key_lo, before.key_lo);
        EXPECT_EQ(after.key_hi, before.key_hi);
        EXPECT_EQ(after.score, before.score);
    }
    // A knight on the board is no longer the bitbase's ending.
    EXPECT_NE(evaltest::eval_fen("4k3/8/4K3/4P3/8/8/8/6N1 w - -"), 404);
}

// Positions reached by a few plies of pseudo-legal moves (legal ones kept) from
// varied starting points: openings, middle games, promotions, pawn endings.
std::vector<board::Position> tree_positions(int plies_extra = 0) {
    struct Root {
        const char* fen;
        int plies;
    };
    const Root roots[] = {
        {"", 3},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", 2},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", 3},
        {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - -", 2},
        {"n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - -", 3},
        {"8/3b4/4k3/2p5/2P1P3/4K3/3B4/8 w - -", 3},
        {"8/8/3k4/8/3P4/3K4/8/8 w - -", 4},
        {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - -", 3},
        {"rnbqkbnr/pp1ppppp/8/2p5/4P3/8/PPPP1PPP/RNBQKBNR w KQkq c6 0 2", 3},
    };
    std::vector<board::Position> out;
    // One set serves all roots, so a position reached by several move orders, or from two roots,
    // is kept once.
    std::set<uint64_t> seen;
    struct Walker {
        std::vector<board::Position>& out;
        std::set<uint64_t>& seen;
        void walk(const board::Position& p, int plies) {
            board::Move moves[256];
            int n = gen::gen_all(p, moves);
            // The side is read from the parent. After the move it is used to drop moves that leave
            // the mover's own king in check, and side ^ 1 is the opponent, whose check flag is
            // then set.
            int side = board::side_to_move(p);
            for (int i = 0; i < n; ++i) {
                board::Position next;
                board::make_move(p, next, moves[i]);
                if (board::in_check(next, side)) continue;
                next.incheck = board::in_check(next, side ^ 1);
                if (seen.insert(next.key).second) {
                    // The kept copy outlives the positions it was reached from, which are locals
                    // of this walk, so its prev link is cleared. next keeps its own link for the
                    // moves played from it.
                    board::Position kept = next;
                    kept.prev = nullptr;
                    out.push_back(kept);
                }
                // The recursion goes on even when the position was already seen, because the
                // earlier visit may have had fewer plies left and so have missed positions below
                // it.
                if (plies > 1) walk(next, plies - 1);
            }
        }
    } walker{out, seen};
    for (const Root& r : roots) {
        board::Position root = evaltest::from_fen(r.fen);
        if (seen.insert(root.key).second) out.push_back(root);
        walker.walk(root, r.plies + plies_extra);
    }
    // The sums are computed from the board for each kept position, so the evaluation tests do not
    // depend on how make_move maintains them.
    for (board::Position& p : out) {
        p.psq = eval::compute_psq(p);
        p.phase = eval::compute_phase(p);
    }
    return out;
}

// Turns the board over and swaps the colours, so that the result is the same game situation for
// the other side. Swapping the bytes of a bitboard exchanges rank 1 with 8, 2 with 7 and so on and
// leaves the files alone: e2 (bit 12) becomes e7 (bit 52). Fields not touched below, such as the
// check flag, are carried over from the copy and stay true after the flip.
board::Position colour_mirror(const board::Position& p) {
    board::Position m = p;
    for (int c = 0; c < 2; ++c)
        for (int t = 0; t < 7; ++t) m.pieces[c ^ 1][t] = __builtin_bswap64(p.pieces[c][t]);
    // The board by squares is rebuilt from the bitboards, so this has to follow the loop that
    // fills them.
    board::fill_squares(m);
    m.ctm = (p.ctm & 1) ^ 1;
    m.moved = __builtin_bswap64(p.moved);
    m.ep = __builtin_bswap64(p.ep);
    m.last = 0;
    m.prev = nullptr;
    // The keys and sums are taken last, once the pieces, side to move, moved and ep hold their
    // mirrored values. Keys left over from p would find p's cache entries instead of the mirror's
    // own.
    m.key = board::full_key(m);
    m.pkey = board::pawn_key(m);
    m.psq = eval::compute_psq(m);
    m.phase = eval::compute_phase(m);
    return m;
}

TEST_F(EvalTest, ColourMirrorScoresTheSame) {
    std::vector<board::Position> positions = tree_positions();
    // Guards against a walk that yields too few positions and lets the comparison pass for want of
    // material. The count after the loop does the same for positions dropped by the bishop rule.
    ASSERT_GT(positions.size(), 5000u);
    int compared = 0;
    for (const board::Position& p : positions) {
        // Turning the board over swaps the square colours.  With an odd number of
        // bishops on each side, all of them on light squares skip the bishop
        // scaling while all on dark squares take it, so those positions differ.
        board::Bitboard wb = p.pieces[board::WHITE][board::BISHOP],
                        bb = p.pieces[board::BLACK][board::BISHOP];
        board::Bitboard all = wb | bb;
        if ((board::popcount(wb) & 1) && (board::popcount(bb) & 1) &&
            ((all & board::square_colour[0]) == all || (all & board::square_colour[1]) == all))
            continue;
        board::Position m = colour_mirror(p);
        // The piece-square sum is kept from White's side, so the mirror's must be the exact
        // negative, in both packed halves.
        EXPECT_EQ(m.psq, eval::ps_neg(p.psq));
        // No sign change is needed here: evaluate answers for the side to move, and the mirror has
        // swapped that side as well.
        int a = eval::evaluate(p, evaltest::caches()), b = eval::evaluate(m, evaltest::caches());
        if (a != b) {
            char fen[96];
            board::write_fen(p, fen);
            ADD_FAILURE() << fen << " scores " << a << ", its mirror " << b;
        }
        ++compared;
    }
    EXPECT_GT(compared, 5000);
}

TEST_F(EvalTest, PersonalityRestatingTheDefaultsChangesNothing) {
    std::vector<board::Position> positions = tree_positions();
    // Scores are stored in the order of positions and compared by index after the reload, so the
    // list must not be changed in between.
    std::vector<int> builtin;
    for (const board::Position& p : positions)
        builtin.push_back(eval::evaluate(p, evaltest::caches()));
    // The dimensions must match eval::pst, since the size of this array governs both the copy and
    // the later comparison.
    PackedScore pst_before[2][8][64];
    memcpy(pst_before, eval::pst, sizeof pst_before);

    std::string text = "# the built-in weights, last first\n";
    // Writing the weights in reverse means the file gives the right result only if each line is
    // matched by its name and not by its place.
    for (int i = eval::NUM_PARAMS - 1; i >= 0; --i)
        text += std::string(eval::param_names[i]) + " " +
                std::to_string(eval::param_defaults[i][0]) + " " +
                std::to_string(eval::param_defaults[i][1]) + "\n";
    std::string path = ::testing::TempDir() + "defaults.txt";
    FILE* f = fopen(path.c_str(), "w");
    fputs(text.c_str(), f);
    // The file is closed before it is loaded, as the text may sit in the stream's buffer until
    // then.
    fclose(f);
    eval::load_personality(path.c_str());
    // Without this the second pass would be answered with the scores cached by the first, and
    // differing would be 0 even for wrongly loaded weights.
    evaltest::clear_eval_cache();

    EXPECT_EQ(memcmp(pst_before, eval::pst, sizeof pst_before), 0);
    int differing = 0;
    for (size_t i = 0; i < positions.size(); ++i)
        differing += eval::evaluate(positions[i], evaltest::caches()) != builtin[i];
    EXPECT_EQ(differing, 0);
}

// Speed, not correctness: run with --gtest_also_run_disabled_tests.  Every
// round starts with an empty evaluation cache; the pawn table is emptied before
// each round too in the first figure and kept warm in the second.
TEST_F(EvalTest, DISABLED_EvaluationsPerSecond) {
    std::vector<board::Position> all = tree_positions();
    std::vector<board::Position> positions;
    // Takes evenly spaced positions, at most 5000. For 12000 positions the step is 12000 / 5000 +
    // 1 = 3, which leaves 4000. The + 1 keeps the step from being 0 for short lists.
    for (size_t i = 0; i < all.size(); i += all.size() / 5000 + 1) positions.push_back(all[i]);
    const int rounds = 200;
    for (int warm = 0; warm < 2; ++warm) {
        double seconds = 0;
        // The sum is printed at the end so that the results are used and the evaluations cannot be
        // optimised away. It should also be the same for both figures.
        long sum = 0;
        for (int round = 0; round < rounds; ++round) {
            evaltest::clear_eval_cache();
            if (!warm) eval::etable_clear(evaltest::caches().pawns);
            // The clock starts after the clearing above, so the cost of emptying tables is not
            // part of the figure.
            auto start = std::chrono::steady_clock::now();
            for (const board::Position& p : positions) sum += eval::evaluate(p, evaltest::caches());
            seconds +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        // The rate is positions times rounds over the summed seconds: 4000 positions in 200 rounds
        // taking 0.2 seconds are 800000 evaluations, or 4.00 million per second.
        printf("%zu distinct positions x %d rounds, %s pawn table: %.2f million evaluations per "
               "second (checksum %ld)\n",
               positions.size(), rounds, warm ? "warm" : "cold",
               positions.size() * double(rounds) / seconds / 1e6, sum);
    }
}

// Weights far beyond any sensible personality must still leave a static score
// that the search cannot take for a mate or push outside its root window.
TEST_F(EvalTest, HugeWeightsStayBelowMateScores) {
    // The board is symmetrical, so the rook terms of the two sides cancel and what remains is the
    // P_HMB weight, which goes to the side to move. That is why both positions expect the positive
    // limit, and a negative weight the negative one.
    evaltest::only_weights({{eval::P_HMB, 1000000, 1000000}, {eval::P_RMOB, 1000000, 1000000}});
    board::Position w = evaltest::from_fen("r3k3/8/8/8/8/8/8/R3K3 w - -");
    board::Position b = evaltest::from_fen("r3k3/8/8/8/8/8/8/R3K3 b - -");
    EXPECT_EQ(eval::evaluate(w, evaltest::caches()), eval::EVAL_LIMIT);
    EXPECT_EQ(eval::evaluate(b, evaltest::caches()), eval::EVAL_LIMIT);
    evaltest::only_weights({{eval::P_HMB, -1000000, -1000000}});
    evaltest::clear_eval_cache();
    EXPECT_EQ(eval::evaluate(w, evaltest::caches()), -eval::EVAL_LIMIT);
    evaltest::restore_defaults();
}

} // namespace
