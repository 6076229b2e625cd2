// Weights, packed scores, the derived tables and the personality file.
#include <cstdio>
#include <string>

#include "eval_fixture.h"

namespace {

using eval::eg_of;
using eval::mg_of;
using eval::pack;
using eval::PackedScore;
using evaltest::EvalTest;

// Checks the arithmetic on packed scores, the tables the evaluation derives from its weights, and
// the way a personality file replaces those weights. Packed scores are mostly unpacked and
// compared lane by lane through one helper, so a failure names the lane. The table tests read the
// tables under the default weights, while the personality tests write a small file, load it and
// read the weights and tables back. Weights, tables and caches are shared by the tests, so the
// expected numbers hold only for the weights in force while a body runs.
struct Lanes {
    int mg, eg;
};

// EXPECT rather than ASSERT lets one call report both lanes. The table loops call this once per
// entry, so the index put into what is the only clue to which entry failed.
void expect_lanes(PackedScore s, Lanes want, const std::string& what) {
    EXPECT_EQ(mg_of(s), want.mg) << what << " (middle game)";
    EXPECT_EQ(eg_of(s), want.eg) << what << " (endgame)";
}

// Mode "w" empties a file of the same name, so a rerun starts from the given text alone. The path
// is returned by value: a caller may use c_str() on the temporary only within the same full
// expression, as the load_personality calls do.
std::string write_file(const char* name, const std::string& text) {
    std::string path = ::testing::TempDir() + name;
    FILE* f = fopen(path.c_str(), "w");
    fputs(text.c_str(), f);
    fclose(f);
    return path;
}

TEST(PackedScore, LanesAddSubtractAndMultiplyWithoutCrosstalk) {
    // A negative endgame lane must not borrow from or carry into the middle-game lane.
    PackedScore a = pack(-5, 3), b = pack(2, -7);
    // The endgame sum 3 - 7 = -4 turns negative, which is where a borrow would reach the other
    // lane and spoil -5 + 2 = -3.
    expect_lanes(eval::ps_add(a, b), {-3, -4}, "add");
    expect_lanes(eval::ps_sub(a, b), {-7, 10}, "sub");
    expect_lanes(eval::ps_neg(a), {5, -3}, "neg");
    // Lanes multiply pairwise, -3 * 5 = -15 and 4 * -6 = -24; the overload below takes a plain int
    // and scales both lanes by it.
    expect_lanes(eval::pair_mul(pack(-3, 4), pack(5, -6)), {-15, -24}, "pair_mul");
    expect_lanes(eval::pair_mul(pack(-3, 4), -2), {6, -8}, "pair_mul by n");
    // Each lane wraps modulo 2^31 on its own.
    PackedScore top = pack((1 << 30) - 1, (1 << 30) - 1);
    // The largest signed 31-bit value, 2^30 - 1, plus 1 reads back as -2^30. The endgame lane adds
    // 0 and must stay at its top.
    expect_lanes(eval::ps_add(top, pack(1, 0)), {-(1 << 30), (1 << 30) - 1}, "wrap");
}

// Rows sit at both ends of each table and near its zero point. The last index lies beyond what the
// piece can reach (a knight has at most 8 moves, a queen 27), so those rows pin the fill of the
// whole table, not just the part play uses.
TEST_F(EvalTest, MobilityCurvesMatchTheDefaults) {
    struct Row {
        const PackedScore* table;
        const char* name;
        int moves;
        Lanes want;
    };
    const Row rows[] = {
        {eval::knight_mob, "knight", 0, {-480, -414}},
        {eval::knight_mob, "knight", 2, {-275, -238}},
        {eval::knight_mob, "knight", 6, {0, 0}},
        {eval::knight_mob, "knight", 8, {109, 94}},
        {eval::knight_mob, "knight", 15, {420, 362}},
        {eval::bishop_mob, "bishop", 0, {-532, -532}},
        {eval::bishop_mob, "bishop", 6, {-56, -56}},
        {eval::bishop_mob, "bishop", 13, {281, 281}},
        {eval::bishop_mob, "bishop", 15, {360, 360}},
        {eval::rook_mob, "rook", 0, {-274, -549}},
        {eval::rook_mob, "rook", 4, {-109, -218}},
        {eval::rook_mob, "rook", 8, {0, 0}},
        {eval::rook_mob, "rook", 15, {145, 290}},
        {eval::queen_mob, "queen", 0, {-384, -555}},
        {eval::queen_mob, "queen", 14, {0, 0}},
        {eval::queen_mob, "queen", 31, {250, 361}},
    };
    for (const Row& r : rows)
        expect_lanes(r.table[r.moves], r.want, std::string(r.name) + " " + std::to_string(r.moves));
}

TEST_F(EvalTest, PieceSquareTableDefaults) {
    using board::BLACK;
    using board::WHITE;
    struct Row {
        int side, type, square;
        Lanes want;
    };
    // Squares count from a1 = 0, eight to a rank, so the mirror of a square is square ^ 56: 28 ^
    // 56 = 36 turns e4 into e5. A Black entry is the White entry of the mirrored square with both
    // lanes negated, which lets a position's score be a plain sum over both sides.
    const Row rows[] = {
        {WHITE, board::PAWN, 28, {990, 1140}},            // e4
        {BLACK, board::PAWN, 36, {-990, -1140}},          // e5, the mirror of e4
        {WHITE, board::PAWN, 8, {-130 + 850, 20 + 1150}}, // a2: (-1 - 12) and (3 - 1) times 10
        {WHITE, board::KNIGHT, 56, {1750, 3420}},         // a8: rank 8 is the top row of the shape
        {BLACK, board::KNIGHT, 0, {-1750, -3420}},        // a1 for Black is White's a8
        {WHITE, board::BISHOP, 27, {3540, 3942}},         // d4
        {WHITE, board::ROOK, 48, {4868, 6436}},           // a7
        {WHITE, board::QUEEN, 27, {10226, 12226}},        // d4
        {WHITE, board::QUEEN, 0, {10016, 12016}},         // a1, an edge square
        {WHITE, board::KING, 6, {-24, -960}},             // g1, no material
        {BLACK, board::KING, 62, {24, 960}},              // g8
    };
    for (const Row& r : rows)
        expect_lanes(eval::pst[r.side][r.type][r.square], r.want,
                     "pst " + std::to_string(r.side) + "/" + std::to_string(r.type) + "/" +
                         std::to_string(r.square));
    // Piece types run from 1 to 6, so slots 0 and 7 belong to no piece. The two checked here are
    // the outer ends of the table.
    for (int s = 0; s < 64; ++s) {
        EXPECT_EQ(eval::pst[WHITE][0][s], 0u);
        EXPECT_EQ(eval::pst[BLACK][7][s], 0u);
    }
    // The pawn's 115 is a tenth of its endgame value 1150, not of the middle-game 850; the test
    // with pval 900 1200 likewise expects 120.
    const int cp[7] = {0, 115, 390, 390, 640, 1210, 0};
    for (int t = 0; t < 7; ++t) EXPECT_EQ(eval::piece_cp[t], cp[t]) << "type " << t;
}

TEST_F(EvalTest, StartPositionSums) {
    board::Position p = evaltest::from_fen("");
    EXPECT_EQ(eval::compute_phase(p), 24);
    expect_lanes(eval::compute_psq(p), {0, 0}, "start psq");
    // One extra White knight on e5 adds exactly its table entry.
    board::Position q = evaltest::from_fen("rnbqkbnr/pppppppp/8/4N3/8/8/PPPPPPPP/RNBQKBNR w - -");
    // The other 32 pieces cancel in mirrored pairs, so the sum must equal the entry for e5 (36)
    // bit for bit, both lanes at once.
    EXPECT_EQ(eval::compute_psq(q), eval::pst[board::WHITE][board::KNIGHT][36]);
}

TEST_F(EvalTest, PassedTempoAndSmallTables) {
    // Indexed by rank, counted from the pawn's own side: s >> 3 for White, 7 - (s >> 3) for Black.
    // The first and last ranks hold 0 because no pawn stands there.
    const Lanes v[8] = {{0, 0},     {14, 23},   {14, 23},     {114, 183},
                        {314, 503}, {614, 983}, {1014, 1623}, {0, 0}};
    for (int s = 0; s < 64; ++s) {
        expect_lanes(eval::passed_tab[board::WHITE][s], v[s >> 3],
                     "white passed " + std::to_string(s));
        expect_lanes(eval::passed_tab[board::BLACK][s], v[7 - (s >> 3)],
                     "black passed " + std::to_string(s));
    }
    // e5 for White and e4 for Black both have relative rank index 4, where v holds {314, 503}. The
    // three expected pairs equal two fifths, minus one tenth and three quarters of it with the
    // fraction dropped: 314 * 3 / 4 = 235.5 gives 235.
    expect_lanes(eval::passed_free_tab[board::WHITE][36], {125, 201}, "free e5");
    expect_lanes(eval::passed_stuck_tab[board::WHITE][36], {-31, -50}, "stuck e5");
    expect_lanes(eval::candidate_tab[board::BLACK][28], {235, 377}, "candidate e4 for Black");

    // 37.5 and 72.5 at phases 6 and 18 round up in double precision.
    const int tempo[][2] = {{0, 20}, {6, 38}, {12, 55}, {18, 73}, {24, 90}};
    // Tempo runs in a straight line from 20 at phase 0 to 90 at phase 24, so phase 12 gives 20 +
    // 70 * 12 / 24 = 55.
    for (const auto& t : tempo) EXPECT_EQ(eval::tempo_tab[t[0]], t[1]) << "phase " << t[0];

    // Beyond index 2 the values follow 5 * (n - 2)^2: 10 gives 5 * 64 = 320 and 41 gives 5 * 1521
    // = 7605. From 41 on the value stays level, which the rows for 42 and 95 pin.
    const int attack[][2] = {{0, 0}, {2, 0}, {3, 5}, {10, 320}, {41, 7605}, {42, 7605}, {95, 7605}};
    for (const auto& a : attack)
        expect_lanes(eval::king_attack[a[0]], {a[1], 0}, "king attack " + std::to_string(a[0]));

    // The index is a mask of files with the a-file in bit 0. 0xA5 sets bits 0, 2, 5 and 7, four
    // islands; the first is free, so the penalty counts three times: 3 * -30 = -90.
    expect_lanes(eval::islands_tab[0xA5], {-90, -180}, "islands a c f h");
    expect_lanes(eval::islands_tab[0], {0, 0}, "no pawns");
    expect_lanes(eval::islands_tab[0xFF], {0, 0}, "one island");
    expect_lanes(eval::islands_tab[0x81], {-30, -60}, "a and h");

    // King distance to a passed pawn scores only in the endgame, shelter and storm only in the
    // middle game, so the other lane must be exactly 0.
    expect_lanes(eval::king_pp_dist[0], {0, 390}, "pp dist 0");
    expect_lanes(eval::king_pp_dist[7], {0, 0}, "pp dist 7");
    expect_lanes(eval::shelter_tab[1], {270, 0}, "shelter 1");
    expect_lanes(eval::storm_tab[5], {450, 0}, "storm 5");
    expect_lanes(eval::nwp_tab[0], {-125, -125}, "nwp 0 pawns");
    expect_lanes(eval::rwp_tab[8], {-75, -75}, "rwp 8 pawns");
    expect_lanes(eval::bwp_neg_tab[3], {-60, -60}, "bwp x -3");
    expect_lanes(eval::pthreat_tab[17], {72 * 17, 120 * 17}, "pthreat 17");
}

TEST_F(EvalTest, PersonalityWithOnlyPawnValueZeroesEverythingElse) {
    // Loading also rebuilds the derived tables: they are read below with no call to
    // build_eval_tables, which a test writing params directly has to make itself.
    eval::load_personality(write_file("pval_only.txt", "pval 900 1200\n").c_str());
    for (int i = 0; i < eval::NUM_PARAMS; ++i) {
        if (i != eval::P_PVAL) {
            EXPECT_EQ(eval::params[i], 0u) << eval::param_names[i];
        }
    }
    // With the weights that shape the pawn table at 0, all 64 squares hold the bare pawn value,
    // the first and last ranks included.
    for (int s = 0; s < 64; ++s) {
        expect_lanes(eval::pst[board::WHITE][board::PAWN][s], {900, 1200}, "white pawn");
        expect_lanes(eval::pst[board::BLACK][board::PAWN][s], {-900, -1200}, "black pawn");
        for (int c = 0; c < 2; ++c)
            for (int t = board::KNIGHT; t <= board::KING; ++t) EXPECT_EQ(eval::pst[c][t][s], 0u);
    }
    const int cp[7] = {0, 120, 0, 0, 0, 0, 0};
    for (int t = 0; t < 7; ++t) EXPECT_EQ(eval::piece_cp[t], cp[t]);

    // Compares the whole packed word, so a stray bit in either lane fails. The two-sided tables
    // are passed from their first element as one run of 2 * 64 = 128 entries.
    auto zero = [](const PackedScore* t, int n, const char* name) {
        for (int i = 0; i < n; ++i) EXPECT_EQ(t[i], 0u) << name << "[" << i << "]";
    };
    zero(eval::knight_mob, 16, "knight_mob");
    zero(eval::bishop_mob, 16, "bishop_mob");
    zero(eval::rook_mob, 16, "rook_mob");
    zero(eval::queen_mob, 32, "queen_mob");
    zero(eval::king_attack, 96, "king_attack");
    zero(eval::king_pp_dist, 8, "king_pp_dist");
    zero(eval::islands_tab, 256, "islands_tab");
    zero(eval::shelter_tab, 8, "shelter_tab");
    zero(eval::storm_tab, 8, "storm_tab");
    zero(&eval::passed_tab[0][0], 128, "passed_tab");
    zero(&eval::passed_free_tab[0][0], 128, "passed_free_tab");
    zero(&eval::passed_stuck_tab[0][0], 128, "passed_stuck_tab");
    zero(&eval::candidate_tab[0][0], 128, "candidate_tab");
    zero(eval::nwp_tab, 9, "nwp_tab");
    zero(eval::bwp_neg_tab, 9, "bwp_neg_tab");
    zero(eval::outpost_tab, 18, "outpost_tab");
    for (int p = 0; p <= 24; ++p) EXPECT_EQ(eval::tempo_tab[p], 0);
}

TEST_F(EvalTest, PersonalityLineRules) {
    // The first physical line is 1022 characters up to "pmob", so it arrives as
    // two pieces, each a line of three words of its own.
    std::string first = "hmb 1 2";
    // Adds 1022 - 7 = 1015 blanks. With one fewer, the "p" of "pmob" would fall into the first
    // piece and make it a line of four words.
    first += std::string(1022 - first.size(), ' ');
    first += "pmob 3 4\n";
    std::string text = first + "#pval 1 1\n"
                               "pval 1\n"
                               "pval 1 2 3\n"
                               "PVAL 1 2\n"
                               "ropen -5 x\n"
                               "nval 10 20\n"
                               "nval 30 40\n"
                               "  bval\t7\t8\r\n"
                               "rval +12 3abc\n"
                               "qval 2147483653 -2147483649\n";
    eval::load_personality(write_file("rules.txt", text).c_str());

    struct Row {
        int index;
        uint32_t mg, eg; // raw 31-bit lanes
    };
    // For qval, 2147483653 is 2^31 + 5 and keeps 5, while -2147483649 is -2^31 - 1 and keeps 31
    // one bits. A value that is no number does not void its line, but a wrong count of words does.
    const Row rows[] = {
        {eval::P_HMB, 1, 2},
        {eval::P_PMOB, 3, 4},
        {eval::P_PVAL, 0, 0},                // comment, wrong counts, wrong case
        {eval::P_ROPEN, 0x80000000u - 5, 0}, // -5 kept in 31 bits; "x" reads as 0
        {eval::P_NVAL, 30, 40},              // the last line wins
        {eval::P_BVAL, 7, 8},                // tabs and carriage returns separate
        {eval::P_RVAL, 12, 3},               // conversion stops at the first non-digit
        {eval::P_QVAL, 5, 0x7FFFFFFFu},      // only the low 31 bits survive
        {eval::P_KPPDIST, 0, 0},             // not named: 0
    };
    for (const Row& r : rows) {
        // The middle-game lane sits in the upper 32 bits and the endgame lane in the lower 32.
        // Comparing raw halves also proves that the spare top bit of each is clear.
        EXPECT_EQ(uint32_t(eval::params[r.index] >> 32), r.mg) << eval::param_names[r.index];
        EXPECT_EQ(uint32_t(eval::params[r.index]), r.eg) << eval::param_names[r.index];
    }
    EXPECT_EQ(mg_of(eval::params[eval::P_ROPEN]), -5);
}

TEST_F(EvalTest, PersonalityThatLoadsNothing) {
    PackedScore before[eval::NUM_PARAMS];
    memcpy(before, eval::params, sizeof before);
    // Stands for the derived tables: a failed load must not rebuild them from other weights
    // either.
    const int knight0 = mg_of(eval::knight_mob[0]);
    const std::string missing = ::testing::TempDir() + "no_such_personality.txt";
    const std::string directory = ::testing::TempDir();
    // Opening is not enough to count as loaded: on Linux a directory opens for reading but yields
    // no data, and /dev/zero yields bytes without end, so the loader has to give up by itself.
    for (const char* path :
         {"", "<empty>", "<EMPTY>", missing.c_str(), directory.c_str(), "/dev/zero"}) {
        eval::load_personality(path);
        EXPECT_EQ(memcmp(before, eval::params, sizeof before), 0) << "path '" << path << "'";
        EXPECT_EQ(mg_of(eval::knight_mob[0]), knight0);
    }
    // A file without one valid line still replaces the weights: all become 0.
    eval::load_personality(write_file("nothing_valid.txt", "# only a comment\nfoo 1 2\n").c_str());
    for (int i = 0; i < eval::NUM_PARAMS; ++i) EXPECT_EQ(eval::params[i], 0u);
}

// What whoever loads new weights does to a search thread's caches.
TEST_F(EvalTest, ClearingTheCachesEmptiesThePawnTableAndTheScores) {
    board::Position p = evaltest::from_fen("");
    eval::ETableEntry* e = nullptr;
    eval::eval_pawns(p, evaltest::caches().pawns, e);
    // Without this check an entry that was never filled would pass the zero checks at the end.
    ASSERT_NE(e->key_lo | e->key_hi, 0u);
    eval::evaluate(p, evaltest::caches());
    // The low 12 bits of the key pick the slot. The reference, like e, still points into the cache
    // after clearing, so the last lines see the same memory emptied in place.
    const eval::EvalCacheEntry& slot = evaltest::caches().scores[p.key & 0xFFF];
    ASSERT_NE(slot.key_lo | slot.key_hi, 0u);
    eval::load_personality(write_file("pval_again.txt", "pval 900 1200\n").c_str());
    // The keys come from the position, not from the weights, so entries scored under the old
    // weights would still match after a load. Hence both caches are cleared after it.
    eval::clear_caches(evaltest::caches());
    EXPECT_EQ(e->key_lo, 0u);
    EXPECT_EQ(e->key_hi, 0u);
    EXPECT_EQ(slot.key_lo | slot.key_hi, 0u);
}

} // namespace
