#!/usr/bin/env python3
"""`orlo-tools train`, the fast trainer, as a user runs it on records a small
`orlo-tools datagen` run makes, and against scripts/train-nnue, the PyTorch
trainer it mirrors: from one seed (or one starting network) both reach the
same losses epoch by epoch, for 256 neurons and one output, eight output
buckets, 512 neurons with eight buckets and mirrored inputs, and the fast
trainer's network loads in the engine. Without Debian's PyTorch the comparison is skipped; the
fast trainer's own tests (its output, its file, its checkpoint, a bucketed
512-wide network the engine searches with, the same network on every run, a
torn record, the data, flags, networks and checkpoints it refuses) run anyway.

Usage: test_train_tool.py ORLO_BINARY ORLO_TOOLS_BINARY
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

SCRIPTS = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__)))), "scripts")
REFERENCE = os.path.join(SCRIPTS, "train-nnue")
PLACEHOLDER = os.path.join(SCRIPTS, "make-placeholder-net")
PYTHON = "/usr/bin/python3"
PAYLOAD = 768 * 256 * 2 + 256 * 2 + 512 * 2 + 4
WIDE_PAYLOAD = 768 * 512 * 2 + 512 * 2 + 8 * (1024 * 2 + 4)
WIDE = ["-hidden", "512", "-buckets", "8"]
EPOCH = re.compile(r"^epoch +(\d+) +train loss ([\d.]+) +held-back loss ([\d.]+) +lr \S+ +"
                   r"[\d.]+ s +[\d,]+ pos/s$", re.M)
# The same small run for both trainers: batch 64, a tenth held back.
RUN = ["-epochs", "2", "-batch", "64", "-holdout", "10", "-seed", "3"]

_data = {}


def records():
    """A small set of real records, made once for all the tests."""
    if "path" not in _data:
        folder = tempfile.mkdtemp(prefix="train-tool-data-")
        atexit.register(shutil.rmtree, folder, True)
        path = os.path.join(folder, "games.bin")
        p = subprocess.run([engine.TOOLS, "datagen", path, "-games", "12", "-nodes", "400",
                            "-threads", "2"], stdin=subprocess.DEVNULL, capture_output=True,
                           text=True, timeout=10 * WAIT)
        check_no_sanitizer_report(p.stderr)
        check(p.returncode == 0 and os.path.getsize(path) >= 32 * 200, (p.returncode, p.stderr))
        _data["path"] = path
    return _data["path"]


def fast(args, cwd):
    p = subprocess.run([engine.TOOLS, "train", *args], cwd=cwd, stdin=subprocess.DEVNULL,
                       capture_output=True, text=True, timeout=10 * WAIT)
    check_no_sanitizer_report(p.stderr)
    return p.returncode, p.stdout, p.stderr


def reference(args, cwd):
    # The script takes the same flags with two dashes.
    args = ["--" + a[1:] if a.startswith("-") and a != "-out" else a for a in args]
    p = subprocess.run([REFERENCE, *args, "--threads", "2", "--check-with", engine.TOOLS],
                       cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                       timeout=10 * WAIT)
    return p.returncode, p.stdout, p.stderr


def need_torch():
    try:
        p = subprocess.run([PYTHON, "-c", "import torch, numpy; print(torch.__version__)"],
                           capture_output=True, text=True, timeout=WAIT)
    except OSError:
        raise Skip(f"{PYTHON} is missing")
    if p.returncode != 0:
        raise Skip(f"{PYTHON} cannot import torch and numpy "
                   "(apt-get install python3-torch libopenblas0-pthread): the comparison with "
                   "scripts/train-nnue is skipped")
    return p.stdout.strip()


def payload(path):
    """The i16 weights and the i32 output biases of a network file."""
    with open(path, "rb") as f:
        blob = f.read()
    version, hidden = struct.unpack_from("<I", blob, 8)[0], struct.unpack_from("<I", blob, 16)[0]
    # Version 3 keeps its input flags in the high half of the bucket word.
    buckets = struct.unpack_from("<I", blob, 76)[0] & 0xFFFF if version >= 2 else 1
    size = 768 * hidden * 2 + hidden * 2 + buckets * (4 * hidden + 4)
    check(len(blob) == 80 + size, (path, len(blob)))
    return (struct.unpack(f"<{(size - 4 * buckets) // 2}h", blob[80:-4 * buckets]),
            struct.unpack(f"<{buckets}i", blob[-4 * buckets:]))


def fnv1a(data):
    h = 2166136261
    for b in data:
        h = ((h ^ b) * 16777619) & 0xFFFFFFFF
    return h


def engine_score(net, fen):
    p = subprocess.run([engine.TOOLS, "eval", "-net", net, fen], capture_output=True, text=True,
                       timeout=WAIT)
    check_no_sanitizer_report(p.stderr)
    check(p.returncode == 0 and re.fullmatch(r"-?\d+", p.stdout.split()[-1]), p)
    return int(p.stdout.split()[-1])


def compare(version, extra, d, tag, resume=False):
    """Trains with both from the same start and checks that they agree, and
    with resume, that both continue from their checkpoints alike."""
    data = records()
    ours_out, theirs_out = os.path.join(d, tag + "-fast.nnue"), os.path.join(d, tag + "-ref.nnue")
    status, ours, err = fast([data, "-out", ours_out, *RUN, *extra, "-threads", "3"], d)
    check(status == 0, (status, ours, err))
    status, theirs, err2 = reference([data, "-out", theirs_out, *RUN, *extra], d)
    check(status == 0, (status, theirs, err2))
    # The same records, split alike.
    data_line = re.compile(r"^data: (\d+) records from 1 files \(([\d.]+) pieces a position\), "
                           r"(\d+) trained, (\d+) held back", re.M)
    check(data_line.search(ours) and data_line.search(ours).groups()
          == data_line.search(theirs).groups(), (ours, theirs))
    a, b = EPOCH.findall(ours), EPOCH.findall(theirs)
    check([e[0] for e in a] == ["1", "2"] and [e[0] for e in b] == ["1", "2"], (ours, theirs))
    if resume:
        # Both continue from their checkpoints for a third epoch (which
        # stretches the learning rate's cosine alike).
        more = ["-epochs", "3"]
        status, ours3, err = fast([data, "-out", ours_out, *RUN, *extra, *more, "-resume",
                                   ours_out + ".ckpt", "-threads", "2"], d)
        check(status == 0, (status, ours3, err))
        status, theirs3, err2 = reference([data, "-out", theirs_out, *RUN, *extra, *more,
                                           "-resume", theirs_out + ".pt"], d)
        check(status == 0, (status, theirs3, err2))
        a += EPOCH.findall(ours3)
        b += EPOCH.findall(theirs3)
        check([e[0] for e in a] == ["1", "2", "3"] and [e[0] for e in b] == ["1", "2", "3"],
              (ours3, theirs3))
    for (_, train_a, held_a), (_, train_b, held_b) in zip(a, b):
        for x, y in ((train_a, train_b), (held_a, held_b)):
            check(abs(float(x) - float(y)) <= 0.01 * float(y),
                  f"{tag}: the fast trainer's loss {x} is not within 1% of the script's {y}\n"
                  f"{ours}\n{theirs}")
    # With the PyTorch whose random streams the fast trainer reproduces
    # (Debian 12's), the two runs are the same computation up to the order of
    # float sums: the printed losses agree to their last digits and the
    # networks to the rounding of a few weights.
    if version.startswith("1.13."):
        for (_, train_a, held_a), (_, train_b, held_b) in zip(a, b):
            for x, y in ((train_a, train_b), (held_a, held_b)):
                check(abs(float(x) - float(y)) <= 2e-6 + 1e-4 * float(y),
                      f"{tag}: losses {x} and {y} differ: another trajectory\n{ours}\n{theirs}")
        (wa, ba), (wb, bb) = payload(ours_out), payload(theirs_out)
        check(len(wa) == len(wb) and len(ba) == len(bb), f"{tag}: other architectures")
        differ = sum(1 for x, y in zip(wa, wb) if x != y)
        check(differ <= len(wa) // 1000 and max(abs(x - y) for x, y in zip(wa, wb)) <= 1
              and max(abs(x - y) for x, y in zip(ba, bb)) <= 1,
              f"{tag}: {differ} weights of the two networks differ")
    check(re.search(r"^check: the engine's evaluation \(.*\) vs the float model on \d+ positions: "
                    r".*: ok$", ours, re.M), ours)
    # Both write the same header but for the name and the checksum: the
    # same version and architecture, a mirrored network's flag included.
    heads = []
    for path in (ours_out, theirs_out):
        with open(path, "rb") as f:
            head = f.read(80)
        heads.append(head[8:36] + head[68:72] + head[76:80])
    check(heads[0] == heads[1], (tag, heads))
    if "-mirror" in extra:
        check(struct.unpack_from("<I", heads[0], 0)[0] == 3
              and struct.unpack_from("<I", heads[0], 32)[0] >> 16 == 1, (tag, heads[0]))
    # The fast trainer's network loads in the engine, which scores as the
    # script's integer inference would: the same file gives the same scores.
    for fen in ("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1",
                "r3k2r/pp3ppp/2n1b3/8/3P4/2N1B3/PP3PPP/R3K2R w - - 0 1",
                "8/5k2/8/3P4/8/2K5/8/8 b - - 0 1"):
        s = engine_score(ours_out, fen)
        if version.startswith("1.13."):
            check(abs(s - engine_score(theirs_out, fen)) <= 2, (fen, s))


def searches_with(path, loaded, searches):
    """The engine's EvalFile option reads the network at path (its load line
    ends in `loaded`) and searches with it: each (position, depth) reaches
    that depth, or runs 20,000 nodes when the depth is None."""
    with engine.CheckedEngine() as e:
        e.send(f"setoption name EvalFile value {path}\n")
        line = e.expect(r"info string EvalFile")[-1]
        check(line == f"info string EvalFile: {loaded}", line)
        for position, depth in searches:
            e.set_position(position)
            if depth is None:
                e.search("go nodes 20000")
            else:
                lines = e.search(f"go depth {depth}")
                check(any(f" depth {depth} " in l for l in lines), lines[-3:])
        e.quit_cleanly()


def test_the_fast_trainer_agrees_with_the_reference_from_one_seed():
    version = need_torch()
    with tempfile.TemporaryDirectory() as d:
        compare(version, [], d, "seed", resume=True)
        compare(version, ["-buckets", "8"], d, "buckets", resume=True)
        compare(version, WIDE, d, "wide")
        compare(version, ["-mirror"], d, "mirror", resume=True)


def test_the_fast_trainer_agrees_with_the_reference_from_one_network():
    # From a network of one output, from it as the first weights of every
    # bucket of a bucketed run, of a mirrored run and of a wider run.
    version = need_torch()
    with tempfile.TemporaryDirectory() as d:
        start = os.path.join(d, "start.nnue")
        p = subprocess.run([sys.executable, PLACEHOLDER, start, "--seed", "5"],
                           capture_output=True, text=True, timeout=WAIT)
        check(p.returncode == 0, p.stderr)
        compare(version, ["-init", start], d, "init")
        compare(version, ["-init", start, "-buckets", "8"], d, "init-buckets")
        compare(version, ["-init", start, "-mirror"], d, "init-mirror")
        # Into a wider run: its neurons first, the seed's for the rest.
        compare(version, ["-init", start, *WIDE], d, "init-wide")


def test_trains_a_network_the_engine_reads():
    with tempfile.TemporaryDirectory() as d:
        out = os.path.join(d, "tiny.nnue")
        status, text, err = fast([records(), "-out", out, *RUN, "-name", "tiny-1"], d)
        check(status == 0, (status, text, err))
        check(re.search(r"^data: \d+ records from 1 files \([\d.]+ pieces a position\), \d+ "
                        r"trained, \d+ held back, read in [\d.]+ s; lambda 0.75, K 400.0, batch "
                        r"64, \d+ threads$", text, re.M), text)
        epochs = EPOCH.findall(text)
        check([e[0] for e in epochs] == ["1", "2"], text)
        check(all(0 < float(e[2]) < 0.25 for e in epochs), epochs)
        check(re.search(rf"^wrote {re.escape(out)} \(394836 bytes, name tiny-1\), checkpoint "
                        rf"{re.escape(out)}.ckpt, \d+ s in all$", text, re.M), text)
        with open(out, "rb") as f:
            blob = f.read()
        head = struct.unpack("<8sIIIIiii32sIII", blob[:80])
        check(head[:8] == (b"ORLONNUE", 1, 768, 256, 1, 255, 256, 400), head[:8])
        check(head[8] == b"tiny-1".ljust(32, b"\0"), head[8])
        check(head[9:] == (PAYLOAD, fnv1a(blob[80:]), 0), head[9:])
        check(os.path.getsize(out + ".epoch1") == len(blob), "no network after epoch 1")
        engine_score(out, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1")

        # A third epoch from the checkpoint: only epoch 3 runs.
        status, text, err = fast([records(), "-out", out, *RUN[2:], "-epochs", "3",
                                  "-resume", out + ".ckpt"], d)
        check(status == 0, (status, text, err))
        check(re.findall(r"^epoch +(\d+)", text, re.M) == ["3"], text)
        check("resumed from " + out + ".ckpt after epoch 2" in text, text)
        # A checkpoint of other data or flags, or of another architecture,
        # is refused.
        status, text, err = fast([records(), "-out", out, *RUN[2:], "-batch", "32", "-epochs",
                                  "3", "-resume", out + ".ckpt"], d)
        check(status == 2 and "cannot resume" in err and "batch 64" in err, (status, err))
        status, text, err = fast([records(), "-out", out, *RUN[2:], "-epochs", "3",
                                  "-buckets", "8", "-resume", out + ".ckpt"], d)
        check(status == 2 and "cannot resume" in err and "a checkpoint of 256 hidden and 1 "
              "output buckets, this run trains 256 and 8" in err, (status, err))


def test_a_bucketed_wide_network_the_engine_searches_with():
    with tempfile.TemporaryDirectory() as d:
        out = os.path.join(d, "wide.nnue")
        status, text, err = fast([records(), "-out", out, *RUN, *WIDE, "-name", "wide-8"], d)
        check(status == 0, (status, text, err))
        check("network: 768 inputs, 512 hidden neurons a side, 8 output buckets by material\n"
              in text, text)
        check(re.search(rf"^wrote {re.escape(out)} \(803952 bytes, name wide-8\)", text, re.M),
              text)
        with open(out, "rb") as f:
            blob = f.read()
        head = struct.unpack("<8sIIIIiii32sIII", blob[:80])
        check(head[:8] == (b"ORLONNUE", 2, 768, 512, 1, 255, 256, 400), head[:8])
        check(head[9:] == (WIDE_PAYLOAD, fnv1a(blob[80:]), 8), head[9:])

        # The engine's EvalFile option reads it and searches with it.
        searches_with(out, f"network wide-8 loaded from {out} (803952 bytes, 512 hidden, 8 output "
                      "buckets)", (("position startpos moves e2e4 e7e5 g1f3", 6),
                                   ("position fen 8/5k2/8/3P4/8/2K5/8/8 w - - 0 1", None)))
        wide_nodes = tools_bench(out)
        check(wide_nodes != tools_bench("builtin"), "the wide network searches as the built-in")

        # A run of another width cannot start from it, nor one of fewer
        # buckets; its checkpoint continues only a run of its architecture.
        for args, message in ((["-init", out], "it has 512 hidden neurons, this run trains 256"),
                              (["-init", out, "-hidden", "512"],
                               "it has 8 output buckets, this run trains 1 (-buckets)"),
                              (["-resume", out + ".ckpt", "-hidden", "512"],
                               "a checkpoint of 512 hidden and 8 output buckets, this run trains "
                               "512 and 1")):
            status, text, err = fast([records(), "-out", os.path.join(d, "x.nnue"), *RUN, *args],
                                     d)
            check(status == 2 and message in err and "epoch" not in text, (args, status, err))


def test_a_mirrored_network_the_engine_searches_with():
    with tempfile.TemporaryDirectory() as d:
        plain, out = os.path.join(d, "plain.nnue"), os.path.join(d, "mirrored.nnue")
        status, text, err = fast([records(), "-out", plain, *RUN], d)
        check(status == 0, (status, text, err))
        # From the plain network's weights as they are, so that the two
        # differ only in how they read the board.
        status, text, err = fast([records(), "-out", out, *RUN, "-mirror", "-init", plain,
                                  "-name", "mirror-1"], d)
        check(status == 0, (status, text, err))
        check("network: 768 inputs, 256 hidden neurons a side, 1 output bucket, mirrored inputs\n"
              in text, text)
        check(f"first weights: {plain} (name plain, a plain network's weights for mirrored "
              "inputs)\n" in text, text)
        # Both kings cross the d/e boundary in the search's lines.
        searches_with(out, f"network mirror-1 loaded from {out} (394836 bytes, 256 hidden, 1 "
                      "output bucket, mirrored inputs)",
                      (("position fen 4k3/2p5/8/3P4/8/8/5P2/4K3 w - - 0 1", 8),))
        check(tools_bench(out) != tools_bench(plain), "the mirrored network searches as the plain")

        # A checkpoint continues only a run of its own inputs.
        for ckpt, args, message in (
                (plain, ["-mirror"], "a checkpoint of plain inputs, this run trains mirrored ones"),
                (out, [], "a checkpoint of mirrored inputs, this run trains plain ones")):
            status, text, err = fast([records(), "-out", os.path.join(d, "x.nnue"), *RUN, *args,
                                      "-epochs", "3", "-resume", ckpt + ".ckpt"], d)
            check(status == 2 and message in err and "epoch" not in text, (ckpt, status, err))


def tools_bench(net):
    p = subprocess.run([engine.TOOLS, "bench", "-net", net, "4"], capture_output=True, text=True,
                       timeout=10 * WAIT)
    check_no_sanitizer_report(p.stderr)
    m = re.search(r"^Nodes searched: (\d+)$", p.stdout, re.M)
    check(p.returncode == 0 and m, (p.returncode, p.stdout[-300:], p.stderr))
    return int(m.group(1))


def test_the_same_network_on_every_run():
    with tempfile.TemporaryDirectory() as d:
        blobs, losses = [], []
        for run, threads in enumerate(("5", "5", "1")):
            out = os.path.join(d, f"run{run}.nnue")
            status, text, err = fast([records(), "-out", out, *RUN, "-name", "same",
                                      "-threads", threads], d)
            check(status == 0, (status, text, err))
            with open(out, "rb") as f:
                blobs.append(f.read())
            losses.append([float(x) for e in EPOCH.findall(text) for x in e[1:]])
        check(blobs[0] == blobs[1], "two runs on five threads trained different networks")
        # One thread adds the same gradients in another grouping.
        check(all(abs(a - b) <= 1e-4 * b for a, b in zip(losses[0], losses[2])), losses)


def test_files_held_back_whole_take_no_part_in_the_training():
    # The held-back file's records are measured, never trained on: the network
    # is the one the trained file alone gives with nothing held back.
    with tempfile.TemporaryDirectory() as d:
        with open(records(), "rb") as f:
            good = f.read()
        paths = [os.path.join(d, "a.bin"), os.path.join(d, "b.bin")]
        for path, part in zip(paths, (good[:32 * 150], good[32 * 150:])):
            with open(path, "wb") as f:
                f.write(part)
        held = len(good) // 32 - 150
        run = ["-epochs", "2", "-batch", "64", "-seed", "3", "-name", "files"]
        status, text, err = fast([*paths, "-out", os.path.join(d, "h.nnue"), *run,
                                  "-holdout-files", "1"], d)
        check(status == 0, (status, text, err))
        check("from 2 files" in text and f"150 trained, {held} held back" in text, text)
        losses = [float(e[2]) for e in EPOCH.findall(text)]
        check(len(losses) == 2 and all(x > 0 for x in losses), text)
        status, text, err = fast([paths[0], "-out", os.path.join(d, "t.nnue"), *run,
                                  "-holdout", "0"], d)
        check(status == 0 and "150 trained, 0 held back" in text, (status, text, err))
        check(payload(os.path.join(d, "h.nnue")) == payload(os.path.join(d, "t.nnue")),
              "the held-back file changed the trained weights")


def test_measures_a_network_on_the_split_a_run_would_make():
    # -measure reports the loss the first epoch of a run from the same network
    # starts from, on a network of another shape than the flags' defaults, and
    # leaves the folder as it was.
    with tempfile.TemporaryDirectory() as d:
        net = os.path.join(d, "w.nnue")
        status, text, err = fast([records(), "-out", net, *RUN, *WIDE], d)
        check(status == 0, (status, text, err))
        before = sorted(os.listdir(d))
        status, text, err = fast([records(), "-measure", "-init", net, *RUN[2:]], d)
        check(status == 0 and "epoch" not in text, (status, text, err))
        check(sorted(os.listdir(d)) == before, os.listdir(d))
        check("network: 768 inputs, 512 hidden neurons a side, 8 output buckets" in text, text)
        got = re.search(r"^loss  trained records ([\d.]+)  held-back ([\d.]+)", text, re.M)
        check(got, text)
        status, text, err = fast([records(), "-out", os.path.join(d, "again.nnue"), *RUN[2:],
                                  *WIDE, "-init", net, "-epochs", "1", "-lr", "1e-14"], d)
        check(status == 0, (status, text, err))
        held = float(EPOCH.findall(text)[0][2])
        check(abs(held - float(got.group(2))) < 2e-6, (held, got.group(2)))
        for args, message in ((["-measure"], "-measure needs -init"),
                              (["-measure", "-init", net, "-out", os.path.join(d, "x.nnue")],
                               "-measure writes nothing"),
                              (["-measure", "-init", net, "-hidden", "256"],
                               "the network's own shape")):
            status, text, err = fast([records(), *args], d)
            check(status == 2 and message in err, (args, status, err))


def test_a_torn_last_record_is_skipped_with_a_warning():
    with tempfile.TemporaryDirectory() as d:
        with open(records(), "rb") as f:
            good = f.read()
        torn = os.path.join(d, "torn.bin")
        with open(torn, "wb") as f:
            f.write(good[:32 * 200 + 7])
        status, text, err = fast([torn, "-out", os.path.join(d, "t.nnue"), *RUN], d)
        check(status == 0, (status, text, err))
        check(f"warning: {torn}: 6407 bytes is not a whole number of 32-byte records: the last "
              "7 bytes (a record torn by an interrupted write) are skipped" in err, err)
        check(re.search(r"^data: 200 records from 1 files", text, re.M), text)


def test_refuses_data_and_flags_it_cannot_use():
    with tempfile.TemporaryDirectory() as d:
        with open(records(), "rb") as f:
            good = f.read()
        bad_result = bytearray(good[:320])
        bad_result[32 * 3 + 26] = 3
        cases = [("empty.bin", b"", "no training records in"),
                 ("result.bin", bytes(bad_result), "record 3 is not a training record: result 3"),
                 ("missing.bin", None, "No such file or directory")]
        for name, content, message in cases:
            path = os.path.join(d, name)
            if content is not None:
                with open(path, "wb") as f:
                    f.write(content)
            out = os.path.join(d, name + ".nnue")
            status, text, err = fast([path, "-out", out], d)
            check(status == 2, (name, status, text, err))
            check(err.startswith(f"orlo-tools train: {path}") or message.startswith("no training"),
                  (name, err))
            check(message in err, (name, err))
            check(not os.path.exists(out) and not os.path.exists(out + ".ckpt"), name)
        out = os.path.join(d, "x.nnue")
        for args, message in ((["-out", out], "no DATA file"),
                              ([records()], "-out FILE is required"),
                              ([records(), "-out", out, "-epochs", "0"], "-epochs wants a whole"),
                              ([records(), "-out", out, "-lambda", "2"], "-lambda must be"),
                              ([records(), "-out", out, "-frobnicate", "1"], "unknown option"),
                              ([records(), "-out", out, "-name", "x" * 40], "-name must be"),
                              ([records(), "-out", out, "-hidden", "384"],
                               "-hidden wants 256 or 512"),
                              ([records(), "-out", out, "-buckets", "4"], "-buckets wants 1 or 8"),
                              ([records(), records(), "-out", out, "-holdout-files", "1",
                                "-holdout", "5"], "exclude each other"),
                              ([records(), "-out", out, "-holdout-files", "1"],
                               "at least one DATA file"),
                              ([records(), "-out", os.path.join(d, "no", "x.nnue")],
                               "cannot write")):
            status, text, err = fast(args, d)
            check(status == 2 and message in err and "epoch" not in text, (args, status, err))
            check(not os.path.exists(out), args)


if __name__ == "__main__":
    sys.exit(engine.main(__doc__, engine.tests_in(globals()), need_tools=True))
