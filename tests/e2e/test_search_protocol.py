#!/usr/bin/env python3
"""The search under the protocol: stop, ponder, isready, quit and end of input
served in the middle of a search, and a fixed move time.

Usage: test_search_protocol.py ORLO_BINARY [ORLO_TOOLS_BINARY]
"""
import os
import re
import sys
import time

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import engine  # noqa: E402
from engine import WAIT, Engine  # noqa: E402

MIDDLE_GAME = "position startpos moves e2e4 c7c5 g1f3 d7d6 d2d4 c5d4 f3d4 g8f6 b1c3 a7a6\n"


def start(e, go, depth, position=MIDDLE_GAME):
    """Starts a search of the position and waits until it reports the given depth."""
    e.send(position + go + "\n")
    e.expect(r"info depth %d " % depth)


def stop_answers(e):
    e.send("stop\n")
    e.expect(r"bestmove [a-h][1-8][a-h][1-8]")


def test_infinite_until_stop():
    with Engine() as e:
        e.send("uci\nisready\n")
        start(e, "go infinite", 3)
        e.quiet_for(0.3, r"bestmove")
        stop_answers(e)
        # The engine serves commands again after the answer.
        e.send("isready\n")
        e.expect(r"readyok$")
        assert e.hang_up() == 0


def test_infinite_answers_a_mate_without_stop():
    with Engine() as e:
        e.send("position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1\ngo infinite\n")
        seen = e.expect(r"bestmove ")
        assert seen[-1] == "bestmove d1d8", seen
        assert any("score mate 1 " in l for l in seen), seen
        assert e.hang_up() == 0


def test_isready_during_a_search():
    with Engine() as e:
        start(e, "go infinite", 2)
        e.send("isready\n")
        seen = e.expect(r"readyok$")
        assert not any(l.startswith("bestmove") for l in seen), seen
        e.send("stop\n")
        e.expect(r"bestmove ")
        assert e.hang_up() == 0


def test_ponder_then_ponderhit():
    # A tiny clock: once the ponder move is hit, the time is long gone.
    with Engine() as e:
        start(e, "go ponder wtime 300 btime 300", 3)
        # While pondering no time limit ends the search.
        e.quiet_for(0.5, r"bestmove")
        e.send("ponderhit\n")
        line = e.expect(r"bestmove ")[-1]
        assert re.match(r"bestmove [a-h][1-8][a-h][1-8]( ponder [a-h][1-8][a-h][1-8]q?)?$",
                        line), line
        assert e.hang_up() == 0


def test_ponder_then_ponderhit_then_stop():
    with Engine() as e:
        start(e, "go ponder wtime 600000 btime 600000", 3)
        e.send("ponderhit\n")
        e.quiet_for(0.2, r"bestmove")
        stop_answers(e)
        assert e.hang_up() == 0


def test_ponder_then_stop():
    with Engine() as e:
        start(e, "go ponder wtime 300 btime 300", 4)
        stop_answers(e)
        assert e.hang_up() == 0


def test_quit_during_a_search():
    with Engine() as e:
        start(e, "go infinite", 2)
        e.send("quit\n")
        status, rest = e.wait_end()
        assert status == 0, status
        assert not any(l.startswith("bestmove") for l in rest), rest


def test_end_of_input_during_a_search():
    mate = "position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1\n"
    for position, go in ((MIDDLE_GAME, "go infinite"),
                         (MIDDLE_GAME, "go ponder wtime 1000 btime 1000"),
                         # The mate ends the iterations; the ponder search then waits.
                         (mate, "go ponder wtime 1000 btime 1000")):
        with Engine() as e:
            start(e, go, 1, position)
            e.quiet_for(0.1, r"bestmove")
            e.close_input()
            e.expect(r"bestmove [a-h][1-8][a-h][1-8]")
            assert e.p.wait(timeout=WAIT) == 0, go


def test_movetime():
    with Engine() as e:
        e.send(MIDDLE_GAME)
        e.expect(r"info string fen")
        start = time.monotonic()
        e.send("go movetime 200\n")
        seen = e.expect(r"bestmove [a-h][1-8][a-h][1-8]", wait=10)
        took = time.monotonic() - start
        # The hard limit is four times the move time, checked every 65,536 nodes;
        # the bounds leave room for a slow (sanitizer) build on a loaded machine.
        assert took < 10, took
        times = [int(m.group(1)) for m in (re.search(r" time (\d+) ", l) for l in seen) if m]
        assert times and max(times) < 2000, times
        assert e.hang_up() == 0


if __name__ == "__main__":
    sys.exit(engine.main(__doc__, engine.tests_in(globals())))
