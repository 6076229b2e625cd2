// Evaluation weights (the personality), the packed score type and every table
// derived from the weights.
#pragma once
#include <cstdint>

#include "board/position.h"

namespace eval {

// A middle-game lane (high 32 bits) and an endgame lane (low 32 bits), each a
// 31-bit two's-complement number; arithmetic works lane by lane modulo 2^31.
using PackedScore = uint64_t;

constexpr uint64_t LANE_MASK = 0x7FFFFFFF7FFFFFFFull;

inline PackedScore pack(int mg, int eg) {
    return (uint64_t(uint32_t(mg) & 0x7FFFFFFFu) << 32) | (uint32_t(eg) & 0x7FFFFFFFu);
}
inline int lane_value(uint32_t v) {
    return int32_t(v << 1) >> 1;
}
inline int mg_of(PackedScore s) {
    return lane_value(uint32_t(s >> 32));
}
inline int eg_of(PackedScore s) {
    return lane_value(uint32_t(s));
}
inline PackedScore ps_add(PackedScore a, PackedScore b) {
    return (a + b) & LANE_MASK;
}
inline PackedScore ps_sub(PackedScore a, PackedScore b) {
    // Adding 2^31 to each lane first keeps the low lane from borrowing from the high one.
    return ((a | 0x8000000080000000ull) - b) & LANE_MASK;
}
inline PackedScore ps_neg(PackedScore a) {
    return ps_sub(0, a);
}
PackedScore pair_mul(PackedScore a, PackedScore b);
PackedScore pair_mul(PackedScore a, int n);

constexpr int NUM_PARAMS = 43;
enum ParamIndex {
    P_PMOB,
    P_NMOB,
    P_BMOB,
    P_RMOB,
    P_ROPEN,
    P_RHALF,
    P_QMOB,
    P_BLOCKEDOPEN,
    P_KPPDIST,
    P_NTABM,
    P_BTABM,
    P_RTABM,
    P_QTABM,
    P_KTABM,
    P_LUFTP,
    P_KSAREA,
    P_KSDEFM,
    P_KSATTM,
    P_PTHREAT,
    P_OUTPOST,
    P_MINORBEHIND,
    P_PVAL,
    P_NVAL,
    P_BVAL,
    P_RVAL,
    P_QVAL,
    P_BPAIR,
    P_RPAIR,
    P_QPAIR,
    P_PDOUBLED,
    P_PREDUNDANT,
    P_ISLANDS,
    P_ISOH,
    P_ISOO,
    P_DUOFENDED,
    P_PBKWD,
    P_PASSED,
    P_PPINC,
    P_PTABM,
    P_NWP,
    P_BWP,
    P_RWP,
    P_HMB
};

extern const char* const param_names[NUM_PARAMS];
extern const int param_defaults[NUM_PARAMS][2]; // mg, eg
extern PackedScore params[NUM_PARAMS];          // the weights in force

// Derived tables.
extern PackedScore pst[2][8][64];
extern PackedScore knight_mob[16];
extern PackedScore bishop_mob[16];
extern PackedScore rook_mob[16];
extern PackedScore queen_mob[32];
extern PackedScore king_attack[96];
extern PackedScore king_pp_dist[8];
extern PackedScore islands_tab[256];
extern PackedScore shelter_tab[8];
extern PackedScore storm_tab[8];
extern int tempo_tab[25];
extern PackedScore passed_tab[2][64];
extern PackedScore passed_free_tab[2][64];
extern PackedScore passed_stuck_tab[2][64];
extern PackedScore candidate_tab[2][64];
extern int piece_cp[7];

// Count tables: parameter x n, lane-wise.
extern PackedScore pdoubled_tab[9];
extern PackedScore duofended_tab[9];
extern PackedScore isoh_tab[9];
extern PackedScore isoo_tab[9];
extern PackedScore pbkwd_tab[9];
extern PackedScore blockedopen_tab[9];
extern PackedScore pmob_tab[9];
extern PackedScore minorbehind_tab[9];
extern PackedScore bwp_tab[9];     // bwp x n
extern PackedScore bwp_neg_tab[9]; // bwp x (-n)
extern PackedScore nwp_tab[9];     // nwp x (n - 5)
extern PackedScore rwp_tab[9];     // rwp x (n - 5)
extern PackedScore pthreat_tab[18];
extern PackedScore outpost_tab[18];
extern PackedScore predundant_tab[18];

// Sets the weights to the built-in defaults (does not rebuild the tables).
void set_default_params();
// Rebuilds every derived table, then empties the transposition table and ETable.
void build_eval_tables();
// Loads a personality file; a missing file, "" or "<empty>" change nothing.
void load_personality(const char* path);

PackedScore compute_psq(const board::Position& p);
int compute_phase(const board::Position& p);

} // namespace eval
