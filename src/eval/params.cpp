// The evaluation weights and every table derived from them.  The evaluation
// itself only looks values up; everything that depends on a weight is built here.
#include "eval/params.h"

#include <cmath>
#include <cstring>

#include "board/general/tables.h"

namespace eval {

using board::Bitboard;
using board::BLACK;
using board::WHITE;

// Position in this list is the link to ParamIndex: load_personality compares a word from the file
// with each name, case included, and stores the values under the same index. The order here, in
// param_defaults and in the enum has to stay identical.
const char* const param_names[NUM_PARAMS] = {
    "pmob",        "nmob",     "bmob",       "rmob",    "ropen",   "rhalf",   "qmob",
    "blockedopen", "kppdist",  "ntabm",      "btabm",   "rtabm",   "qtabm",   "ktabm",
    "luftp",       "ksarea",   "ksdefm",     "ksattm",  "pthreat", "outpost", "minorbehind",
    "pval",        "nval",     "bval",       "rval",    "qval",    "bpair",   "rpair",
    "qpair",       "pdoubled", "predundant", "islands", "isoh",    "isoo",    "duofended",
    "pbkwd",       "passed",   "ppinc",      "ptabm",   "nwp",     "bwp",     "rwp",
    "hmb"};

const int param_defaults[NUM_PARAMS][2] = {
    {36, 115},    {58, 50},       {54, 54},     {24, 48},     {180, 180},   {50, 70},
    {18, 26},     {-60, -84},     {0, 30},      {30, 12},     {14, 14},     {16, 12},
    {14, 14},     {12, 12},       {-108, -180}, {5, 0},       {10, 0},      {10, 0},
    {72, 120},    {30, 30},       {36, 0},      {850, 1150},  {3400, 3900}, {3400, 3900},
    {4900, 6400}, {10100, 12100}, {300, 450},   {-125, -175}, {-80, -120},  {-50, -80},
    {10, 10},     {-30, -60},     {-35, -35},   {-140, -170}, {20, 0},      {-35, -45},
    {14, 23},     {100, 160},     {10, 10},     {25, 25},     {20, 20},     {-25, -25},
    {90, 20}};

// Zero until set_default_params or load_personality fills it. The derived tables don't follow a
// change here until build_eval_tables runs; load_personality calls that itself, set_default_params
// doesn't.
PackedScore params[NUM_PARAMS];

PackedScore knight_mob[16];
PackedScore bishop_mob[16];
PackedScore rook_mob[16];
PackedScore queen_mob[32];
PackedScore king_attack[96];
PackedScore king_pp_dist[8];
// Indexed by an eight-bit set of files, one bit for each file that holds a pawn of the side.
PackedScore islands_tab[256];
PackedScore shelter_tab[8];
PackedScore storm_tab[8];
int tempo_tab[25];
// Indexed by side and by the real square, not a mirrored one. Both sides' entries are scored from
// the owner's view, because eval_pawns subtracts Black's total at the end; this differs from pst,
// where Black's entries are already negated.
PackedScore passed_tab[2][64];
PackedScore passed_free_tab[2][64];
PackedScore passed_stuck_tab[2][64];
PackedScore candidate_tab[2][64];
int piece_cp[7];

// Nine entries cover counts 0 to 8, enough for a side's eight pawns.
PackedScore pdoubled_tab[9];
PackedScore duofended_tab[9];
PackedScore isoh_tab[9];
PackedScore isoo_tab[9];
PackedScore pbkwd_tab[9];
PackedScore blockedopen_tab[9];
PackedScore pmob_tab[9];
PackedScore minorbehind_tab[9];
PackedScore bwp_tab[9];
PackedScore bwp_neg_tab[9];
PackedScore nwp_tab[9];
PackedScore rwp_tab[9];
// Pawn attacks can exceed eight squares: side_structure indexes predundant_tab by the number of
// attacked squares, up to two for each of eight pawns.
PackedScore pthreat_tab[18];
PackedScore outpost_tab[18];
PackedScore predundant_tab[18];

namespace {

struct Shape {
    int mg, eg;
};

// Shape tables as seen from White, rank 8 in the first row and file a on the left.
const Shape knight_shape[64] = {
    {-55, -40}, {-3, -3},   {-1, -1},   {0, 0},   {0, 0},   {-1, -1},   {-3, -3},   {-55, -40},
    {-5, -5},   {-1, -1},   {2, 2},     {3, 3},   {3, 3},   {2, 2},     {-1, -1},   {-5, -5},
    {-4, -4},   {0, 0},     {3, 3},     {5, 5},   {5, 5},   {3, 3},     {0, 0},     {-4, -4},
    {-4, -4},   {0, 0},     {3, 3},     {5, 5},   {5, 5},   {3, 3},     {0, 0},     {-4, -4},
    {-5, -5},   {-1, -1},   {2, 2},     {3, 3},   {3, 3},   {2, 2},     {-1, -1},   {-5, -5},
    {-7, -7},   {-3, -3},   {-1, -1},   {0, 0},   {0, 0},   {-1, -1},   {-3, -3},   {-7, -7},
    {-10, -10}, {-7, -7},   {-5, -5},   {-4, -4}, {-4, -4}, {-5, -5},   {-7, -7},   {-10, -10},
    {-15, -15}, {-12, -12}, {-10, -10}, {-9, -9}, {-9, -9}, {-10, -10}, {-12, -12}, {-15, -15}};

const Shape bishop_shape[64] = {
    {-4, -1}, {-5, -2}, {-5, -2}, {-4, -1}, {-4, -1}, {-5, -2}, {-5, -2}, {-4, -1},
    {-6, -2}, {3, 1},   {5, 2},   {2, 1},   {2, 1},   {5, 2},   {3, 1},   {-6, -2},
    {-7, -2}, {4, 1},   {6, 2},   {5, 2},   {5, 2},   {6, 2},   {4, 1},   {-7, -2},
    {-7, -2}, {0, 0},   {4, 1},   {9, 3},   {9, 3},   {4, 1},   {0, 0},   {-7, -2},
    {-6, -2}, {1, 0},   {5, 2},   {10, 3},  {10, 3},  {5, 2},   {1, 0},   {-6, -2},
    {-6, -2}, {3, 1},   {5, 2},   {4, 1},   {4, 1},   {5, 2},   {3, 1},   {-6, -2},
    {-5, -2}, {2, 1},   {2, 1},   {-1, 0},  {-1, 0},  {2, 1},   {2, 1},   {-5, -2},
    {-3, -1}, {-6, -2}, {-8, -3}, {-9, -3}, {-9, -3}, {-8, -3}, {-6, -2}, {-3, -1}};

// The endgame half depends on the rank alone, while the middle-game half also rises by 3 for each
// file toward the centre.
const Shape rook_shape[64] = {{-3, 0}, {0, 0},  {3, 0}, {6, 0}, {6, 0}, {3, 0}, {0, 0},  {-3, 0},
                              {-2, 3}, {1, 3},  {4, 3}, {7, 3}, {7, 3}, {4, 3}, {1, 3},  {-2, 3},
                              {-3, 2}, {0, 2},  {3, 2}, {6, 2}, {6, 2}, {3, 2}, {0, 2},  {-3, 2},
                              {-4, 1}, {-1, 1}, {2, 1}, {5, 1}, {5, 1}, {2, 1}, {-1, 1}, {-4, 1},
                              {-4, 0}, {-1, 0}, {2, 0}, {5, 0}, {5, 0}, {2, 0}, {-1, 0}, {-4, 0},
                              {-4, 0}, {-1, 0}, {2, 0}, {5, 0}, {5, 0}, {2, 0}, {-1, 0}, {-4, 0},
                              {-4, 0}, {-1, 0}, {2, 0}, {5, 0}, {5, 0}, {2, 0}, {-1, 0}, {-4, 0},
                              {-4, 0}, {-1, 0}, {2, 0}, {5, 0}, {5, 0}, {2, 0}, {-1, 0}, {-4, 0}};

// No entry is above zero. The middle-game half is best on b1 and g1 (-2) and worst on d8 and e8
// (-97); the endgame half peaks at 0 on d5 and e5.
const Shape king_shape[64] = {
    {-64, -72}, {-58, -52}, {-81, -40}, {-97, -36}, {-97, -36}, {-81, -40}, {-58, -52}, {-64, -72},
    {-57, -52}, {-51, -32}, {-75, -20}, {-91, -16}, {-91, -16}, {-75, -20}, {-51, -32}, {-57, -52},
    {-50, -40}, {-44, -20}, {-69, -8},  {-86, -4},  {-86, -4},  {-69, -8},  {-44, -20}, {-50, -40},
    {-43, -36}, {-37, -16}, {-63, -4},  {-80, 0},   {-80, 0},   {-63, -4},  {-37, -16}, {-43, -36},
    {-36, -40}, {-30, -20}, {-57, -8},  {-75, -4},  {-75, -4},  {-57, -8},  {-30, -20}, {-36, -40},
    {-29, -52}, {-23, -32}, {-51, -20}, {-70, -16}, {-70, -16}, {-51, -20}, {-23, -32}, {-29, -52},
    {-13, -72}, {-7, -52},  {-36, -40}, {-56, -36}, {-56, -36}, {-36, -40}, {-7, -52},  {-13, -72},
    {-8, -100}, {-2, -80},  {-32, -68}, {-53, -64}, {-53, -64}, {-32, -68}, {-2, -80},  {-8, -100}};

// The queen's shape only depends on the ring of the square: edge, next ring, centre ring, centre.
int queen_shape(int s) {
    static const int by_ring[4] = {-6, 0, 5, 9};
    int f = s & 7, r = s >> 3;
    // Folding file and rank onto their nearer edge gives 0 to 3, and the smaller one is the ring,
    // so the index stays inside by_ring. For c2, file 2 and rank 1 give ring 1 and the value 0; d4
    // gives ring 3 and 9.
    int ring = f < 7 - f ? f : 7 - f;
    int rr = r < 7 - r ? r : 7 - r;
    if (rr < ring) ring = rr;
    return by_ring[ring];
}

// Square s of the board read from a grid whose first row is rank 8.
PackedScore shape_at(const Shape* grid, int s) {
    // Only the rank is turned over, the file stays: e1 is square 4 and reads entry 60, in the last
    // row.
    const Shape& e = grid[(7 - (s >> 3)) * 8 + (s & 7)];
    return pack(e.mg, e.eg);
}

PackedScore param(int i) {
    return params[i];
}

// Square-root mobility curve: zero at the typical count, slope c near it.
void build_mobility(PackedScore* out, int entries, PackedScore slope, int typical) {
    const double k = 1.5;
    const double sk = std::sqrt(k);
    // The rise of the root curve across one step centred on the typical count; the two sk terms
    // cancel. Dividing by it makes the slope weight the gain per extra square near that count.
    const double denom = (std::sqrt(typical + 2 + 0.0) - sk) - (std::sqrt(typical + 1 + 0.0) - sk);
    int lane[2] = {mg_of(slope), eg_of(slope)};
    int64_t at_typical[2];
    for (int l = 0; l < 2; ++l)
        at_typical[l] = int64_t(lane[l] * (std::sqrt(typical + k) - sk) / denom);
    for (int x = 0; x < entries; ++x) {
        int64_t v[2];
        // Each value is truncated before the subtraction, so out[typical] is exactly 0. With the
        // default knight slope of 58 and typical count 6, the middle-game lane gives 480 at 6 and
        // 536 at 7, hence 56 for the seventh square; no moves at all gives -480.
        for (int l = 0; l < 2; ++l) v[l] = int64_t(lane[l] * (std::sqrt(x + k) - sk) / denom);
        out[x] = pack(int(v[0] - at_typical[0]), int(v[1] - at_typical[1]));
    }
}

void build_count_table(PackedScore* out, int entries, PackedScore w, int offset) {
    for (int n = 0; n < entries; ++n) out[n] = pair_mul(w, n + offset);
}

// Each lane sign-extended, scaled in double precision and truncated toward zero.
PackedScore scale_lanes(PackedScore s, double f) {
    return pack(int(int64_t(mg_of(s) * f)), int(int64_t(eg_of(s) * f)));
}

void build_passed() {
    PackedScore p = param(P_PASSED), inc = param(P_PPINC);
    // Indexed by the pawn's rank from its owner's side. The increment grows in triangular steps 1,
    // 3, 6, 10 from the fourth rank on, so a default pawn on the seventh gets 14 + 10 * 100 = 1014
    // and 23 + 10 * 160 = 1623. The first and last ranks stay zero.
    PackedScore v[8] = {0,
                        p,
                        p,
                        ps_add(p, inc),
                        ps_add(p, pair_mul(inc, 3)),
                        ps_add(p, pair_mul(inc, 6)),
                        ps_add(p, pair_mul(inc, 10)),
                        0};
    for (int s = 0; s < 64; ++s) {
        passed_tab[WHITE][s] = v[s >> 3];
        passed_tab[BLACK][s] = v[7 - (s >> 3)];
    }
    for (int c = 0; c < 2; ++c)
        for (int s = 0; s < 64; ++s) {
            PackedScore t = passed_tab[c][s];
            // With the default 14 and 23 of a second-rank pawn, the free table gets 5 and 9 and
            // the stuck table -1 and -2.
            passed_free_tab[c][s] = scale_lanes(t, 0.4);
            passed_stuck_tab[c][s] = scale_lanes(t, -0.1);
            // Three quarters in integer arithmetic, also cut toward zero: 14 and 23 become 10 and
            // 17.
            candidate_tab[c][s] =
                pack(int(int64_t(mg_of(t)) * 3 / 4), int(int64_t(eg_of(t)) * 3 / 4));
        }
}

void build_pst() {
    memset(pst, 0, sizeof pst);
    build_passed();

    static const int R[8] = {0, -1, 0, 2, 4, 6, 6, 0};
    static const int F[8] = {-12, -2, 4, 10, 10, 4, -2, -12};
    static const int E[8] = {3, 1, -1, -3, -3, -1, 1, 3};
    PackedScore pt = param(P_PTABM);
    int64_t tm = mg_of(pt), te = eg_of(pt);
    for (int s = 0; s < 64; ++s) {
        int f = s & 7, r = s >> 3;
        int64_t mg = (R[r] + F[f]) * tm;
        // On the d and e files the rank term counts twice in the middle game. A pawn on e4 with
        // the default weight 10 gets (2 + 10) * 10 + 2 * 10 = 140, and (-3 + 2) * 10 = -10 for the
        // endgame.
        if (f == 3 || f == 4) mg += R[r] * tm;
        int64_t eg = (E[f] + R[r]) * te;
        PackedScore v = pack(int(mg), int(eg));
        pst[WHITE][board::PAWN][s] = v;
        // s ^ 56 flips the rank and keeps the file. Black's entry is negated, so adding up entries
        // of both sides gives White minus Black.
        pst[BLACK][board::PAWN][s ^ 56] = ps_neg(v);
    }

    for (int s = 0; s < 64; ++s) {
        // Weight times shape, lane by lane: a knight on e5 has shape 5, 5 and the default weight
        // 30, 12, which gives 150 and 60 before material is added.
        pst[WHITE][board::KNIGHT][s] = pair_mul(param(P_NTABM), shape_at(knight_shape, s));
        pst[WHITE][board::BISHOP][s] = pair_mul(param(P_BTABM), shape_at(bishop_shape, s));
        pst[WHITE][board::ROOK][s] = pair_mul(param(P_RTABM), shape_at(rook_shape, s));
        int q = queen_shape(s);
        pst[WHITE][board::QUEEN][s] = pair_mul(param(P_QTABM), pack(q, q));
        pst[WHITE][board::KING][s] = pair_mul(param(P_KTABM), shape_at(king_shape, s));
    }
    // Needs White's finished tables, since it reads the mirrored square, and has to come before
    // the material loop, which subtracts Black's material itself. Pawns are left out because both
    // colours were filled above.
    for (int t = board::KNIGHT; t <= board::KING; ++t)
        for (int s = 0; s < 64; ++s) pst[BLACK][t][s] = ps_neg(pst[WHITE][t][s ^ 56]);

    piece_cp[0] = 0;
    piece_cp[board::KING] = 0;
    for (int t = board::PAWN; t <= board::QUEEN; ++t) {
        // Relies on P_PVAL to P_QVAL being consecutive and in the same order as the piece types
        // PAWN to QUEEN.
        PackedScore m = param(P_PVAL + t - 1);
        int a = mg_of(m), b = eg_of(m);
        // The larger of the two stage values, divided by ten: the default pawn, 850 and 1150,
        // becomes 115.
        piece_cp[t] = (a > b ? a : b) / 10;
    }

    for (int t = board::PAWN; t <= board::QUEEN; ++t) {
        PackedScore m = param(P_PVAL + t - 1);
        for (int s = 0; s < 64; ++s) {
            pst[WHITE][t][s] = ps_add(pst[WHITE][t][s], m);
            pst[BLACK][t][s] = ps_sub(pst[BLACK][t][s], m);
        }
    }
}

} // namespace

// Lanes are multiplied separately, so nothing carries from one into the other. Signs need no
// special case: -1 is held as 0x7FFFFFFF, and times 5 its low 31 bits are 0x7FFFFFFB, which is -5.
// The true product has to fit a signed 31-bit lane to read back correctly.
PackedScore pair_mul(PackedScore a, PackedScore b) {
    // Unsigned products wrap without undefined behaviour; masking keeps the
    // low 31 bits, which is the lane's value modulo 2^31.
    uint32_t mg = uint32_t(a >> 32) * uint32_t(b >> 32);
    uint32_t eg = uint32_t(a) * uint32_t(b);
    return (uint64_t(mg & 0x7FFFFFFFu) << 32) | (eg & 0x7FFFFFFFu);
}

PackedScore pair_mul(PackedScore a, int n) {
    return pair_mul(a, pack(n, n));
}

void set_default_params() {
    for (int i = 0; i < NUM_PARAMS; ++i)
        params[i] = pack(param_defaults[i][0], param_defaults[i][1]);
}

// Reads nothing but params and overwrites the tables in place, so it can be repeated after any
// weight change, but no evaluation may run meanwhile.
void build_eval_tables() {
    for (int n = 0; n < 256; ++n) {
        int runs = 0;
        // A run starts at a set bit whose lower neighbour is clear; the test for i == 0 avoids a
        // shift by -1. Files a, b, e, f and h make three runs.
        for (int i = 0; i < 8; ++i)
            if ((n >> i & 1) && (i == 0 || !(n >> (i - 1) & 1))) ++runs;
        // The first island is free, and a side without pawns also gets 0 instead of -1. Three
        // islands cost twice the weight, -60 and -120 by default.
        islands_tab[n] = pair_mul(param(P_ISLANDS), runs > 1 ? runs - 1 : 0);
    }

    // The last argument is the move count that scores zero. The table sizes exceed the most
    // squares each piece can reach: 8, 13, 14 and 27.
    build_mobility(knight_mob, 16, param(P_NMOB), 6);
    build_mobility(bishop_mob, 16, param(P_BMOB), 7);
    build_mobility(rook_mob, 16, param(P_RMOB), 8);
    build_mobility(queen_mob, 32, param(P_QMOB), 14);

    for (int n = 0; n < 96; ++n) {
        // Quadratic from 2 upward and flat after 41, where (41 - 2)^2 = 1521 meets the cap without
        // a jump. With the default weight 5, index 10 gives 64 * 5 = 320.
        int s = n < 2 ? 0 : n <= 41 ? (n - 2) * (n - 2) : 1521;
        king_attack[n] = pair_mul(param(P_KSAREA), s);
    }

    static const int pp_dist[8] = {13, 9, 6, 4, 3, 2, 1, 0};
    // Both kings use this table, each for its own side. With the default endgame weight 30, an own
    // king 2 from the stop square and an enemy king 5 away give 180 - 60 = 120 to the pawn's side.
    for (int n = 0; n < 8; ++n) king_pp_dist[n] = pair_mul(param(P_KPPDIST), pp_dist[n]);

    build_count_table(pdoubled_tab, 9, param(P_PDOUBLED), 0);
    build_count_table(duofended_tab, 9, param(P_DUOFENDED), 0);
    build_count_table(isoh_tab, 9, param(P_ISOH), 0);
    build_count_table(isoo_tab, 9, param(P_ISOO), 0);
    build_count_table(pbkwd_tab, 9, param(P_PBKWD), 0);
    build_count_table(blockedopen_tab, 9, param(P_BLOCKEDOPEN), 0);
    build_count_table(pmob_tab, 9, param(P_PMOB), 0);
    build_count_table(minorbehind_tab, 9, param(P_MINORBEHIND), 0);
    build_count_table(bwp_tab, 9, param(P_BWP), 0);
    for (int n = 0; n < 9; ++n) bwp_neg_tab[n] = pair_mul(param(P_BWP), -n);
    // The offset makes five the neutral count: a default knight weight of 25 gives -125 at 0 and
    // 75 at 8, while the rook's -25 turns this round.
    build_count_table(nwp_tab, 9, param(P_NWP), -5);
    build_count_table(rwp_tab, 9, param(P_RWP), -5);
    build_count_table(pthreat_tab, 18, param(P_PTHREAT), 0);
    build_count_table(outpost_tab, 18, param(P_OUTPOST), 0);
    build_count_table(predundant_tab, 18, param(P_PREDUNDANT), 0);

    // Computed in double precision: with 1/24 held as the nearest double the
    // exact halves (phases 6 and 18 with the built-in weights) round up, giving
    // 38 and 73.
    const double inv24 = 1.0 / 24.0;
    int hmg = mg_of(param(P_HMB)), heg = eg_of(param(P_HMB));
    for (int p = 0; p <= 24; ++p) {
        // Phase 24 takes the middle-game weight in full and phase 0 the endgame one. At phase 6
        // the defaults give 18 * 20 + 6 * 90 = 900, and 900 / 24 is 37.5.
        double sum = double(int64_t(24 - p) * heg + int64_t(p) * hmg);
        tempo_tab[p] = int(int64_t(sum * inv24 + 0.5));
    }

    static const int shelter[8] = {0, 27, 22, 10, 5, 0, 0, 0};
    static const int storm[8] = {6, 0, 0, 6, 13, 45, 0, 0};
    for (int n = 0; n < 8; ++n) {
        // Indexed by the pawn's rank from its owner's side. A default shelter pawn on its second
        // rank is worth 27 * 10 = 270, and king_terms adds that twice on the king's own file.
        shelter_tab[n] = pair_mul(param(P_KSDEFM), shelter[n]);
        storm_tab[n] = pair_mul(param(P_KSATTM), storm[n]);
    }

    build_pst();
}

PackedScore compute_psq(const board::Position& p) {
    // Sums from scratch over both colours, kings included. Plain addition is enough because
    // Black's entries carry their sign and material is already in the table.
    PackedScore sum = 0;
    for (int c = 0; c < 2; ++c)
        for (int t = board::PAWN; t <= board::KING; ++t)
            for (Bitboard b = p.pieces[c][t]; b;)
                sum = ps_add(sum, pst[c][t][board::pop_lowest(b)]);
    return sum;
}

// Bishops count 1, rooks 2 and queens 6; pawns and knights count nothing. The starting position
// gives 4 + 8 + 12 = 24. The sum is not capped, so promotions can take it past 24, the last index
// of tempo_tab.
int compute_phase(const board::Position& p) {
    int n = 0;
    for (int c = 0; c < 2; ++c)
        n += board::popcount(p.pieces[c][board::BISHOP]) +
             2 * board::popcount(p.pieces[c][board::ROOK]) +
             6 * board::popcount(p.pieces[c][board::QUEEN]);
    return n;
}

} // namespace eval
