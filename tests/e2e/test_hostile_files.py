#!/usr/bin/env python3
"""Files a user can hand the engine that are not what it expects: personality
files of random bytes or absurd weights, and book files that are no book.

Usage: test_hostile_files.py ORLO_BINARY [ORLO_TOOLS_BINARY]
"""
import os
import random
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import engine  # noqa: E402
from engine import BANNER, WAIT, CheckedEngine, check_no_sanitizer_report  # noqa: E402

NAMES = ["pmob", "nmob", "bmob", "rmob", "ropen", "rhalf", "qmob", "blockedopen", "kppdist",
         "ntabm", "btabm", "rtabm", "qtabm", "ktabm", "luftp", "ksarea", "ksdefm", "ksattm",
         "pthreat", "outpost", "minorbehind", "pval", "nval", "bval", "rval", "qval", "bpair",
         "rpair", "qpair", "pdoubled", "predundant", "islands", "isoh", "isoo", "duofended",
         "pbkwd", "passed", "ppinc", "ptabm", "nwp", "bwp", "rwp", "hmb"]


def play_with_personality(contents):
    """Loads a personality file with the given bytes and checks the engine still
    plays legal moves in an opening, a middle game and an ending."""
    with tempfile.TemporaryDirectory() as d:
        # The option value is handed over as typed; a relative lower-case name
        # keeps the test independent of how the path's letter case is treated.
        with open(os.path.join(d, "weights.txt"), "wb") as f:
            f.write(contents)
        with CheckedEngine(cwd=d) as e:
            # The weights are the 43-weight evaluation's: it plays with them.
            e.send("setoption name Use NNUE value false\n"
                   "setoption name personalityFile value weights.txt\n")
            e.expect(r"info string personality file weights.txt loaded$")
            for command in ("position startpos",
                            "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                            "position fen 8/8/4k3/8/4P3/4K3/8/8 w - - 0 1",
                            "position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1"):
                e.set_position(command)
                e.search("go depth 4")
            e.serving()
            e.quit_cleanly()


def random_bytes_personality():
    rng = random.Random(1027)
    play_with_personality(bytes(rng.randrange(256) for _ in range(8192)))


def extreme_weights_personality():
    # Every weight at the edges of what a lane holds, and beyond.
    rng = random.Random(7)
    edges = ["1073741823", "-1073741824", "2147483647", "-2147483648", "99999999999999999999",
             "-99999999999999999999", "0", "1", "-1"]
    lines = [f"{name} {rng.choice(edges)} {rng.choice(edges)}" for name in NAMES]
    play_with_personality(("\n".join(lines) + "\n").encode())


def beyond_mate_weights():
    # A side-to-move bonus of 100,000 centipawns: every evaluation lies beyond the
    # mate scores, and the search must still pick a move.
    play_with_personality(b"hmb 1000000 1000000\n")
    play_with_personality(b"pval 1000000 1000000\nqval -1000000 -1000000\n")


def text_noise_personality():
    # Lines that look almost right: long lines, missing or extra fields, tabs.
    rng = random.Random(11)
    lines = ["pval " + "9" * 5000 + " 1", "#" + "x" * 3000, "\t".join(NAMES), ""]
    for _ in range(400):
        words = [rng.choice(NAMES + ["", "x", "-", "+"]) for _ in range(rng.randrange(1, 5))]
        words += [str(rng.randrange(-10 ** 6, 10 ** 6)) for _ in range(rng.randrange(0, 4))]
        lines.append(rng.choice([" ", "\t", "  "]).join(words))
    play_with_personality(("\r\n".join(lines)).encode())


def personality_that_is_a_directory():
    with tempfile.TemporaryDirectory() as d:
        os.mkdir(os.path.join(d, "weights"))
        with CheckedEngine(cwd=d) as e:
            e.send("setoption name personalityFile value weights\n")
            e.expect(r"info string personality file weights not loaded \(it is a directory\): "
                     r"the weights stay as they are$")
            e.serving()
            e.quit_cleanly()


def report(book):
    """Runs orlo -report with the given orlo.book (None: no file) and checks it
    gives no sanitizer report; returns (status, stdout bytes, stderr text)."""
    with tempfile.TemporaryDirectory() as d:
        if book is not None:
            with open(os.path.join(d, "orlo.book"), "wb") as f:
                f.write(book)
        p = subprocess.run([engine.ORLO, "-report"], cwd=d, stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=WAIT)
    err = p.stderr.decode("latin-1")
    check_no_sanitizer_report(err)
    return p.returncode, p.stdout, err


def report_refuses(book):
    """orlo -report with the given orlo.book (None: no file) ends with status 255
    and says why on standard error, before any report line."""
    status, out, err = report(book)
    assert status == 255, f"exit status {status}; stderr {err!r}"
    assert out == b"", out[:200]
    message = err.replace(BANNER, "").strip()
    assert message, f"no message on standard error: {err!r}"


def book_of_one_byte():
    report_refuses(b"\x01")


def books_that_are_no_book():
    for book in (None, b"", b"\x00" * 15, b"\xff" * 48, b"\x00" * (16 * 1000)):
        report_refuses(book)


def book_of_random_records():
    # A power-of-two table of random records: read and reported, whatever it holds.
    rng = random.Random(3)
    status, out, err = report(bytes(rng.randrange(256) for _ in range(16 * 1024)))
    assert status == 0, f"exit status {status}; stderr {err!r}"
    assert b"Total book size:" in out, out[:200]


CASES = [
    random_bytes_personality,
    extreme_weights_personality,
    beyond_mate_weights,
    text_noise_personality,
    personality_that_is_a_directory,
    book_of_one_byte,
    books_that_are_no_book,
    book_of_random_records,
]


if __name__ == "__main__":
    sys.exit(engine.main(__doc__, CASES))
