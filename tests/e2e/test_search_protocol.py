#!/usr/bin/env python3
"""The search under the protocol: stop, ponder, isready, quit and end of input
served in the middle of a search, and a fixed move time.

Usage: test_search_protocol.py ORLO_BINARY [ORLO_TOOLS_BINARY]
"""
import os
import re
import sys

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


MATE_IN_ONE = "position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1\n"


def test_infinite_and_ponder_answer_only_when_asked():
    # Each search ends by itself (a proven mate, or its iteration limit) long
    # before the engine is asked; bestmove must still wait for stop, or for
    # ponderhit when the search was a ponder search with a clock.
    mate = r"info depth \d+ .* score mate 1 "
    cases = [
        (MATE_IN_ONE, "go infinite", mate, "stop"),
        (MATE_IN_ONE, "go infinite movetime 50", mate, "stop"),
        (MIDDLE_GAME, "go infinite depth 2", r"info depth 2 ", "stop"),
        (MATE_IN_ONE, "go ponder wtime 1000 btime 1000", mate, "ponderhit"),
        (MATE_IN_ONE, "go ponder wtime 1000 btime 1000", mate, "stop"),
        (MIDDLE_GAME, "go ponder depth 2 wtime 1000 btime 1000", r"info depth 2 ", "ponderhit"),
        # After ponderhit an infinite ponder search is still infinite.
        (MATE_IN_ONE, "go ponder infinite", mate, "ponderhit\nstop"),
    ]
    for position, go, finished, release in cases:
        with Engine() as e:
            e.send(position + go + "\n")
            e.expect(finished)
            for word in release.split("\n"):
                e.quiet_for(0.3, r"bestmove")
                e.send(word + "\n")
            seen = e.expect(r"bestmove ")
            if position == MATE_IN_ONE:
                assert seen[-1] == "bestmove d1d8", (go, seen)
            e.send("isready\n")
            e.expect(r"readyok$")
            assert e.hang_up() == 0, go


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
    for position, go in ((MIDDLE_GAME, "go infinite"),
                         (MIDDLE_GAME, "go ponder wtime 1000 btime 1000"),
                         # The mate ends the iterations; the search then waits.
                         (MATE_IN_ONE, "go ponder wtime 1000 btime 1000"),
                         (MATE_IN_ONE, "go infinite")):
        with Engine() as e:
            start(e, go, 1, position)
            e.quiet_for(0.1, r"bestmove")
            e.close_input()
            e.expect(r"bestmove [a-h][1-8][a-h][1-8]")
            assert e.p.wait(timeout=WAIT) == 0, go


def test_limits_combine():
    # Every limit of one go applies: a depth no search reaches in a few seconds
    # does not turn the move time or the clock off, and a small depth ends a
    # search whose clock would allow far more.
    for go, most in (("go depth 60 movetime 200", 59),
                     ("go movetime 200 depth 60", 59),
                     ("go depth 60 wtime 2000 btime 2000", 59),
                     ("go depth 3 wtime 600000 btime 600000", 3),
                     ("go depth 3 movetime 600000", 3)):
        with Engine() as e:
            e.send(MIDDLE_GAME + go + "\n")
            seen = e.expect(r"bestmove [a-h][1-8][a-h][1-8]")
            depths = [int(m.group(1)) for m in (re.match(r"info depth (\d+) ", l) for l in seen) if m]
            assert depths and max(depths) <= most, (go, depths)
            assert e.hang_up() == 0


def test_movetime():
    with Engine() as e:
        e.send("setoption name Move Overhead value 50\n" + MIDDLE_GAME)
        e.expect(r"info string fen")
        e.send("go movetime 300\n")
        seen = e.expect(r"bestmove [a-h][1-8][a-h][1-8]")
        # The search stops at the move time less the overhead (250 ms on the
        # engine's own clock): the time of every report stays below 300 ms,
        # whatever the machine's load.
        times = [int(m.group(1)) for m in (re.search(r" time (\d+) ", l) for l in seen) if m]
        assert times and max(times) < 300, times
        assert e.hang_up() == 0


if __name__ == "__main__":
    sys.exit(engine.main(__doc__, engine.tests_in(globals())))
