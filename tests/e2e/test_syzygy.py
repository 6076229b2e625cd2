#!/usr/bin/env python3
"""The endgame tables through UCI: the options, what a path finds or misses, a
path sent during a search, the one table move answered at once under a clock,
tbhits on the info lines, many threads meeting unopened tables together, and
answers that keep the tables' outcome, checked against python-chess's own
prober (looked for on PYTHONPATH and in ../shared/python-chess beside the
repository; that test skips without it). The tables are the small files in
tests/data/syzygy.

Usage: test_syzygy.py ORLO_BINARY [ORLO_TOOLS_BINARY]
"""
import os
import re
import sys

sys.dont_write_bytecode = True  # keep the source tree clean
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import engine  # noqa: E402
from engine import Engine, Skip  # noqa: E402

REPO = os.path.dirname(os.path.dirname(HERE))
TABLES = os.path.join(REPO, "tests", "data", "syzygy")
try:
    import chess
    import chess.syzygy
except ImportError:
    chess = None

ONLY_CAPTURE_DRAWS = "8/8/8/8/8/2k5/1R6/7K b - - 0 1"  # c3b2, every other move loses
FOUND = r"info string SyzygyPath .*: 12 table files found, largest 4 men$"


def open_tables(e, path=TABLES, reply=FOUND):
    e.send(f"setoption name SyzygyPath value {path}\n")
    return e.expect(reply)[-1]


def test_options_listed():
    with Engine() as e:
        e.send("uci\n")
        lines = e.expect(r"uciok$")
        for option in ("option name SyzygyPath type string default <empty>",
                       "option name SyzygyProbeDepth type spin default 1 min 1 max 100",
                       "option name Syzygy50MoveRule type check default true"):
            assert option in lines, f"{option!r} not in {lines}"
        assert e.hang_up() == 0


def test_paths_found_and_missed():
    with Engine() as e:
        open_tables(e)
        open_tables(e, "/nonexistent/syzygy", r"info string SyzygyPath /nonexistent/syzygy: "
                    r"no such folder, no tables found: probing off$")
        # A folder without tables is not mistaken for one.
        open_tables(e, HERE, r"info string SyzygyPath .*: no tables found: probing off$")
        # With probing off the info lines carry no tbhits.
        e.send(f"position fen {ONLY_CAPTURE_DRAWS}\ngo depth 3\n")
        lines = e.expect(r"bestmove ")
        assert not any("tbhits" in l for l in lines), lines
        open_tables(e, f"/nonexistent:{TABLES}", FOUND)
        open_tables(e, "<empty>", r"info string SyzygyPath empty: no endgame tables$")
        assert e.hang_up() == 0


def test_one_table_move_answered_after_its_line():
    with Engine() as e:
        open_tables(e)
        e.send(f"position fen {ONLY_CAPTURE_DRAWS}\ngo wtime 60000 btime 60000\n")
        lines = [l for l in e.expect(r"bestmove ") if l.startswith("info depth")]
        assert len(lines) == 1, lines
        assert re.match(r"info depth 1 .*score cp 0 .*tbhits \d+ pv c3b2\s*$", lines[0]), lines
        # Asked for iterations, the engine searches, and only the drawing move.
        e.send("go depth 4\n")
        lines = e.expect(r"bestmove c3b2")
        infos = [l for l in lines if l.startswith("info depth")]
        assert infos and infos[-1].startswith("info depth 4 "), lines
        assert all(re.search(r"score cp 0 .*tbhits \d+ pv c3b2", l) for l in infos), infos
        assert e.hang_up() == 0


def test_path_sent_during_a_search_waits_for_the_answer():
    with Engine() as e:
        e.send("position fen 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\ngo infinite\n")
        e.expect(r"info depth 2 ")
        e.send(f"setoption name SyzygyPath value {TABLES}\n")
        e.expect(r"info string SyzygyPath will be set once the search has answered$")
        e.send("stop\n")
        lines = e.expect(FOUND)
        assert any(l.startswith("bestmove ") for l in lines), lines
        # The next search probes.
        e.send("go depth 5\n")
        lines = e.expect(r"bestmove ")
        assert any(re.search(r"score cp 30000 .*tbhits [1-9]", l) for l in lines), lines
        assert e.hang_up() == 0


def test_threads_meeting_unopened_tables_together():
    # The library opens each table on the first probe that reaches it.  Eight
    # threads searching roots just outside the tables reach the same new
    # tables at once; a path spelled anew opens them all afresh, so every
    # search starts among unopened tables.  Before the probes were serialised
    # some seven searches in a hundred ended in a crash here.
    roots = ["8/8/4k3/8/3p4/8/3R4/4K3 w - - 0 1",   # RxP to KRvK, KxR to KPvK
             "8/8/3k4/3p4/8/3P4/3N4/3K4 w - - 0 1",  # KxN to KPvKP
             "8/8/4k3/8/2r5/8/2P5/2K5 b - - 0 1",    # RxP to KRvK
             "8/3k4/8/3q4/8/3P4/8/3K4 w - - 0 1"]    # KPvKQ
    with Engine() as e:
        e.send("setoption name Threads value 8\n")
        for i in range(300):
            open_tables(e, TABLES + "/" * (i % 2))
            e.send(f"position fen {roots[i % len(roots)]}\ngo movetime 10\n")
            e.expect(r"bestmove ")
        assert e.hang_up() == 0


def test_answers_keep_the_outcome():
    if chess is None:
        raise Skip("python-chess not found")
    cases = [
        "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1",    # only the king's steps beside the pawn win
        "8/8/8/1Pp4K/8/8/8/3k4 w - c6 0 1",   # only the en-passant capture wins
        ONLY_CAPTURE_DRAWS,
        "8/8/3k4/8/8/8/8/KR6 w - - 70 1",     # two moves win inside the fifty moves
        "8/4k3/8/8/8/8/3P4/4K3 b - - 0 1",    # the defence that keeps the draw
    ]
    with chess.syzygy.open_tablebase(TABLES) as tb, Engine() as e:
        open_tables(e)
        for fen in cases:
            board = chess.Board(fen)
            e.send(f"position fen {fen}\ngo movetime 200\n")
            move = chess.Move.from_uci(e.expect(r"bestmove ")[-1].split()[1])
            assert move in board.legal_moves, (fen, move)
            outcomes = {m: outcome_after(tb, board, m) for m in board.legal_moves}
            assert outcomes[move] == max(outcomes.values()), (fen, move.uci(), outcomes)
        assert e.hang_up() == 0


def outcome_after(tb, board, move):
    """The mover's outcome after move under the fifty-move rule: 1 win, 0 draw, -1 loss."""
    child = board.copy()
    child.push(move)
    if child.is_checkmate():
        return 1
    dtz = tb.probe_dtz(child)
    wdl = tb.probe_wdl(child)
    if wdl == 0 or abs(wdl) == 1:
        return 0
    # A win or loss the clock lets run out is a draw.
    zeroing = child.halfmove_clock == 0
    if not zeroing and child.halfmove_clock + abs(dtz) > 100:
        return 0
    return -1 if wdl > 0 else 1


if __name__ == "__main__":
    sys.exit(engine.main(__doc__, engine.tests_in(globals())))
