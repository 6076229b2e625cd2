"""What the end-to-end tests share: the binaries under test, a process held open
over pipes and read line by line, the engine spoken to through it (also with
every answer checked against the rules of chess), a whole conversation fed at
once, the sanitizer-report check and the runner that reports every test."""

import os
import queue
import re
import subprocess
import sys
import threading
import time

from chess_rules import START_FEN, Position, square_of

# The binaries under test, set from the command line by main().
ORLO = None
TOOLS = None

WAIT = 120  # seconds before a missing reply counts as a hang (sanitized builds are slow)
BANNER = "Orlo Version 1.3.2 KZ\n"
SANITIZER_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:")
AFTER_E4_FEN = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"


# python-chess, the independent client some tests check the engine against,
# is looked for on PYTHONPATH and beside the repository; the folder is
# appended, so that a python-chess named on PYTHONPATH comes first.
PYTHON_CHESS = os.path.join(
    os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))),
    "shared", "python-chess")
if os.path.isdir(PYTHON_CHESS) and PYTHON_CHESS not in sys.path:
    sys.path.append(PYTHON_CHESS)


class Skip(Exception):
    """Raised by a test that cannot run here; reported, not failed."""


def check(cond, what):
    if not cond:
        raise AssertionError(what)


def check_no_sanitizer_report(err):
    for mark in SANITIZER_MARKS:
        assert mark not in err, f"sanitizer report: {err[-4000:]}"


def transcript(text, args=(), cwd=None, stdin_bytes=None):
    """Feeds the whole text to the engine, closes the input and returns
    (status, stdout, stderr)."""
    data = stdin_bytes if stdin_bytes is not None else text.encode("latin-1")
    p = subprocess.run([ORLO, *args], input=data, capture_output=True, timeout=WAIT, cwd=cwd)
    return p.returncode, p.stdout.decode("latin-1"), p.stderr.decode("latin-1")


class Process:
    """A process held open over pipes; its output is read line by line."""

    def __init__(self, command, cwd=None):
        self.p = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, cwd=cwd)
        self.lines = queue.Queue()
        self.err = b""
        threading.Thread(target=self._read_out, daemon=True).start()
        self.err_thread = threading.Thread(target=self._read_err, daemon=True)
        self.err_thread.start()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.kill()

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

    def context(self, ended):
        """What to add to a failure message; ended: the output has ended."""
        if not ended:
            return ""
        try:
            status = self.p.wait(timeout=WAIT)
        except subprocess.TimeoutExpired:
            status = "still running"
        return f" (status {status}); stderr {self.stderr()[-2000:]}"

    def next_line(self, wait=WAIT, what="a line", seen=()):
        """The next line; fails if none comes within wait seconds or the output ends."""
        try:
            line = self.lines.get(timeout=max(0.01, wait))
        except queue.Empty:
            raise AssertionError(f"no {what} within {wait:.0f} s; saw {list(seen)[-8:]!r}"
                                 f"{self.context(False)}")
        if line is None:
            raise AssertionError(f"output ended before {what}; saw {list(seen)[-8:]!r}"
                                 f"{self.context(True)}")
        return line

    def expect(self, pattern, wait=None):
        """Reads up to the first line matching pattern and returns the lines read.
        Without wait each line may take WAIT seconds; with it, all of them together
        must come within wait seconds."""
        seen = []
        deadline = None if wait is None else time.monotonic() + wait
        while True:
            left = WAIT if deadline is None else deadline - time.monotonic()
            line = self.next_line(left, f"line matching {pattern!r}", seen)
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

    def close_input(self):
        try:
            self.p.stdin.close()
        except BrokenPipeError:
            pass

    def wait_end(self):
        """Waits for the process to end; returns (status, the lines not yet read)."""
        status = self.p.wait(timeout=WAIT)
        rest = []
        while True:
            line = self.lines.get(timeout=WAIT)
            if line is None:
                return status, rest
            rest.append(line)

    def hang_up(self):
        """Closes the input and returns the exit status."""
        self.close_input()
        return self.p.wait(timeout=WAIT)

    def stderr(self):
        self.err_thread.join(timeout=5)
        return self.err.decode("latin-1")

    def kill(self):
        if self.p.poll() is None:
            self.p.kill()
            self.p.wait()


class Engine(Process):
    """The engine (by default the one under test) held open for a conversation."""

    def __init__(self, args=(), cwd=None, binary=None):
        super().__init__([binary or ORLO, *args], cwd=cwd)

    def ready(self):
        self.send("isready\n")
        self.expect(r"readyok$")

    def quit_cleanly(self):
        """Quits and checks the process ended cleanly, with no sanitizer report."""
        if self.p.poll() is None:
            try:
                self.send("quit\n")
            except BrokenPipeError:
                pass
            try:
                self.p.wait(timeout=WAIT)
            except subprocess.TimeoutExpired:
                self.kill()
                raise AssertionError("the engine did not end after quit")
        err = self.stderr()
        check_no_sanitizer_report(err)
        assert self.p.returncode == 0, f"exit status {self.p.returncode}; stderr {err[-2000:]}"


