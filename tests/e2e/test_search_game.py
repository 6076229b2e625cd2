#!/usr/bin/env python3
"""A game of a hundred moves a side played by the engine against itself through
`position startpos moves ...` and clock-driven `go`; every bestmove, and every
ponder move in the position after it, is checked against the independent rules
of chess in chess_rules.py.

Usage: test_search_game.py ORLO_BINARY [ORLO_TOOLS_BINARY]
"""
import os
import sys

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import engine  # noqa: E402
from chess_rules import Position, perft  # noqa: E402
from engine import WAIT, Engine  # noqa: E402

PLIES = 200  # a hundred moves of each side


def check_generator():
    # The generator of this test must itself be right: known perft counts.
    assert perft(Position(), 3) == 8902


def test_game():
    check_generator()
    with Engine() as e:
        print("%d plies played" % play_game(e))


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
    sys.exit(engine.main(__doc__, [test_game]))
