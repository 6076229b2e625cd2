#!/usr/bin/env python3
"""A game of a hundred moves a side played by the engine against itself through
`position startpos moves ...` and clock-driven `go`; every bestmove, and every
ponder move in the position after it, is checked against the independent rules
of chess in chess_rules.py; and the checked conversation of the other tests
knows the castling rights and en-passant square of the position it checks
answers in, which the engine's own account of a position leaves out.

Usage: test_search_game.py ORLO_BINARY [ORLO_TOOLS_BINARY]
"""
import os
import sys

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import engine  # noqa: E402
from chess_rules import Position, perft  # noqa: E402
from engine import WAIT, CheckedEngine, Engine  # noqa: E402

PLIES = 200  # a hundred moves of each side


def check_generator():
    # The generator of this test must itself be right: known perft counts.
    assert perft(Position(), 3) == 8902


def test_game():
    check_generator()
    with Engine() as e:
        print("%d plies played" % play_game(e))


def test_checked_answers_know_en_passant_and_castling_rights():
    with CheckedEngine() as e:
        # After d2d4 beside the pawn on e4, the capture en passant and the
        # knight's recapture are the answer and ponder move a weakened search
        # once gave, refused by a check that did not know the square.
        e.set_position("position fen 4k3/8/8/4N3/4p3/8/3P4/4K3 w - - 0 1 moves d2d4")
        e.check_answer("bestmove e4d3 ponder e5d3")
        e.search("go depth 6")
        # The rook went away and back: the board still allows castling, the rules do not.
        e.set_position("position startpos moves g2g3 g7g6 g1f3 g8f6 f1g2 f8g7 h1g1 h8g8 g1h1 g8h8")
        e.check_answer("bestmove e2e4 ponder e7e5")
        for wrong in ("bestmove e1g1", "bestmove e2e4 ponder e5e4", "bestmove e4d3"):
            try:
                e.check_answer(wrong)
            except AssertionError:
                continue
            raise AssertionError(f"{wrong!r} passed the check")
        e.quit_cleanly()


def play_game(e):
    """Plays the game on the engine; returns the number of plies."""
    e.send("uci\nucinewgame\nisready\n")
    board = Position()
    moves = []
    clock = [3000, 3000]  # milliseconds, as a front end would keep them
    for ply in range(PLIES):
        # The coordinate text of every legal move, and the position after it.
        legal = {m: board.play(m) for m in board.legal_moves()}
        if not legal:
            break
        e.send("position startpos moves %s\ngo wtime %d btime %d winc 20 binc 20\n"
               % (" ".join(moves), clock[0], clock[1]))
        words = e.expect(r"bestmove")[-1].split()
        move = words[1]
        assert move in legal, "ply %d: bestmove %s is not legal after %s" % (
            ply, move, " ".join(moves))
        after = legal[move]
        if len(words) == 4:
            assert words[2] == "ponder", words
            assert words[3] in after.legal_moves(), "ply %d: ponder %s does not answer %s" % (
                ply, words[3], move)
        side = ply % 2
        clock[side] = max(100, clock[side] - 40 + 20)
        moves.append(move)
        board = after
    e.send("quit\n")
    assert e.p.wait(timeout=WAIT) == 0
    return len(moves)


if __name__ == "__main__":
    sys.exit(engine.main(__doc__, engine.tests_in(globals())))
