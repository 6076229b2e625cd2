#!/usr/bin/env python3
"""Short games through an independent front end: the polyglot adapter speaks UCI
to the engine and the xboard protocol to this script, which plays the other
side at a fast time control, once with pondering on and once with it off.
Every move the engine makes must be legal, and no search may overrun its clock.

Usage: test_polyglot.py ORLO_BINARY [ORLO_TOOLS_BINARY]
"""
import os
import random
import re
import shutil
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import engine  # noqa: E402
from chess_rules import Position  # noqa: E402
from engine import WAIT, Process, check_no_sanitizer_report  # noqa: E402

BASE_SECONDS = 10
INCREMENT = 0.1
ENGINE_MOVES = 30  # per game, unless the game ends sooner


def find_polyglot():
    for path in (shutil.which("polyglot"), "/usr/games/polyglot"):
        if path and os.access(path, os.X_OK):
            return path
    return None


class Adapter(Process):
    """polyglot running the engine, driven over its xboard side."""

    def __init__(self, polyglot, orlo, workdir):
        self.log = os.path.join(workdir, "polyglot.log")
        ini = os.path.join(workdir, "orlo.ini")
        with open(ini, "w") as f:
            f.write("[PolyGlot]\n"
                    f"EngineCommand = {orlo}\n"
                    f"EngineDir = {workdir}\n"
                    "Log = true\n"
                    f"LogFile = {self.log}\n"
                    "Book = false\n"
                    "[Engine]\n"
                    "Hash = 16\n")
        super().__init__([polyglot, ini], cwd=workdir)

    def context(self, ended):
        return f"; the adapter's log:\n{self.log_tail()}"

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


def play_game(polyglot, orlo, ponder, seed):
    rng = random.Random(seed)
    with tempfile.TemporaryDirectory() as workdir:
        with Adapter(polyglot, orlo, workdir) as a:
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
            check_no_sanitizer_report(a.stderr())
            return moves, hits


def game(polyglot, ponder, seed):
    def test():
        moves, hits = play_game(polyglot, engine.ORLO, ponder, seed)
        print(f"{moves} engine moves, {hits} ponder hits")
    test.__name__ = f"game with pondering {'on' if ponder else 'off'}"
    return test


def main():
    polyglot = find_polyglot()
    if not polyglot:
        if os.environ.get("CI"):
            print("FAIL polyglot is not installed (.ci/run installs it)")
            print("0 passed, 1 failed")
            return 1
        print("polyglot is not installed; skipped (apt-get install polyglot)")
        return 0
    return engine.main(__doc__, [game(polyglot, False, 1), game(polyglot, True, 2)])


if __name__ == "__main__":
    sys.exit(main())
