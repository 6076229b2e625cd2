// The FEN reader on arbitrary text; every position the engine agrees to play
// from then goes through a two-ply perft, with the records made along the way
// checked against their from-scratch keys, and through a two-ply search whose
// answer must be a legal move.  A text whose castling field reads as another
// start setup's goes through the same again as that record.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "board/attacks.h"
#include "board/keys.h"
#include "board/move.h"
#include "gen/movetext.h"
#include "harness.h"
#include "search/driver.h"

namespace {

char fen[512];
board::Position root;

bool fen_read = false;
bool any_setup = false;

void read_it(void*) {
    fen_read = board::read_fen(root, fen, any_setup) == nullptr;
}

void check_record(const board::Position& c) {
    for (int s = 0; s < 2; ++s) {
        board::Bitboard all = 0;
        for (int t = 1; t <= 6; ++t) {
            if (all & c.pieces[s][t]) fuzz::fail("piece sets overlap in", fen);
            all |= c.pieces[s][t];
        }
        if (all != c.pieces[s][0]) fuzz::fail("side set is not the union of its pieces in", fen);
    }
    if (c.pieces[0][0] & c.pieces[1][0]) fuzz::fail("both sides on one square in", fen);
    if (c.key != board::full_key(c)) fuzz::fail("key differs from its recomputation in", fen);
    if (c.pkey != board::pawn_key(c)) fuzz::fail("pawn key differs from its recomputation in", fen);
}

uint64_t perft(const board::Position& p, int depth) {
    board::Move moves[256];
    int n = fuzz::legal_moves(p, moves);
    if (depth == 1) return uint64_t(n);
    uint64_t total = 0;
    for (int i = 0; i < n; ++i) {
        board::Position c;
        board::make_move(p, c, moves[i]);
        check_record(c);
        // The text of every move must make the same move again.
        char text[8];
        board::move_to_text(moves[i], text);
        board::Position again;
        if (!gen::text_to_move(p, again, text) || again.key != c.key)
            fuzz::fail("move text does not make its move:", text);
        total += perft(c, depth - 1);
    }
    return total;
}

// Every check on the record read from fen.
void check_position() {
    check_record(root);

    // The writer's text reads back as the same board and side.
    char out[128];
    board::write_fen(root, out);
    if (strlen(out) > 77) fuzz::fail("written FEN too long:", out);
    board::Position back;
    board::read_fen(back, out);
    if (memcmp(back.pieces, root.pieces, sizeof root.pieces) != 0 ||
        board::side_to_move(back) != board::side_to_move(root))
        fuzz::fail("written FEN reads back differently:", out);

    // Both forms of the castling field, read for any start setup, give back the
    // same rights (a standard record's among them).
    for (board::CastlingForm form : {board::CASTLING_LETTERS, board::CASTLING_FILES}) {
        char field[8], text[128];
        board::write_castling(root, field, form);
        board::write_fen(root, out);
        out[strlen(out) - 4] = '\0'; // the board and side, without " - -"
        snprintf(text, sizeof text, "%s %s -", out, field);
        board::Position q;
        board::read_fen(q, text, true);
        // The standard key term follows the disturbed squares, which two
        // readings of the same rights may set differently; the other term
        // follows the rights alone.
        bool same = q.chess960 == root.chess960 &&
                    (!root.chess960 ||
                     board::castle_key(q, q.moved) == board::castle_key(root, root.moved));
        for (int side = 0; side < 2; ++side)
            for (int wing = board::KING_SIDE; wing <= board::QUEEN_SIDE; ++wing)
                same &= board::castle_right(q, side, wing) == board::castle_right(root, side, wing);
        if (!same) fuzz::fail("castling field reads back differently:", text);
    }

    perft(root, 2);

    board::Move moves[256];
    int legal = fuzz::legal_moves(root, moves);
    char answer[16];
    fuzz::search_answer(root, 2, answer, sizeof answer);
    if (legal > 0 ? !fuzz::is_legal_text(root, answer) : strcmp(answer, "0000") != 0)
        fuzz::fail("bestmove is not a legal move:", answer);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::start_engine();
    fuzz::to_text(data, size, fen, sizeof fen);
    for (bool any : {false, true}) {
        any_setup = any;
        if (fuzz::run_guarded(read_it, nullptr) != -1 || !fen_read) return 0; // not a position
        if (!fuzz::playable(root)) return 0;
        if (any && !root.chess960) return 0; // the standard record again
        check_position();
    }
    return 0;
}
