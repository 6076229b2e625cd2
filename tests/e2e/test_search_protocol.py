#!/usr/bin/env python3
"""The search under the protocol: stop, ponder, isready, quit and end of input
served in the middle of a search, and a fixed move time.

Usage: test_search_protocol.py ORLO_BINARY [ORLO_TOOLS_BINARY]
"""
import queue
import re
import subprocess
import sys
import threading
import time

WAIT = 30  # seconds before a missing reply counts as a hang
ORLO = None
MIDDLE_GAME = "position startpos moves e2e4 c7c5 g1f3 d7d6 d2d4 c5d4 f3d4 g8f6 b1c3 a7a6\n"


class Engine:
    def __init__(self):
        self.p = subprocess.Popen([ORLO], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in self.p.stdout:
            self.lines.put(raw.decode("latin-1").rstrip("\n"))
        self.lines.put(None)

    def send(self, text):
        self.p.stdin.write(text.encode("latin-1"))
        self.p.stdin.flush()

    def expect(self, pattern, wait=WAIT):
        """Reads lines up to the first one matching pattern; returns all read."""
        seen = []
        deadline = time.monotonic() + wait
        while True:
            try:
                line = self.lines.get(timeout=max(0.01, deadline - time.monotonic()))
            except queue.Empty:
                raise AssertionError("no line matching %r; saw %r" % (pattern, seen[-5:]))
            if line is None:
                raise AssertionError("output ended before %r; saw %r" % (pattern, seen[-5:]))
            seen.append(line)
            if re.match(pattern, line):
                return seen

    def quiet_for(self, seconds, pattern):
        """Asserts that no line matching pattern comes within the given time."""
        deadline = time.monotonic() + seconds
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                return
            try:
                line = self.lines.get(timeout=left)
            except queue.Empty:
                return
            assert line is not None, "output ended unexpectedly"
            assert not re.match(pattern, line), "unexpected %r" % line

    def finish(self):
        try:
            self.p.stdin.close()
        except BrokenPipeError:
            pass
        return self.p.wait(timeout=WAIT)


def test_infinite_until_stop():
    e = Engine()
    e.send("uci\nisready\n" + MIDDLE_GAME + "go infinite\n")
    e.expect(r"info depth 3 ")
    e.quiet_for(0.3, r"bestmove")
    e.send("stop\n")
    e.expect(r"bestmove [a-h][1-8][a-h][1-8]")
    # The engine serves commands again after the answer.
    e.send("isready\n")
    e.expect(r"readyok$")
    assert e.finish() == 0


def test_infinite_answers_a_mate_without_stop():
    e = Engine()
    e.send("position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1\ngo infinite\n")
    seen = e.expect(r"bestmove ")
    assert seen[-1] == "bestmove d1d8", seen
    assert any("score mate 1 " in l for l in seen), seen
    assert e.finish() == 0


def test_isready_during_a_search():
    e = Engine()
    e.send(MIDDLE_GAME + "go infinite\n")
    e.expect(r"info depth 2 ")
    e.send("isready\n")
    seen = e.expect(r"readyok$")
    assert not any(l.startswith("bestmove") for l in seen), seen
    e.send("stop\n")
    e.expect(r"bestmove ")
    assert e.finish() == 0


def test_ponder_then_ponderhit():
    # A tiny clock: once the ponder move is hit, the time is long gone.
    e = Engine()
    e.send(MIDDLE_GAME + "go ponder wtime 300 btime 300\n")
    e.expect(r"info depth 3 ")
    # While pondering no time limit ends the search.
    e.quiet_for(0.5, r"bestmove")
    e.send("ponderhit\n")
    line = e.expect(r"bestmove ")[-1]
    assert re.match(r"bestmove [a-h][1-8][a-h][1-8]( ponder [a-h][1-8][a-h][1-8]q?)?$", line), line
    assert e.finish() == 0


def test_ponder_then_ponderhit_then_stop():
    e = Engine()
    e.send(MIDDLE_GAME + "go ponder wtime 600000 btime 600000\n")
    e.expect(r"info depth 3 ")
    e.send("ponderhit\n")
    e.quiet_for(0.2, r"bestmove")
    e.send("stop\n")
    e.expect(r"bestmove [a-h][1-8][a-h][1-8]")
    assert e.finish() == 0


def test_ponder_then_stop():
    e = Engine()
    e.send(MIDDLE_GAME + "go ponder wtime 300 btime 300\n")
    e.expect(r"info depth 4 ")
    e.send("stop\n")
    e.expect(r"bestmove [a-h][1-8][a-h][1-8]")
    assert e.finish() == 0


def test_quit_during_a_search():
    e = Engine()
    e.send(MIDDLE_GAME + "go infinite\n")
    e.expect(r"info depth 2 ")
    e.send("quit\n")
    assert e.p.wait(timeout=WAIT) == 0
    rest = []
    while True:
        line = e.lines.get(timeout=WAIT)
        if line is None:
            break
        rest.append(line)
    assert not any(l.startswith("bestmove") for l in rest), rest


def test_end_of_input_during_a_search():
    mate = "position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1\n"
    for position, go in ((MIDDLE_GAME, "go infinite\n"),
                         (MIDDLE_GAME, "go ponder wtime 1000 btime 1000\n"),
                         # The mate ends the iterations; the ponder search then waits.
                         (mate, "go ponder wtime 1000 btime 1000\n")):
        e = Engine()
        e.send(position + go)
        e.expect(r"info depth 1 ")
        e.quiet_for(0.1, r"bestmove")
        e.p.stdin.close()
        e.expect(r"bestmove [a-h][1-8][a-h][1-8]")
        assert e.p.wait(timeout=WAIT) == 0, go


def test_movetime():
    e = Engine()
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
    assert e.finish() == 0


def main():
    global ORLO
    ORLO = sys.argv[1]
    tests = [(n, f) for n, f in sorted(globals().items()) if n.startswith("test_")]
    failed = 0
    for name, f in tests:
        try:
            f()
            print("ok", name)
        except Exception as ex:  # report every failure, then fail the run
            failed += 1
            print("FAIL", name, ex)
    print("%d passed, %d failed" % (len(tests) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
