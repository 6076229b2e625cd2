#!/usr/bin/env python3
"""Input a front end or a careless user can produce.  After each case the engine
must still be serving: isready answers readyok, and a search answers a legal
move of the position the engine says it is in.

Usage: test_hostile_input.py ORLO_BINARY [ORLO_TOOLS_BINARY]
"""
import os
import queue
import re
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_hostile_chess import START_FEN, Position  # noqa: E402

WAIT = 120  # seconds before a missing reply counts as a hang (sanitized builds are slow)
SANITIZER_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:")
AFTER_E4_FEN = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"


class Engine:
    """One engine process held open for a conversation."""

    def __init__(self, binary, args=(), cwd=None):
        self.p = subprocess.Popen([binary, *args], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, cwd=cwd)
        self.lines = queue.Queue()
        self.err = b""
        threading.Thread(target=self._read_out, daemon=True).start()
        self.err_thread = threading.Thread(target=self._read_err, daemon=True)
        self.err_thread.start()
        # The position the engine searches, as far as this side knows it.
        self.position = Position(START_FEN)

    def _read_out(self):
        for raw in self.p.stdout:
            self.lines.put(raw.decode("latin-1").rstrip("\r\n"))
        self.lines.put(None)

    def _read_err(self):
        self.err = self.p.stderr.read()

    def send(self, data):
        if isinstance(data, str):
            data = data.encode("latin-1")
        self.p.stdin.write(data)
        self.p.stdin.flush()

    def expect(self, pattern, wait=WAIT):
        """Reads up to the first line matching pattern; returns the lines read."""
        seen = []
        deadline = time.monotonic() + wait
        while True:
            try:
                line = self.lines.get(timeout=max(0.0, deadline - time.monotonic()))
            except queue.Empty:
                raise AssertionError(f"no line matching {pattern!r}; saw {seen[-8:]!r}")
            if line is None:
                self.p.wait()
                raise AssertionError(f"output ended (status {self.p.returncode}) before "
                                     f"{pattern!r}; saw {seen[-8:]!r}; stderr {self.stderr()[-2000:]}")
            seen.append(line)
            if re.match(pattern, line):
                return seen

    def set_position(self, command):
        """Sends a position command and takes the engine's own account of the result:
        a refused position leaves the game as it was."""
        self.send(command if command.endswith("\n") else command + "\n")
        for line in self.expect(r"info string (fen = |position refused)"):
            m = re.match(r"info string fen = (.*)", line)
            if m:
                self.position = self.position_from(m.group(1))

    def position_from(self, fen):
        # The engine writes no castling rights; grant the ones its board allows, so
        # that a castling answer is not mistaken for an illegal move.
        p = Position(fen)
        rights = ""
        for right, king, ks, rook, rs in (("K", "K", 4, "R", 7), ("Q", "K", 4, "R", 0),
                                          ("k", "k", 60, "r", 63), ("q", "k", 60, "r", 56)):
            if p.board[ks] == king and p.board[rs] == rook:
                rights += right
        p.castling = rights
        return p

    def ready(self):
        self.send("isready\n")
        self.expect(r"readyok$")

    def search(self, go="go depth 2", wait=WAIT):
        """Runs a search and checks that its answer is legal; returns the lines."""
        self.send(go + "\n")
        lines = self.expect(r"bestmove ", wait)
        self.check_answer(lines[-1])
        return lines

    def check_answer(self, line):
        move = line.split()[1]
        legal = self.position.legal_moves()
        if legal:
            assert move in legal, f"{line!r} is not a legal move of the position (legal: {legal})"
        else:
            assert move in ("0000", "ZZZZ", "(none)"), f"{line!r} in a position without moves"

    def serving(self):
        """The engine answers isready and searches a fresh position."""
        self.ready()
        self.set_position("position startpos moves e2e4")
        assert self.position.board == Position(AFTER_E4_FEN).board, "position startpos moves e2e4"
        self.search()
        self.ready()

    def stderr(self):
        self.err_thread.join(timeout=5)
        return self.err.decode("latin-1")

    def finish(self):
        """Quits and checks the process ended cleanly, with no sanitizer report."""
        if self.p.poll() is None:
            try:
                self.send("quit\n")
            except BrokenPipeError:
                pass
            try:
                self.p.wait(timeout=WAIT)
            except subprocess.TimeoutExpired:
                self.p.kill()
                self.p.wait()
                raise AssertionError("the engine did not end after quit")
        err = self.stderr()
        for mark in SANITIZER_MARKS:
            assert mark not in err, f"sanitizer report: {err[-4000:]}"
        assert self.p.returncode == 0, f"exit status {self.p.returncode}; stderr {err[-2000:]}"


