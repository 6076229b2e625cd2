#!/usr/bin/env python3
"""Input a front end or a careless user can produce.  After each case the engine
must still be serving: isready answers readyok, and a search answers a legal
move of the position the engine says it is in.

Usage: test_hostile_input.py ORLO_BINARY [ORLO_TOOLS_BINARY]
"""
import os
import sys

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import engine  # noqa: E402
from chess_rules import START_FEN, Position  # noqa: E402
from engine import AFTER_E4_FEN, WAIT, CheckedEngine  # noqa: E402


def with_engine(case):
    """The case run on a fresh engine, which must then quit cleanly."""
    def test():
        with CheckedEngine() as e:
            case(e)
            e.quit_cleanly()
    test.__name__ = case.__name__
    return test


def searching(e, position, go):
    """Sets up the position and starts a search that has reached depth 2."""
    e.set_position(position)
    e.send(go + "\n")
    e.expect(r"info depth 2 ")


def quits(e):
    e.send("quit\n")
    e.p.wait(timeout=WAIT)
    assert e.p.returncode == 0, e.p.returncode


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


# A sanitized engine clears its table through shadow memory some four times
# the table's size: 4 GB there would need most of the machine.
LARGE_HASH = "1024" if os.environ.get("ORLO_SANITIZED") else "4096"


def hash_sizes(e):
    for value in (LARGE_HASH, "0", "32"):
        e.send(f"setoption name Hash value {value}\n")
        e.expect(r"info string (Hash set to|no memory)")
        e.search()
        e.ready()
    # The same under a running search, which keeps its table: the last size
    # asked for is set once it has answered.
    searching(e, "position startpos moves d2d4", "go infinite")
    for value in (LARGE_HASH, "0", "16", "-5", "1"):
        e.send(f"setoption name Hash value {value}\n")
        e.expect(r"info string Hash will be set once the search has answered$")
    e.ready()
    e.send("stop\n")
    e.check_answer(e.expect(r"bestmove ")[-1])
    e.expect(r"info string Hash set to 1 MB$")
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
    searching(e, "position startpos moves e2e4", "go infinite")
    quits(e)


def quit_during_ponder(e):
    searching(e, "position startpos moves e2e4 e7e5", "go ponder wtime 10000 btime 10000")
    quits(e)


def input_closed_during_search(e):
    # The front end dies: the search answers and the engine goes.
    searching(e, "position startpos", "go infinite")
    e.close_input()
    e.check_answer(e.expect(r"bestmove ")[-1])
    e.p.wait(timeout=WAIT)
    assert e.p.returncode == 0, e.p.returncode


def commands_during_search(e):
    # What a confused front end may send while the engine thinks.
    searching(e, "position startpos moves e2e4", "go infinite")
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
    sys.exit(engine.main(__doc__, [with_engine(case) for case in CASES]))
