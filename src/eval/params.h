// Evaluation weights (the personality), the packed score type and every table
// derived from the weights.
#pragma once
#include <cstdint>

#include "board/position.h"
#include "board/psq.h"

namespace eval {

using board::eg_of;
using board::LANE_MASK;
using board::lane_value;
using board::mg_of;
using board::pack;
using board::PackedScore;
using board::ps_add;
using board::ps_neg;
using board::ps_sub;
using board::pst;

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
// Rebuilds every derived table (the piece-square table included).  Scores
// cached under the old weights are the caller's to empty.
void build_eval_tables();
// Loads a personality file; a missing file, "" or "<empty>" change nothing.
// Returns 1 when the weights were replaced, 0 when they were left alone.
int load_personality(const char* path);

PackedScore compute_psq(const board::Position& p);
int compute_phase(const board::Position& p);

} // namespace eval