def run_cases(cases, binary):
    failed = 0
    for case in cases:
        engine = Engine(binary)
        try:
            case(engine)
            engine.finish()
            print(f"ok   {case.__name__}")
        except AssertionError as e:
            failed += 1
            print(f"FAIL {case.__name__}: {e}")
            if engine.p.poll() is None:
                engine.p.kill()
    print(f"{len(cases) - failed} passed, {failed} failed")
    return 1 if failed else 0


# --- the cases ---------------------------------------------------------------

def long_lines(e):
    # Longer than the reader's line: it arrives in pieces, each a command of its own.
    e.send("x" * 100000 + "\n")
    e.ready()
    shuffle = "g1f3 g8f6 f3g1 f6g8 " * 5000  # 100,000 characters of moves
    e.set_position("position startpos moves " + shuffle)
    e.search()
    e.serving()


def bytes_that_are_not_text(e):
    e.send(b"\x00\xff\xfe\x80\x81garbage\x1b[2J\x07\n")
    e.send(b"\xc3\x28 \xa0\xa1 \xf0\x9f\x98\x80\n")
    e.send(b"\xe9\xe9\xe9\xe9\xe9\xe9\xe9\xe9\xe9\xe9\xe9\xe9\xe9\xe9\xe9\xe9\xe9\xe9\xe9\xe9\n")
    e.send(b"\x00\n")
    e.ready()
    # A NUL ends the text of its line, as for any C string read from a pipe.
    e.set_position(b"position startpos moves e2e4\x00e7e5 d2d4\n".decode("latin-1"))
    assert e.position.board in (Position(AFTER_E4_FEN).board,
                                Position(START_FEN).play("e2e4").play("e7e5").board)
    e.search()
    # Lines from a front end that ends them with a carriage return.
    e.send("isready\r\n")
    e.expect(r"readyok$")
    e.set_position("position startpos moves e2e4\r")
    assert e.position.board == Position(AFTER_E4_FEN).board
    e.search("go depth 2\r")
    e.serving()


def empty_lines(e):
    e.send("\n\n\r\n   \t  \n\t\n")
    e.ready()
    e.send("\n")
    e.serving()


def many_move_words(e):
    # 2,000 move words: more than a game holds.
    e.set_position("position startpos moves " + "g1f3 g8f6 f3g1 f6g8 " * 500)
    e.search()
    # The same moves through a FEN, so the game array fills from a set-up record.
    e.set_position("position fen " + START_FEN + " moves " + "b1c3 b8c6 c3b1 c6b8 " * 500)
    e.search()
    e.serving()


BAD_FENS = [
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRR w - -",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/8/8/8/8/8/8/8/8/8/8/8/8 w - -",
    "99999999999999999999999999999999/8/8/8/8/8/8/K6k w - -",
    "kKkKkKkKkKkKkKkKkKkKkKkKkKkKkKkKkKkKkKkKkKkKkKkKkKkKkKkKkKkKkKkKkKkKkKkKkK w - -",
    "8/8/8/8/8/8/8/8 w - -",
    "4k3/8/8/8/8/8/8/8 w - -",
    "4k3/8/8/8/8/8/8/P3K3 w - -",
    "p3k3/8/8/8/8/8/8/4K3 b - -",
    "4k3/8/8/8/8/8/4R3/4K3 w - -",
    "4K3/8/8/8/8/8/8/4k3 w KQkq -",
    "8/8/8/3Pk3/8/8/8/4K3 w - e6",
    "4k3/8/8/8/8/8/8/4K3 w - z9",
    "4k3/8/8/8/8/8/8/4K3 w",
    # More men than a game can have: every count the evaluation keeps runs past 8.
    "rnbqkbnr/pppppppp/8/8/PPPPPPPP/8/PPPPPPPP/RNBQKBNR w KQkq -",
    "rnbqkbnr/pppppppp/pppppppp/8/8/8/PPPPPPPP/RNBQKBNR b KQkq -",
    "kqqqqqqq/qqqqqqqq/8/8/8/8/QQQQQQQQ/QQQQQQQK w - -",
    "k7/8/8/8/NNNNNNNN/NNNNNNNN/BBBBBBBB/RRRRRRRK w - -",
]


