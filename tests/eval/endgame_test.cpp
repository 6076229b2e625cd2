// The king-and-pawn bitbase, its score and the scaling of endings.
#include "eval_fixture.h"

namespace {

using evaltest::EvalTest;

// Turns a name into a square number with a1 = 0 and h8 = 63: "e4" gives 3 * 8 + 4 = 28. The name
// is not checked, so it must be a lower-case file followed by a rank.
int sq(const char* name) {
    return (name[1] - '1') * 8 + (name[0] - 'a');
}

// Files and ranks are compared separately so that the board edge does not wrap: h1 (7) and a2 (8)
// are neighbours as numbers, but their files differ by 7. A square counts as adjacent to itself.
bool adjacent(int a, int b) {
    int df = (a & 7) - (b & 7), dr = (a >> 3) - (b >> 3);
    return df >= -1 && df <= 1 && dr >= -1 && dr <= 1;
}

TEST_F(EvalTest, BitbaseCountsOverTheWholeLayout) {
    int legal = 0, wins = 0;
    for (int p = 0; p < 24; ++p) {
        // The 24 pawn slots are files a to d on ranks 2 to 7: slot 0 is a2 (8) and slot 23 is d7
        // (51). Pawns on files e to h are reached by mirroring.
        int ps = (p / 4 + 1) * 8 + p % 4;
        // The pawn walks toward rank 1 in this frame.
        int att1 = (ps & 7) > 0 ? ps - 9 : -1, att2 = (ps & 7) < 7 ? ps - 7 : -1;
        for (int k = 0; k < 64; ++k)
            for (int w = 0; w < 64; ++w)
                for (int m = 0; m < 2; ++m) {
                    if (k == w || adjacent(k, w) || k == ps || w == ps) continue;
                    // With m = 1 the pawn's side is to move, so the other king w cannot already
                    // stand attacked by the pawn. An attack square of -1 lies off the board and
                    // matches no king.
                    if (m == 1 && (w == att1 || w == att2)) continue;
                    ++legal;
                    // One bit per position, lowest bit of each byte first. Slot 1 with k = 2, w =
                    // 3 and m = 1 gives (4096 + 128 + 3) * 2 + 1 = 8455, which is bit 7 of byte
                    // 1056. The bitbase must be built with this same layout.
                    int index = ((p * 4096) + k * 64 + w) * 2 + m;
                    wins += (eval::kpk_bitbase[index / 8] >> (index % 8)) & 1;
                }
    }
    EXPECT_EQ(legal, 165676);
    EXPECT_EQ(wins, 111282);
}

TEST_F(EvalTest, BitbaseExamples) {
    struct Row {
        const char* strong_king;
        const char* pawn;
        const char* weak_king;
        int strong_to_move, win;
    };
    const Row rows[] = {
        {"e4", "e5", "e2", 0, 1}, // the lone king must give way
        {"e4", "e5", "e2", 1, 0}, // the pawn side loses the opposition
        {"h8", "e2", "a8", 1, 1}, // the pawn runs
        {"a8", "a7", "a1", 0, 0}, // rook's pawn, lone king in front
        {"a8", "a7", "a1", 1, 0},
        // The same positions mirrored left to right give the same answers.
        {"d4", "d5", "d2", 0, 1},
        {"d4", "d5", "d2", 1, 0},
        {"a8", "d2", "h8", 1, 1},
        {"h8", "h7", "h1", 1, 0},
    };
    // The squares are in the bitbase's own frame, where the pawn queens on rank 1. A pawn on e2 is
    // therefore one step from queening, and a king on a1 stands in front of a pawn on a7.
    for (const Row& r : rows)
        EXPECT_EQ(eval::kpk_probe(sq(r.strong_king), sq(r.pawn), sq(r.weak_king), r.strong_to_move),
                  r.win)
            << r.strong_king << " " << r.pawn << " " << r.weak_king << " " << r.strong_to_move;
}

TEST_F(EvalTest, KingAndPawnScores) {
    // Scores are from White's side whoever is to move, so a won ending for White is 404 with
    // either colour to play. A drawn one is not 0 but 3 in favour of the pawn's owner, hence -3
    // when the pawn is Black.
    struct Row {
        const char* fen;
        int score;
    };
    const Row rows[] = {
        {"4k3/8/4K3/4P3/8/8/8/8 w - -", 404},
        {"4k3/8/4K3/4P3/8/8/8/8 b - -", 404},
        {"8/4k3/8/4K3/4P3/8/8/8 b - -", 388},
        {"8/4k3/8/4K3/4P3/8/8/8 w - -", 3},
        {"8/8/8/8/8/pk6/8/K7 b - -", -3},
        // Colours swapped and the board turned over: the same results for Black.
        {"8/8/8/8/4p3/4k3/8/4K3 b - -", -404},
        {"8/8/8/4p3/4k3/8/4K3/8 w - -", -388},
        {"8/8/8/4p3/4k3/8/4K3/8 b - -", -3},
    };
    for (const Row& r : rows) {
        board::Position p = evaltest::from_fen(r.fen);
        EXPECT_EQ(eval::kpk_score(p), r.score) << r.fen;
    }
}

TEST_F(EvalTest, ScaleEndgame) {
    // v is the score before scaling, positive when White is ahead, and wsig and bsig are each
    // side's piece material as handed to the function. The wanted values show the factor: 240 to
    // 312 is 1.3, 1000 to 100 is a tenth. With Black ahead, -1001 * 0.35 = -350.35 is wanted as
    // -350.
    struct Row {
        const char* what;
        const char* fen;
        int v, wsig, bsig, want;
    };
    const Row rows[] = {
        {"kings and pawns only", "4k3/4p3/8/8/8/8/4P3/4K3 w - -", 240, 0, 0, 312},
        {"kings and pawns only, Black ahead", "4k3/4p3/8/8/8/8/4P3/4K3 w - -", -240, 0, 0, -312},
        {"rook against bishop, no pawns", "4k3/8/8/8/2b5/8/8/R3K3 w - -", 1000, 40, 28, 100},
        {"knight against nothing, no pawns", "4k3/8/8/8/8/8/8/N3K3 w - -", 1000, 24, 0, 100},
        {"queen against nothing, no pawns", "4k3/8/8/8/8/8/8/Q3K3 w - -", 1000, 72, 0, 400},
        {"White ahead with two pawns", "4k3/8/8/8/8/8/PP6/R3K2r w - -", 1000, 40, 40, 700},
        {"White behind, Black with six pawns", "4k3/pppppp2/8/8/8/8/PP6/R3K2r w - -", -1000, 40, 40,
         -1000},
        {"lone bishops on both colours, 3 against 2 pawns", "4k3/pp6/8/2b5/8/8/PPP5/4KB2 w - -",
         1000, 28, 28, 400},
        {"the same with Black ahead", "4k3/pp6/8/2b5/8/8/PPP5/4KB2 w - -", -1001, 28, 28, -350},
        {"lone bishops both on light squares", "4k3/pp6/8/3b4/8/8/PPP5/4KB2 w - -", 1000, 28, 28,
         800},
        {"lone bishops both on dark squares", "4k3/pp6/8/2b5/8/8/PPP5/2B1K3 w - -", 1000, 28, 28,
         400},
        {"bishops and rooks, phase 6", "r3k3/pp6/8/2b5/8/8/PPP5/R3KB2 w - -", 1000, 68, 68, 720},
        {"bishops, rooks and queens, phase 18", "r2qk3/pp6/8/2b5/8/8/PPP5/R2QKB2 w - -", 1000, 140,
         140, 800},
        {"five pawns for the side ahead", "4k3/8/8/8/8/8/PPPPP3/R3K2r w - -", 1000, 40, 40, 1000},
    };
    for (const Row& r : rows) {
        board::Position p = evaltest::from_fen(r.fen);
        EXPECT_EQ(eval::scale_endgame(p, r.v, r.wsig, r.bsig), r.want) << r.what;
    }
}

} // namespace