COORDINATE_MOVE = re.compile(r"[a-h][1-8][a-h][1-8][qrbn]?$")


def replay(command):
    """The position a `position startpos|fen ... moves ...` line reaches by the
    rules here, or None when the line is not one these rules follow (a FEN they
    cannot read, Chess960 castling letters, a word that is not a move of the
    side to move, more moves than a game holds)."""
    words = command.split()
    if len(words) < 2 or words[0] != "position":
        return None
    if words[1] == "startpos":
        fen, rest = START_FEN, words[2:]
    elif words[1] == "fen":
        end = 2
        while end < len(words) and end < 8 and words[end] != "moves":
            end += 1
        fields = words[2:end]
        if len(fields) < 2 or (len(fields) > 2 and not re.fullmatch(r"-|K?Q?k?q?", fields[2])):
            return None
        fen, rest = " ".join(fields), words[end:]
    else:
        return None
    if rest and rest[0] != "moves":
        return None
    moves = [m.lower() for m in rest[1:]]
    if len(moves) > 1023:
        return None
    try:
        p = Position(fen)
        for m in moves:
            piece = p.board[square_of(m[:2])] if COORDINATE_MOVE.match(m) else "."
            if not p.own(piece, p.white):
                return None
            p = p.play(m)
    except (ValueError, IndexError):
        return None
    return p


class CheckedEngine(Engine):
    """An engine whose every search answer is checked against the rules: this side
    follows the position the engine says it is in."""

    def __init__(self, args=(), cwd=None, binary=None):
        super().__init__(args, cwd, binary)
        self.position = Position(START_FEN)

    def set_position(self, command):
        """Sends a position command and takes the engine's own account of the result:
        a refused position leaves the game as it was."""
        self.send(command if command.endswith("\n") else command + "\n")
        for line in self.expect(r"info string (fen = |position refused)"):
            m = re.match(r"info string fen = (.*)", line)
            if m:
                self.position = self.position_from(m.group(1), command)

    def position_from(self, fen, command=""):
        # The engine's account is the board and the side to move only: no
        # castling rights and no en-passant square.  Both come from playing
        # the command's moves here when that reaches the same board; an answer
        # that takes en passant is refused without them.
        p = Position(fen)
        played = replay(command)
        if played is not None and played.board == p.board and played.white == p.white:
            return played
        # Otherwise grant the castling rights the board allows, so that a
        # castling answer is not mistaken for an illegal move.
        rights = ""
        for right, king, ks, rook, rs in (("K", "K", 4, "R", 7), ("Q", "K", 4, "R", 0),
                                          ("k", "k", 60, "r", 63), ("q", "k", 60, "r", 56)):
            if p.board[ks] == king and p.board[rs] == rook:
                rights += right
        p.castling = rights
        return p

    def search(self, go="go depth 2", wait=None):
        """Runs a search and checks that its answer is legal; returns the lines."""
        self.send(go + "\n")
        lines = self.expect(r"bestmove ", wait)
        self.check_answer(lines[-1])
        return lines

    def check_answer(self, line):
        """The answer is a legal move, and its ponder move one of the position after it."""
        words = line.split()
        move = words[1]
        legal = self.position.legal_moves()
        if legal:
            assert move in legal, f"{line!r} is not a legal move of the position (legal: {legal})"
        else:
            assert move in ("0000", "ZZZZ", "(none)"), f"{line!r} in a position without moves"
        if len(words) >= 4 and words[2] == "ponder":
            after = self.position.play(move).legal_moves()
            assert words[3] in after, f"{line!r}: the ponder move is not legal after {move}"

    def serving(self):
        """The engine answers isready and searches a fresh position."""
        self.ready()
        self.set_position("position startpos moves e2e4")
        assert self.position.board == Position(AFTER_E4_FEN).board, "position startpos moves e2e4"
        self.search()
        self.ready()


def tests_in(namespace):
    """The test_* functions of a module's namespace, by name."""
    return [f for n, f in sorted(namespace.items()) if n.startswith("test_") and callable(f)]


def run_tests(tests):
    """Runs every test, reports each, and returns the exit status of the run."""
    passed = failed = skipped = 0
    for test in tests:
        try:
            test()
            passed += 1
            print(f"ok   {test.__name__}")
        except Skip as e:
            skipped += 1
            print(f"SKIP {test.__name__}: {e}")
        except Exception as e:  # report every failure, keep going
            failed += 1
            print(f"FAIL {test.__name__}: {e}")
    print(f"{passed} passed, {failed} failed" + (f", {skipped} skipped" if skipped else ""))
    return 1 if failed else 0


def main(doc, tests, need_tools=False):
    """Takes the binaries from the command line and runs the tests."""
    global ORLO, TOOLS
    if len(sys.argv) < (3 if need_tools else 2):
        print(doc.strip())
        return 2
    ORLO = os.path.abspath(sys.argv[1])
    TOOLS = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else None
    return run_tests(tests)
