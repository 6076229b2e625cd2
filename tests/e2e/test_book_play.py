#!/usr/bin/env python3
"""A game played from a book that orlo-tools has built: with OwnBook on, the
start position is answered at once with the first move of `orlo -report`, the
position after it (no searched reply yet) is searched, a go that is not a
game's own time is searched, and a book file that cannot be read is reported
and leaves the engine searching until a good one is named.

Usage: test_book_play.py ORLO_BINARY ORLO_TOOLS_BINARY
"""
import os
import re
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import engine  # noqa: E402
from engine import CheckedEngine  # noqa: E402

ROW = re.compile(r"^ *(-?\d+)  (\S+)")
SEARCHED = re.compile(r"^info depth (\d+) .* nodes ([1-9]\d*) ")
GAME_GO = "go wtime 2000 btime 2000 winc 20 binc 20"


def tool(*args, cwd):
    r = subprocess.run([*args], cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True,
                       text=True, timeout=engine.WAIT * 5)
    assert r.returncode == 0, "%r: %d %s" % (args, r.returncode, r.stderr[-2000:])
    return r.stdout


def build_book(d):
    """A book whose start position and its replies are searched; returns the
    report's first row (value, move)."""
    tool(engine.TOOLS, "book-init", "orlo.book", cwd=d)
    tool(engine.TOOLS, "book-build", "orlo.book", "-budget", "1", "-plies", "2", cwd=d)
    rows = [ROW.match(l) for l in tool(engine.ORLO, "-report", cwd=d).splitlines()[3:]]
    assert rows and rows[0], "the report shows book moves: %r" % rows
    return int(rows[0].group(1)), rows[0].group(2)


def searched(lines):
    """The search's info lines; none of them a book move."""
    assert not any("book" in l for l in lines), "not a book answer: %r" % lines
    return [l for l in lines if SEARCHED.match(l)]


def test_book_game():
    with tempfile.TemporaryDirectory() as d:
        value, first = build_book(d)
        with CheckedEngine(cwd=d) as e:
            e.send("uci\nsetoption name OwnBook value true\n")
            e.expect(r"info string OwnBook on$")
            e.send("isready\n")
            loaded = e.expect(r"readyok$")
            assert any(re.match(r"info string book orlo.book loaded: \d+ positions, \d+ searched$",
                                l) for l in loaded), loaded

            e.set_position("position startpos")
            started = time.monotonic()
            lines = e.search(GAME_GO)
            took = time.monotonic() - started
            print("book answer in %.1f ms" % (took * 1000))
            assert lines[-3].startswith("info depth 1 ") and \
                " score cp %d " % value in lines[-3] and lines[-3].split(" pv ")[1].split() == \
                [first], "the depth 1 line of the report's move: %r" % lines
            assert lines[-2].startswith("info string book move %s score cp %d book line %s"
                                        % (first, value, first)), lines
            assert lines[-1].split()[1] == first, lines

            # The reply has not been searched: the game leaves the book.
            e.set_position("position startpos moves " + first)
            assert searched(e.search(GAME_GO)), "the position after the book is searched"

            # Not a game's own time: searched, in the book or not.
            e.set_position("position startpos")
            for go in ("go depth 3", "go nodes 5000"):
                assert searched(e.search(go)), go
            e.send("go infinite\n")
            e.expect(r"info depth 2 ")
            e.send("stop\n")
            searched(e.expect(r"bestmove "))

            # A book that cannot be read: said so, and the game is searched.
            e.send("setoption name BookFile value gone.book\nisready\n")
            lines = e.expect(r"readyok$")
            assert any(l.startswith("info string book not loaded (cannot open gone.book")
                       for l in lines), lines
            assert searched(e.search(GAME_GO)), "no book, a search"

            # A good one again, read at the go itself.
            e.send("setoption name BookFile value orlo.book\n")
            lines = e.search(GAME_GO)
            assert any(" loaded: " in l for l in lines), lines
            assert lines[-1].split()[1] == first, lines
            e.quit_cleanly()


if __name__ == "__main__":
    sys.exit(engine.main(__doc__, [test_book_game], need_tools=True))
