#!/usr/bin/env python3
"""scripts/train-nnue as a user runs it, on records a small `orlo-tools
datagen` run makes: it prints a line per epoch with the held-back loss, writes
a network file whose header, size and checksum follow the format (checked here
with a reader of the test's own), checks it against `orlo-tools eval -net` and
reports them equal, fails when that check sees another score, continues a run
from its checkpoint, writes a version-2 file for 512 neurons and eight output
buckets (and refuses networks and checkpoints of another architecture as its
start), skips a torn last record with a warning, and refuses
data it cannot use (naming the record and what is wrong with it), or an
output it cannot write, with status 2 before any training. Skips when Debian's /usr/bin/python3
cannot import torch.

Usage: test_train_nnue.py ORLO_BINARY ORLO_TOOLS_BINARY
"""
import atexit
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import engine  # noqa: E402
from engine import WAIT, Skip, check, check_no_sanitizer_report  # noqa: E402

TRAINER = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__)))), "scripts", "train-nnue")
PYTHON = "/usr/bin/python3"
PAYLOAD = 768 * 256 * 2 + 256 * 2 + 512 * 2 + 4
SMALL = ["--batch", "64", "--threads", "2"]

_data = {}


def need_torch():
    try:
        p = subprocess.run([PYTHON, "-c", "import torch, numpy"], capture_output=True,
                           timeout=WAIT)
    except OSError:
        raise Skip(f"{PYTHON} is missing")
    if p.returncode != 0:
        raise Skip(f"{PYTHON} cannot import torch and numpy "
                   "(apt-get install python3-torch libopenblas0-pthread)")


def records():
    """A small set of real records, made once for all the tests."""
    if "path" not in _data:
        folder = tempfile.mkdtemp(prefix="train-nnue-data-")
        atexit.register(shutil.rmtree, folder, True)
        path = os.path.join(folder, "games.bin")
        p = subprocess.run([engine.TOOLS, "datagen", path, "-games", "8", "-nodes", "400",
                            "-threads", "2"], stdin=subprocess.DEVNULL, capture_output=True,
                           text=True, timeout=10 * WAIT)
        check_no_sanitizer_report(p.stderr)
        check(p.returncode == 0 and os.path.getsize(path) >= 32 * 50, (p.returncode, p.stderr))
        _data["path"] = path
    return _data["path"]


def train(args, cwd):
    p = subprocess.run([TRAINER, *args], cwd=cwd, stdin=subprocess.DEVNULL,
                       capture_output=True, text=True, timeout=10 * WAIT)
    return p.returncode, p.stdout, p.stderr


def fnv1a(data):
    h = 2166136261
    for b in data:
        h = ((h ^ b) * 16777619) & 0xFFFFFFFF
    return h


