// Perft counts of positions from start setups other than the standard one,
// each count checked against an independent move generator.  The castling
// field comes in every form: file letters, KQkq naming the outermost rooks,
// and a letter for a rook that is not the outermost one.
#pragma once
#include <cstdint>
#include <ostream>

namespace test_support {

struct Chess960Perft {
    const char* name;
    const char* fen;
    int depth;
    uint64_t nodes;
};

inline void PrintTo(const Chess960Perft& c, std::ostream* os) {
    *os << c.name;
}

inline constexpr Chess960Perft chess960_perft[] = {
    // A published position of the usual Chess960 perft collection.
    {"published", "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", 4, 326672},
    // King on g1: castling with the h-rook leaves the king where it is; the
    // b-rook's castling carries the king across the whole rank.
    {"king_stays", "1r4kr/pppppppp/8/8/8/8/PPPPPPPP/1R4KR w HBhb - 0 1", 4, 317204},
    {"king_crosses_open_rank", "1r4kr/8/8/8/8/8/8/1R4KR w HBhb - 0 1", 4, 237166},
    // Rook on f1: it is already on its destination (KQkq names f1 and a1).
    {"rook_stays", "rk3r2/pppppppp/8/8/8/8/PPPPPPPP/RK3R2 w KQkq - 0 1", 4, 314956},
    // King f1, rook g1: the king lands on the rook's square and the rook on the king's.
    {"king_and_rook_swap", "r4kr1/pp1ppppp/8/8/8/8/PP1PPPPP/R4KR1 w AGag - 0 1", 4, 230332},
    // The castling rook is the inner one of its wing (E), the h-rook stays.
    {"inner_rook", "2k1r2r/8/8/8/8/8/8/2K1R2R w Ee - 0 1", 4, 264725},
    // The b-rook shields the king on c1 from the queen on a1: castling with it
    // would leave the king attacked along the rank.
    {"rook_shields_king", "3rk2r/8/8/8/8/8/8/qRK4R w BHk - 0 1", 4, 203169},
    // The king's destination g1 is the rook's square, attacked through it from h1.
    {"destination_behind_rook", "2k5/8/8/8/8/8/8/2b2KRr w G - 0 1", 4, 24035},
    // Black castles; the white queen on a1 is shielded by the b-rook.
    {"black_to_move", "1rk3r1/8/8/8/8/8/8/qRK3R1 b bg - 0 1", 4, 342331},
};

} // namespace test_support
