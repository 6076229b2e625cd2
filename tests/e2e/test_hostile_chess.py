#!/usr/bin/env python3
"""Checks the rules of chess the end-to-end tests rely on (chess_rules.py)
against well-known perft counts, so that a fault there cannot make those tests
pass or fail for the wrong reason.

Usage: test_hostile_chess.py [ORLO_BINARY ORLO_TOOLS_BINARY]
"""
import os
import sys

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from chess_rules import START_FEN, Position, perft, square_of  # noqa: E402

# Counts every move generator is checked against; together they reach castling
# through and out of check, en passant with a pinned pawn, and every promotion.
KNOWN_COUNTS = [
    (START_FEN, 3, 8902),
    ("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 2, 2039),
    ("8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 3, 2812),
    ("r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 2, 264),
    ("rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 2, 1486),
    ("n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1", 2, 496),
]


def main():
    failures = 0
    for fen, depth, expected in KNOWN_COUNTS:
        got = perft(Position(fen), depth)
        ok = got == expected
        failures += not ok
        print(f"{'ok  ' if ok else 'FAIL'} perft {depth} {fen}: {got} (expected {expected})")
    # The en-passant square of a double step, and its capture removing the pawn.
    p = Position().play("e2e4").play("a7a6").play("e4e5").play("d7d5")
    ok = "e5d6" in p.legal_moves() and p.play("e5d6").board[square_of("d5")] == "."
    failures += not ok
    print(f"{'ok  ' if ok else 'FAIL'} en passant after a double step")
    print(f"{len(KNOWN_COUNTS) + 1 - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