def test_trains_a_network_the_engine_reads_and_agrees_with():
    need_torch()
    with tempfile.TemporaryDirectory() as d:
        data = records()
        out = os.path.join(d, "tiny.nnue")
        status, text, err = train([data, "-out", out, "--epochs", "2", "--name", "tiny-1",
                                   "--check-with", engine.TOOLS, *SMALL], d)
        check(status == 0, (status, text, err))
        epochs = re.findall(r"^epoch +(\d+) +train loss ([\d.]+) +held-back loss ([\d.]+) +lr "
                            r"\S+ +[\d.]+ s +[\d,]+ pos/s$", text, re.M)
        check([e[0] for e in epochs] == ["1", "2"], text)
        check(all(0 < float(e[2]) < 0.25 for e in epochs), epochs)
        check(re.search(r"^check: integer inference vs the float model on \d+ positions: .*ok$",
                        text, re.M), text)
        check(re.search(r"^check: orlo-tools eval -net vs integer inference on 8 positions: "
                        r"equal$", text, re.M), text)

        with open(out, "rb") as f:
            blob = f.read()
        check(len(blob) == 80 + PAYLOAD, len(blob))
        head = struct.unpack("<8sIIIIiii32sIII", blob[:80])
        check(head[:8] == (b"ORLONNUE", 1, 768, 256, 1, 255, 256, 400), head[:8])
        check(head[8] == b"tiny-1".ljust(32, b"\0"), head[8])
        check(head[9:] == (PAYLOAD, fnv1a(blob[80:]), 0), head[9:])
        check(os.path.getsize(out + ".epoch1") == len(blob), "no network after epoch 1")

        # The engine loads the file by itself too.
        p = subprocess.run([engine.TOOLS, "eval", "-net", out], capture_output=True, text=True,
                           timeout=WAIT)
        check_no_sanitizer_report(p.stderr)
        check(p.returncode == 0 and re.fullmatch(r"-?\d+", p.stdout.split()[-1]), p)

        # A third epoch from the checkpoint: only epoch 3 runs.
        status, text, err = train([data, "-out", out, "--epochs", "3", "--resume",
                                   out + ".pt", "--check-with", engine.TOOLS, *SMALL], d)
        check(status == 0, (status, text, err))
        check(re.findall(r"^epoch +(\d+)", text, re.M) == ["3"], text)


def test_a_bucketed_wide_network_and_the_architectures_it_refuses():
    need_torch()
    with tempfile.TemporaryDirectory() as d:
        data = records()
        out = os.path.join(d, "wide.nnue")
        wide = ["--hidden", "512", "--buckets", "8"]
        status, text, err = train([data, "-out", out, "--epochs", "1", *wide,
                                   "--check-with", engine.TOOLS, *SMALL], d)
        check(status == 0, (status, text, err))
        check("network: 768 inputs, 512 hidden neurons a side, 8 output buckets by material\n"
              in text, text)
        check(re.search(r"^check: orlo-tools eval -net vs integer inference on 8 positions: "
                        r"equal$", text, re.M), text)
        with open(out, "rb") as f:
            blob = f.read()
        payload = 768 * 512 * 2 + 512 * 2 + 8 * (1024 * 2 + 4)
        check(len(blob) == 80 + payload, len(blob))
        head = struct.unpack("<8sIIIIiii32sIII", blob[:80])
        check(head[:8] == (b"ORLONNUE", 2, 768, 512, 1, 255, 256, 400), head[:8])
        check(head[9:] == (payload, fnv1a(blob[80:]), 8), head[9:])

        for args, message in ((["--init", out], "it has 512 hidden neurons, this run trains 256"),
                              (["--init", out, "--hidden", "512"],
                               "it has 8 output buckets, this run trains 1 (--buckets)"),
                              (["--resume", out + ".pt", "--hidden", "512", "--epochs", "2"],
                               "a checkpoint of 512 hidden and 8 output buckets, this run "
                               "trains 512 and 1"),
                              (["--hidden", "384"], "invalid choice: 384")):
            status, text, err = train([data, "-out", os.path.join(d, "x.nnue"), *args, *SMALL], d)
            check(status == 2 and message in err and "epoch" not in text, (args, status, err))


def test_a_check_that_sees_another_score_fails():
    need_torch()
    with tempfile.TemporaryDirectory() as d:
        # An orlo-tools that scores every position 12345.
        liar = os.path.join(d, "orlo-tools")
        with open(liar, "w") as f:
            f.write("#!/bin/sh\necho fen\necho 12345\n")
        os.chmod(liar, 0o755)
        out = os.path.join(d, "net.nnue")
        status, text, err = train([records(), "-out", out, "--epochs", "1",
                                   "--check-with", liar, *SMALL], d)
        check(status == 1, (status, text, err))
        check(re.search(r"^check: .*: orlo-tools 12345, integer inference -?\d+$", text, re.M),
              text)
        check("FAILED (8 differ)" in text, text)


