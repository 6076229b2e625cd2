#!/usr/bin/env python3
"""orlo-tools datagen as a user runs it: every record of a small generation
decodes to a legal position (checked with python-chess, looked for on
PYTHONPATH and in ../shared/python-chess beside the repository; those checks
skip without it) with its side to move not in check, a score within range and
one result per game; a second run appends; one thread and one seed make the
same file again; a run interrupted by SIGINT, SIGTERM or SIGKILL at any
moment leaves whole records, and a torn last record left by another is cut
before records are appended; bad input is refused with status 2 before any
game, leaving the output as it was.

Usage: test_datagen.py ORLO_BINARY ORLO_TOOLS_BINARY
"""
import os
import random
import re
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import engine  # noqa: E402
from engine import WAIT, Skip, check, check_no_sanitizer_report  # noqa: E402

try:
    import chess
except ImportError:
    chess = None

RECORD = 32
SMALL = ["-games", "4", "-nodes", "500", "-hash", "8"]


def run(args, timeout=10 * WAIT):
    p = subprocess.run([engine.TOOLS, "datagen", *args], stdin=subprocess.DEVNULL,
                       capture_output=True, text=True, timeout=timeout)
    check_no_sanitizer_report(p.stderr)
    return p


def decode(data):
    """The records of a file as dicts: the board as (square, colour, type)
    triples and the fields after it."""
    out = []
    for at in range(0, len(data) - len(data) % RECORD, RECORD):
        r = data[at:at + RECORD]
        occ, = struct.unpack_from("<Q", r, 0)
        score, result, stm, ply, flags, reserved = struct.unpack_from("<hBBHBB", r, 24)
        pieces, n = [], 0
        for s in range(64):
            if occ >> s & 1:
                code = r[8 + n // 2] >> (4 * (n & 1)) & 15
                pieces.append((s, code >> 3, code & 7))
                n += 1
        unused = [r[8 + k // 2] >> (4 * (k & 1)) & 15 for k in range(n, 32)]
        out.append(dict(pieces=pieces, score=score, result=result, stm=stm, ply=ply,
                        flags=flags, reserved=reserved, unused=unused))
    return out


def games_of(records):
    """Splits the records into games: each game's records are written
    together, in ply order, and material never grows within a game."""
    games = []
    for r in records:
        g = games[-1] if games else None
        if g and r["ply"] > g[-1]["ply"] and len(r["pieces"]) <= len(g[-1]["pieces"]):
            g.append(r)
        else:
            games.append([r])
    return games


def summary_counts(out):
    m = re.search(r"(\d+) games, (\d+) positions written", out)
    check(m, "summary line: %r" % out)
    return int(m.group(1)), int(m.group(2))


def test_records_are_legal_quiet_positions_with_one_result_per_game():
    if chess is None:
        raise Skip("python-chess not found on PYTHONPATH nor at " + engine.PYTHON_CHESS)
    with tempfile.TemporaryDirectory() as d:
        out = os.path.join(d, "data.bin")
        p = run([out, *SMALL, "-threads", "2", "-seed", "5", "-chess960", "50"])
        check(p.returncode == 0, (p.returncode, p.stderr[-2000:]))
        data = open(out, "rb").read()
        check(len(data) > 0 and len(data) % RECORD == 0, "file size %d" % len(data))
        games, positions = summary_counts(p.stdout)
        check(games == 4 and positions == len(data) // RECORD, (p.stdout, len(data)))
        check(re.search(r"endings: mate \d+, stalemate \d+, .*ply cap \d+", p.stdout), p.stdout)
        records = decode(data)
        for r in records:
            board = chess.Board(None)
            for s, colour, kind in r["pieces"]:
                check(1 <= kind <= 6, "piece type %d" % kind)
                board.set_piece_at(s, chess.Piece(kind, chess.WHITE if colour == 0 else chess.BLACK))
            board.turn = chess.WHITE if r["stm"] == 0 else chess.BLACK
            # Records carry neither castling rights nor an en-passant square.
            check(board.status() == chess.STATUS_VALID, "illegal position %s" % board.fen())
            check(not board.is_check(), "side to move in check: %s" % board.fen())
            check(-29000 <= r["score"] <= 29000, "score %d" % r["score"])
            check(r["result"] in (0, 1, 2) and r["stm"] in (0, 1), r)
            check(r["flags"] in (0, 1) and r["reserved"] == 0 and not any(r["unused"]), r)
            check(r["ply"] >= 8, "a random opening ply was written: %r" % r)
        split = games_of(records)
        check(len(split) <= 4, "%d games found in 4 games' records" % len(split))
        for g in split:
            white = {r["result"] if r["stm"] == 0 else 2 - r["result"] for r in g}
            check(len(white) == 1, "one game, several results: %r" % white)
            check(len({r["flags"] for r in g}) == 1, "one game, several setups")

        # A second run with another seed appends its records after the first's.
        p = run([out, *SMALL, "-threads", "2", "-seed", "6"])
        check(p.returncode == 0, p.stderr[-2000:])
        grown = open(out, "rb").read()
        check(grown[:len(data)] == data, "the first run's records are kept")
        check(len(grown) - len(data) == RECORD * summary_counts(p.stdout)[1],
              "appended %d bytes" % (len(grown) - len(data)))


def test_one_thread_and_one_seed_make_the_same_file():
    with tempfile.TemporaryDirectory() as d:
        files = []
        for name in ("a.bin", "b.bin"):
            files.append(os.path.join(d, name))
            p = run([files[-1], *SMALL, "-threads", "1", "-seed", "9"])
            check(p.returncode == 0, p.stderr[-2000:])
        a, b = (open(f, "rb").read() for f in files)
        check(len(a) > 0 and a == b, "two runs differ (%d and %d bytes)" % (len(a), len(b)))


def test_the_default_engine_plays_unless_told_otherwise():
    with tempfile.TemporaryDirectory() as d:
        made = {}
        for name, args, player in (
                ("default", [], r"modern search, network \S+"),
                ("classic", ["-search", "classic", "-net", "off"],
                 r"classic search, the 43-weight evaluation"),
                ("modern-net", ["-search", "modern", "-net", "builtin"], r"modern search, network \S+")):
            out = os.path.join(d, name + ".bin")
            p = run([out, *SMALL, "-threads", "1", "-seed", "5", *args])
            check(p.returncode == 0, p.stderr[-2000:])
            check(re.search(r"^played by: %s$" % player, p.stdout, re.M), p.stdout)
            made[name] = open(out, "rb").read()
        check(made["default"] == made["modern-net"], "the default is the modern search with the network")
        check(made["default"] != made["classic"], "the classic engine plays other games")


def test_an_interrupted_run_keeps_whole_records_and_reports_progress():
    with tempfile.TemporaryDirectory() as d:
        out = os.path.join(d, "data.bin")
        err = open(os.path.join(d, "err.txt"), "w+")
        p = subprocess.Popen([engine.TOOLS, "datagen", out, "-games", "1000000", "-nodes", "2000",
                              "-threads", "2", "-hash", "8"], stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=err, text=True)
        # The first progress line comes within a few seconds.
        deadline = time.time() + WAIT
        while time.time() < deadline and p.poll() is None:
            err.seek(0)
            if re.search(r"games \d+  positions \d+  \d+ positions/s", err.read()):
                break
            time.sleep(0.2)
        p.send_signal(signal.SIGINT)
        stdout, _ = p.communicate(timeout=WAIT)
        err.seek(0)
        text = err.read()
        check_no_sanitizer_report(text)
        check(re.search(r"games \d+  positions \d+", text), "no progress line: %r" % text[-500:])
        check(p.returncode == 0 and stdout.startswith("interrupted"), (p.returncode, stdout))
        size = os.path.getsize(out)
        check(size % RECORD == 0 and size // RECORD == summary_counts(stdout)[1],
              "%d bytes for %r" % (size, stdout))


def check_whole_records(data, what):
    """Every record of data is one datagen writes, and data holds whole records."""
    check(len(data) % RECORD == 0, f"{what}: {len(data)} bytes, a torn last record")
    for i, r in enumerate(decode(data)):
        kings = sorted(colour for _, colour, kind in r["pieces"] if kind == 6)
        ok = (kings == [0, 1] and all(1 <= kind <= 6 and colour <= 1
                                      for _, colour, kind in r["pieces"])
              and r["result"] <= 2 and r["stm"] <= 1 and r["flags"] <= 1 and r["reserved"] == 0
              and not any(r["unused"]))
        check(ok, f"{what}: record {i} is no record datagen writes: {r}")


def test_a_run_stopped_by_any_signal_at_any_moment_leaves_whole_records():
    # Runs appending to one file, each stopped at a random moment (a fixed
    # seed) by SIGINT, SIGTERM or SIGKILL: before its tables are made, in its
    # first game or while it writes.  Whatever the moment, the file holds
    # whole records that datagen writes; a run that saw its signal says so
    # and counts what it wrote.
    rng = random.Random(33)
    rounds = 2 if os.environ.get("ORLO_SANITIZED") else 4
    with tempfile.TemporaryDirectory() as d:
        out = os.path.join(d, "data.bin")
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGKILL) * rounds:
            before = os.path.getsize(out) if os.path.exists(out) else 0
            p = subprocess.Popen([engine.TOOLS, "datagen", out, "-games", "1000000", "-nodes",
                                  "300", "-threads", "2", "-hash", "8", "-seed",
                                  str(rng.randrange(1000))], stdin=subprocess.DEVNULL,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            time.sleep(rng.uniform(0.0, 1.5))
            p.send_signal(sig)
            stdout, stderr = p.communicate(timeout=WAIT)
            check_no_sanitizer_report(stderr)
            data = open(out, "rb").read() if os.path.exists(out) else b""
            what = f"{signal.Signals(sig).name} after {len(data) - before} bytes"
            check_whole_records(data, what)
            # Killed before its handler was set, or by SIGKILL, it ends by the signal.
            check(p.returncode in (0, -sig), f"{what}: status {p.returncode}, {stderr[-500:]}")
            if p.returncode == 0:
                check(stdout.startswith(("interrupted", "done")), f"{what}: {stdout!r}")
                check(len(data) - before == RECORD * summary_counts(stdout)[1],
                      f"{what}: {stdout!r}")


def test_a_torn_last_record_is_cut_before_records_are_appended():
    # A file that ends in part of a record (a run killed while it wrote, on a
    # system that tore the write) would put every record appended after it
    # out of step: the part goes first, with a word on standard error.
    with tempfile.TemporaryDirectory() as d:
        out = os.path.join(d, "data.bin")
        p = run([out, *SMALL, "-threads", "1", "-seed", "3"])
        check(p.returncode == 0, p.stderr[-2000:])
        good = open(out, "rb").read()
        with open(out, "ab") as f:
            f.write(good[:13])
        p = run([out, *SMALL, "-threads", "1", "-seed", "4"])
        check(p.returncode == 0, p.stderr[-2000:])
        check(f"{out} ends in 13 bytes of a record" in p.stderr, p.stderr[-2000:])
        data = open(out, "rb").read()
        check(data[:len(good)] == good, "the whole records before the torn one are kept")
        check_whole_records(data, "after the second run")
        check(len(data) - len(good) == RECORD * summary_counts(p.stdout)[1], p.stdout)


def test_bad_input_is_refused_before_any_game():
    with tempfile.TemporaryDirectory() as d:
        kept = os.path.join(d, "kept.bin")
        before = b"\1" * RECORD
        cases = [
            ([d, *SMALL], "Is a directory"),
            ([os.path.join(d, "no", "such", "folder.bin"), *SMALL], "No such file"),
            ([kept, "-games", "0", "-nodes", "100"], "-games"),
            ([kept, "-games", "-3", "-nodes", "100"], "-games"),
            ([kept, "-games", "ten", "-nodes", "100"], "-games"),
            ([kept, "-games", "2", "-nodes", "0"], "-nodes"),
            ([kept, "-games", "2", "-nodes", "-100"], "-nodes"),
            ([kept, "-games", "2", "-nodes", "1e3"], "-nodes"),
            ([kept, "-games", "2"], "-nodes are required"),
            ([kept, "-games", "2", "-nodes", "100", "-fast"], "unknown option -fast"),
            ([kept, "-games", "2", "-nodes", "100", "-threads"], "-threads needs a value"),
            ([kept, "-games", "2", "-nodes", "100", "-chess960", "101"], "-chess960"),
            (["-games", "2", "-nodes", "100"], "no output file"),
            ([kept, *SMALL, "-search", "fancy"], "-search wants classic or modern"),
            ([kept, *SMALL, "-search"], "-search needs a value"),
            ([kept, *SMALL, "-net", os.path.join(d, "none.nnue")], "refused"),
        ]
        # Root writes through any permission bits.
        if os.geteuid() != 0:
            locked = os.path.join(d, "locked")
            os.mkdir(locked, stat.S_IRUSR | stat.S_IXUSR)
            cases.append(([os.path.join(locked, "x.bin"), *SMALL], "Permission denied"))
        for args, message in cases:
            with open(kept, "wb") as f:
                f.write(before)
            p = run(args)
            check(p.returncode == 2 and message in p.stderr,
                  "%s: status %d, %r" % (" ".join(args), p.returncode, p.stderr))
            check(open(kept, "rb").read() == before, "%s changed the file" % " ".join(args))
            check(sorted(os.listdir(d)) in (["kept.bin"], ["kept.bin", "locked"]),
                  "%s created %r" % (" ".join(args), os.listdir(d)))


if __name__ == "__main__":
    sys.exit(engine.main(__doc__, engine.tests_in(globals()), need_tools=True))
