#!/usr/bin/env python3
"""Short games through an independent front end: the polyglot adapter speaks UCI
to the engine and the xboard protocol to this script, which plays the other
side at a fast time control, once with pondering on and once with it off.
Every move the engine makes must be legal, and no search may overrun its clock.

Usage: test_polyglot.py ORLO_BINARY [ORLO_TOOLS_BINARY]
"""
import os
import queue
import random
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_hostile_chess import Position  # noqa: E402

SANITIZER_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:")
BASE_SECONDS = 10
INCREMENT = 0.1
ENGINE_MOVES = 30  # per game, unless the game ends sooner
WAIT = 120  # seconds before a missing reply counts as a hang


def find_polyglot():
    for path in (shutil.which("polyglot"), "/usr/games/polyglot"):
        if path and os.access(path, os.X_OK):
            return path
    return None


class Adapter:
    """polyglot running the engine, driven over its xboard side."""

    def __init__(self, polyglot, engine, workdir):
        self.log = os.path.join(workdir, "polyglot.log")
        ini = os.path.join(workdir, "orlo.ini")
        with open(ini, "w") as f:
            f.write("[PolyGlot]\n"
                    f"EngineCommand = {engine}\n"
                    f"EngineDir = {workdir}\n"
                    "Log = true\n"
                    f"LogFile = {self.log}\n"
                    "Book = false\n"
                    "[Engine]\n"
                    "Hash = 16\n")
        self.p = subprocess.Popen([polyglot, ini], cwd=workdir, stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.lines = queue.Queue()
        self.err = b""
        threading.Thread(target=self._read_out, daemon=True).start()
        self.err_thread = threading.Thread(target=self._read_err, daemon=True)
        self.err_thread.start()

    def _read_out(self):
        for raw in self.p.stdout:
            self.lines.put(raw.decode("latin-1").rstrip("\r\n"))
        self.lines.put(None)

    def _read_err(self):
        self.err = self.p.stderr.read()

    def send(self, text):
        self.p.stdin.write(text.encode())
        self.p.stdin.flush()

    def next_line(self, wait):
        try:
            line = self.lines.get(timeout=wait)
        except queue.Empty:
            raise AssertionError(f"no reply from the adapter in {wait} s; log:\n{self.log_tail()}")
        if line is None:
            raise AssertionError(f"the adapter ended; log:\n{self.log_tail()}")
        return line

    def log_tail(self, n=30):
        try:
            with open(self.log, errors="replace") as f:
                return "".join(f.readlines()[-n:])
        except OSError:
            return "(no log)"

    def last_ponder_move(self):
        """The ponder move of the engine's last bestmove, from the adapter's log."""
        try:
            with open(self.log, errors="replace") as f:
                found = re.findall(r"Engine->Adapter: bestmove \S+ ponder (\S+)", f.read())
        except OSError:
            return None
        return found[-1] if found else None

    def stderr(self):
        self.err_thread.join(timeout=5)
        return self.err.decode("latin-1")


VALUES = {"p": 1, "n": 3, "b": 3, "r": 5, "q": 9}


def sturdy_reply(board, replies, rng):
    """A random move, preferring the biggest capture and avoiding a mate in one, so
    that games last long enough to give the engine many searches."""
    def worth(move):
        victim = board.board[int("abcdefgh".index(move[2])) + 8 * (int(move[3]) - 1)]
        after = board.play(move)
        mated = any(not after.play(m).legal_moves() and after.play(m).in_check(after.white)
                    for m in after.legal_moves())
        return (not mated, VALUES.get(victim.lower(), 0), rng.random())
    return max(replies, key=worth)


def play_game(polyglot, engine, ponder, seed):
    rng = random.Random(seed)
    with tempfile.TemporaryDirectory() as workdir:
        a = Adapter(polyglot, engine, workdir)
        try:
            a.send("xboard\nprotover 2\n")
            while a.next_line(WAIT) != "feature done=1":
                pass
            a.send("accepted usermove\naccepted done\n")
            a.send(f"new\nlevel 0 0:{BASE_SECONDS:02d} {INCREMENT}\n{'hard' if ponder else 'easy'}\n")

            board = Position()
            clock = {"engine": float(BASE_SECONDS), "us": float(BASE_SECONDS)}
            a.send(f"time {int(clock['engine'] * 100)}\notim {int(clock['us'] * 100)}\ngo\n")
            sent = time.monotonic()
            moves, hits = 0, 0
            while moves < ENGINE_MOVES:
                line = a.next_line(WAIT)
                if re.match(r"(Illegal|Error|tellusererror|telluser)", line):
                    raise AssertionError(f"adapter complains: {line}")
                if re.match(r"(1-0|0-1|1/2-1/2) ", line) or line.startswith("resign"):
                    break  # the adapter declared the game over (mate, repetition, ...)
                m = re.match(r"move (\S+)$", line)
                if not m:
                    continue
                used = time.monotonic() - sent
                move = m.group(1)
                assert board.is_legal(move), f"engine move {moves + 1} {move} is illegal in {board.board}"
                assert used < clock["engine"], (
                    f"engine move {moves + 1} took {used:.2f} s with {clock['engine']:.2f} s left")
                clock["engine"] += INCREMENT - used
                board = board.play(move)
                moves += 1

                replies = board.legal_moves()
                if not replies:
                    break
                guess = a.last_ponder_move() if ponder else None
                if guess in replies and rng.random() < 0.7:
                    reply, hits = guess, hits + 1
                else:
                    reply = sturdy_reply(board, replies, rng)
                board = board.play(reply)
                if not board.legal_moves():
                    break
                a.send(f"time {int(clock['engine'] * 100)}\notim {int(clock['us'] * 100)}\n"
                       f"usermove {reply}\n")
                sent = time.monotonic()
            assert moves > 0, "the engine made no move"
            if ponder:
                assert hits > 0, "no reply went to the engine's pondered move"
            a.send("quit\n")
            a.p.wait(timeout=WAIT)
            err = a.stderr()
            for mark in SANITIZER_MARKS:
                assert mark not in err, f"sanitizer report: {err[-4000:]}"
            return moves, hits
        finally:
            if a.p.poll() is None:
                a.p.kill()
                a.p.wait()


def main():
    engine = os.path.abspath(sys.argv[1])
    polyglot = find_polyglot()
    if not polyglot:
        if os.environ.get("CI"):
            print("FAIL polyglot is not installed (.ci/run installs it)")
            print("0 passed, 1 failed")
            return 1
        print("polyglot is not installed; skipped (apt-get install polyglot)")
        return 0
    failed = 0
    for ponder, seed in ((False, 1), (True, 2)):
        name = f"game with pondering {'on' if ponder else 'off'}"
        try:
            moves, hits = play_game(polyglot, engine, ponder, seed)
            print(f"ok   {name}: {moves} engine moves, {hits} ponder hits")
        except AssertionError as e:
            failed += 1
            print(f"FAIL {name}: {e}")
    print(f"{2 - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