def bad_fens(e):
    # Each is either refused, leaving the game after e2e4 for the search, or
    # accepted as the board the engine then reports.
    for fen in BAD_FENS:
        e.set_position("position startpos moves e2e4")
        e.set_position("position fen " + fen)
        e.search()
        e.ready()
    e.serving()


def go_without_values(e):
    e.set_position("position startpos moves e2e4")
    for keyword in ("wtime", "btime", "winc", "binc", "movestogo", "movetime", "depth"):
        e.search("go " + keyword)
        e.search("go " + keyword + " depth 2")
    e.search("go wtime btime winc binc movestogo movetime depth")
    e.search("go depth 2 wtime")
    e.search("go wtime -500 btime -500")
    e.search("go movetime -1")
    e.search("go depth -3")
    e.search("go movetime 99999999999999999999 depth 3")
    e.search("go nonsense 5 more words")
    e.serving()


def deep_iterations(e):
    # Bare kings: iterations come fast, so the search soon goes deeper than any
    # line or ply table holds; a depth beyond an int must read as a huge one.
    e.set_position("position fen 8/8/8/4k3/8/8/8/4K3 w - -")
    e.send("go depth 99999999999999999999\n")
    e.expect(r"info depth 1[3-9][0-9] ")
    e.send("stop\n")
    e.check_answer(e.expect(r"bestmove ")[-1])
    e.set_position("position fen 8/8/8/4k3/8/8/8/4K3 w - -")
    e.search("go depth 140")
    e.serving()


def hash_sizes(e):
    for value in ("4096", "0", "32"):
        e.send(f"setoption name Hash value {value}\n")
        e.expect(r"(Hash table size is now|Hash tables turned OFF|info string no memory)")
        e.search()
        e.ready()
    # The same under a running search, which must carry on with whatever table is there.
    e.set_position("position startpos moves d2d4")
    e.send("go infinite\n")
    e.expect(r"info depth 2 ")
    for value in ("4096", "0", "16", "-5", "1"):
        e.send(f"setoption name Hash value {value}\n")
        e.expect(r"(Hash table size is now|Hash tables turned OFF|info string no memory)")
    e.ready()
    e.send("stop\n")
    e.check_answer(e.expect(r"bestmove ")[-1])
    e.serving()


def stop_and_ponderhit_idle(e):
    e.send("stop\nponderhit\nstop\n")
    e.ready()
    # The stale stop must not cut the next search short.
    lines = e.search()
    assert any(line.startswith("info depth 2 ") for line in lines), lines
    e.send("ponderhit\n")
    e.serving()


def quit_during_search(e):
    e.set_position("position startpos moves e2e4")
    e.send("go infinite\n")
    e.expect(r"info depth 2 ")
    e.send("quit\n")
    e.p.wait(timeout=WAIT)
    assert e.p.returncode == 0, e.p.returncode


def quit_during_ponder(e):
    e.set_position("position startpos moves e2e4 e7e5")
    e.send("go ponder wtime 10000 btime 10000\n")
    e.expect(r"info depth 2 ")
    e.send("quit\n")
    e.p.wait(timeout=WAIT)
    assert e.p.returncode == 0, e.p.returncode


def input_closed_during_search(e):
    # The front end dies: the search answers and the engine goes.
    e.set_position("position startpos")
    e.send("go infinite\n")
    e.expect(r"info depth 2 ")
    e.p.stdin.close()
    e.check_answer(e.expect(r"bestmove ")[-1])
    e.p.wait(timeout=WAIT)
    assert e.p.returncode == 0, e.p.returncode


def commands_during_search(e):
    # What a confused front end may send while the engine thinks.
    e.set_position("position startpos moves e2e4")
    e.send("go infinite\n")
    e.expect(r"info depth 2 ")
    e.send("position startpos moves d2d4\ngo depth 1\nucinewgame\nuci\nisready\n")
    e.expect(r"readyok$")
    e.send("stop\n")
    e.check_answer(e.expect(r"bestmove ")[-1])
    e.serving()


CASES = [
    long_lines,
    bytes_that_are_not_text,
    empty_lines,
    many_move_words,
    bad_fens,
    go_without_values,
    deep_iterations,
    hash_sizes,
    stop_and_ponderhit_idle,
    quit_during_search,
    quit_during_ponder,
    input_closed_during_search,
    commands_during_search,
]

if __name__ == "__main__":
    sys.exit(run_cases(CASES, os.path.abspath(sys.argv[1])))
