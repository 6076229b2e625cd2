#!/usr/bin/env python3
"""Chess960 through a real UCI client: python-chess (looked for on PYTHONPATH
and in ../shared/python-chess beside the repository; the tests skip without
it) turns UCI_Chess960 on for its Chess960 boards, sends castling as the king
taking its rook and checks every move the engine answers against its own
rules, as this file does with every line.  Also orlo-tools perft on such a
setup against python-chess's own count.

Usage: test_chess960.py ORLO_BINARY [ORLO_TOOLS_BINARY]
"""
import os
import subprocess
import sys

sys.dont_write_bytecode = True  # keep the source tree clean
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import engine  # noqa: E402
from engine import WAIT, Skip  # noqa: E402
from test_analysis import chess, legal_line, need_chess, orlo  # noqa: E402

if chess is not None:
    import chess.engine

# Setups where castling is open at once: the king that stays on g1 (g1h1) or
# crosses the rank (g1b1), and the king and rook that swap squares (f1g1).
KING_STAYS = "1r4kr/pppppppp/8/8/8/8/PPPPPPPP/1R4KR w HBhb - 0 1"
SWAP = "r4kr1/pppppppp/8/8/8/8/PPPPPPPP/R4KR1 w AGag - 0 1"
PUBLISHED = "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9"


def castles(board):
    return [m for m in board.legal_moves if board.is_castling(m)]


def play_game(o, board, plies):
    """Plays plies moves of the engine against itself; whenever a side may
    castle and has not yet, the engine is held to its castling moves
    (searchmoves), so that it must both read and write them.  Returns how many
    castling moves were played."""
    castled = {chess.WHITE: False, chess.BLACK: False}
    played = 0
    for ply in range(plies):
        if board.is_game_over(claim_draw=True):
            break
        what = f"ply {ply} of {board.fen()}"
        open_castles = [] if castled[board.turn] else castles(board)
        limit = chess.engine.Limit(nodes=3000)
        result = o.play(board, limit, root_moves=open_castles or None, info=chess.engine.INFO_PV)
        move = result.move
        assert move in board.legal_moves, f"{what}: {move} is not legal"
        if open_castles:
            assert move in open_castles, f"{what}: {move} is not one of {open_castles}"
        if "pv" in result.info:
            legal_line(board, result.info["pv"], what)
        if board.is_castling(move):
            castled[board.turn] = True
            played += 1
        board.push(move)
    return played


def test_games_from_other_setups():
    need_chess()
    starts = [chess.Board(KING_STAYS, chess960=True), chess.Board(SWAP, chess960=True),
              chess.Board(PUBLISHED, chess960=True)]
    # Setups of the 960, the standard one (518) among them: its castling is e1h1 here.
    starts += [chess.Board.from_chess960_pos(n) for n in (0, 518, 959, 321)]
    with orlo() as o:
        for board in starts:
            start = board.fen()
            played = play_game(o, board, 40)
            if start in (KING_STAYS, SWAP):
                assert played == 2, f"{start}: {played} castling moves, want one per side"


def test_castling_text_both_ways():
    """python-chess turns UCI_Chess960 on for a Chess960 board and off for a
    standard one, and reads castling as e1h1 or e1g1 accordingly: the same
    engine must answer in the form in force each time."""
    need_chess()
    ready = "r3k2r/pppq1ppp/2n2n2/3pp3/1b1PP1b1/2N1BN2/PPPQBPPP/R3K2R w KQkq - 0 1"
    with orlo() as o:
        for chess960 in (True, False, True):
            board = chess.Board(ready, chess960=chess960)
            result = o.play(board, chess.engine.Limit(nodes=2000), root_moves=castles(board))
            assert result.move in castles(board), f"chess960 {chess960}: {result.move}"


def test_perft_tool_reads_any_setup():
    need_chess()
    if engine.TOOLS is None:
        raise Skip("no orlo-tools binary given")

    def perft(b, depth):
        if depth == 1:
            return b.legal_moves.count()
        total = 0
        for m in list(b.legal_moves):
            b.push(m)
            total += perft(b, depth - 1)
            b.pop()
        return total

    for fen in (PUBLISHED, KING_STAYS, SWAP):
        want = perft(chess.Board(fen, chess960=True), 3)
        # The FEN as one argument and as its separate fields.
        for args in ([fen], fen.split()):
            out = subprocess.run([engine.TOOLS, "perft", "3", *args], capture_output=True,
                                 text=True, timeout=WAIT).stdout
            assert out.splitlines()[-1] == f"nodes {want}", f"{fen}: {out[-200:]}"


if __name__ == "__main__":
    sys.exit(engine.main(__doc__, engine.tests_in(globals())))
