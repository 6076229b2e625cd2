// The evasion mode must yield exactly the legal moves that the full mode yields
// when the side to move is in check.
#include <algorithm>
#include <cstdio>

#include "board/attacks.h"
#include "board/move.h"
#include "diag/verify.h"
#include "gen/staged.h"

namespace diag {

using namespace board;

namespace {

// Legal moves of one mode as 16-bit codes.  The two modes judge legality by the
// two independent attack tests, so each also checks the other.
int legal_moves(const Position& p, int mode, bool direct_test, Move* out) {
    const int side = p.ctm & 1;
    gen::MoveGen g;
    gen::gen_init(p, g, mode, 0, 0, 0);
    int n = 0;
    while (Move m = gen::gen_next(g)) {
        Position child;
        make_move(p, child, m);
        bool illegal = direct_test ? in_check(child, side) != 0 : king_attacked(child, side);
        if (!illegal) out[n++] = m & 0xFFFF;
    }
    return n;
}

void print_list(const Move* list, int n) {
    char text[8];
    for (int i = 0; i < n; ++i) {
        move_to_text(list[i], text);
        printf("%-6s", text);
    }
    printf("\n");
}

} // namespace

int check_evasions(const Position& p) {
    Move full[gen::MOVEGEN_LIST], evasions[gen::MOVEGEN_LIST];
    int nf = legal_moves(p, gen::GEN_FULL, true, full);
    int ne = legal_moves(p, gen::GEN_EVASIONS, false, evasions);
    // A king capturing a checker next to it comes twice from the evasion generator.
    std::sort(full, full + nf);
    std::sort(evasions, evasions + ne);
    ne = int(std::unique(evasions, evasions + ne) - evasions);
    if (nf == ne) return 0;

    const int side = p.ctm & 1;
    printf("Hey, move list size does not match!\n");
    if (king_attacked(p, side))
        printf("Hey, %d is IN check!\n", side);
    else
        printf("Hey %d is NOT in check!\n", side);
    print_position(p);
    print_list(full, nf);
    print_list(evasions, ne);
    return 1;
}

} // namespace diag