def record(pieces, result=1, stm=0, flags=0, reserved=0):
    """A record of the given (square, code) pieces, White to move by default."""
    occ, nibbles = 0, bytearray(16)
    for i, (square, code) in enumerate(sorted(pieces)):
        occ |= 1 << square
        nibbles[i // 2] |= code << (4 * (i % 2))
    return struct.pack("<Q16shBBHBB", occ, bytes(nibbles), 25, result, stm, 10, flags, reserved)


KINGS = [(4, 6), (60, 14)]  # white king e1, black king e8


def test_refuses_data_it_cannot_use():
    need_torch()
    with tempfile.TemporaryDirectory() as d:
        with open(records(), "rb") as f:
            good = f.read()
        bad_result = bytearray(good[:320])
        bad_result[32 * 3 + 26] = 3  # a result that is neither loss, draw nor win
        fine = record(KINGS)
        cases = [("empty.bin", b"", "no training records in"),
                 ("torn-only.bin", good[:31], "no training records in"),
                 ("result.bin", bytes(bad_result), "record 3 is not a training record: a result"),
                 ("kings.bin", fine + record(KINGS + [(5, 6)]), "record 1 is not a training "
                  "record: not one king a side"),
                 ("no-king.bin", record([(4, 6)]), "record 0 is not a training record: not one "
                  "king a side"),
                 ("pawn.bin", fine * 2 + record(KINGS + [(59, 1)]),
                  "record 2 is not a training record: a pawn on the first or last rank"),
                 ("code.bin", record(KINGS + [(20, 7)]), "record 0 is not a training record: a "
                  "bad piece code"),
                 ("reserved.bin", fine + record(KINGS, reserved=5), "record 1 is not a training "
                  "record: a reserved byte that is not 0"),
                 ("flags.bin", record(KINGS, flags=2), "record 0 is not a training record: flags"),
                 ("missing.bin", None, "No such file or directory")]
        for name, content, message in cases:
            path = os.path.join(d, name)
            if content is not None:
                with open(path, "wb") as f:
                    f.write(content)
            out = os.path.join(d, name + ".nnue")
            status, text, err = train([path, "-out", out, *SMALL], d)
            check(status == 2, (name, status, text, err))
            check(err.startswith(f"train-nnue: {path}") or message.startswith("no training"),
                  (name, err))
            check(message in err, (name, err))
            check(not os.path.exists(out) and not os.path.exists(out + ".pt"), name)
        status, text, err = train(["-out", os.path.join(d, "x.nnue")], d)
        check(status == 2 and "DATA" in err, (status, err))
        status, text, err = train([records(), "-out", os.path.join(d, "no", "x.nnue")], d)
        check(status == 2 and "cannot write" in err and "epoch" not in text, (status, err))


def test_skips_a_torn_last_record_with_a_warning():
    # A datagen stopped while it wrote its last game leaves part of a record
    # at the end: the whole records before it train, with a word about the rest.
    need_torch()
    with tempfile.TemporaryDirectory() as d:
        with open(records(), "rb") as f:
            good = f.read()
        count = len(good) // 32
        torn = os.path.join(d, "torn.bin")
        with open(torn, "wb") as f:
            f.write(good + good[:19])
        out = os.path.join(d, "net.nnue")
        status, text, err = train([torn, "-out", out, "--epochs", "1", "--check-positions", "2",
                                   "--check-with", engine.TOOLS, *SMALL], d)
        check(status == 0, (status, text, err))
        check(f"train-nnue: warning: {torn}: the last 19 of its {len(good) + 19} bytes are not "
              "a whole 32-byte record (a torn last record): skipped" in err, err)
        check(re.search(rf"^data: {count} records from 1 files", text, re.M), text)
        check(os.path.getsize(out) == 80 + PAYLOAD, "no network written")


if __name__ == "__main__":
    sys.exit(engine.main(__doc__, engine.tests_in(globals()), need_tools=True))
