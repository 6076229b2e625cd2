#!/usr/bin/env python3
"""orlo-tools wdl-fit as a user runs it: on the tuner's small fixture it prints
the table line to paste (and -out writes the same line), the log-loss and two
calibration tables over exactly the held-back positions, the same whatever
the thread count; on the records of a short datagen run it fits the table of
the evaluation -net names, holds back whole games, skips a torn last record
with a warning and refuses a malformed file; -check measures the constants
in force; bad arguments, a missing file and a network that cannot be read are
refused.

Usage: python3 test_wdl_fit.py ORLO_BINARY ORLO_TOOLS_BINARY
"""
import os
import re
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURE = os.path.abspath(os.path.join(HERE, "..", "data", "tune-positions.txt"))
NUMBER = r"-?\d+\.\d\d"
TABLE = re.compile(r"^    (const WdlModel (wdl_\w+_model) = \{\.offset = \{%s, %s\}, "
                   r"\.scale = \{%s, %s\}, \.offset_bend = %s, \.scale_bend = %s, "
                   r"\.shift = %s\};)$" % ((NUMBER,) * 7), re.M)
ROW = re.compile(r"^  (\d+)-(\d+) %\s+(\d+)", re.M)
RECORD = 32
SPLIT = re.compile(r"^(\d+) records read \((\d+) games\), (\d+) positions \((\d+) for the fit, "
                   r"(\d+) held back: the last 20 % from the start of a game\), (no torn record|"
                   r"a torn last record skipped)$", re.M)


def run(tools, *args, cwd):
    return subprocess.run([tools, "wdl-fit", *args], cwd=cwd, capture_output=True, text=True,
                          timeout=600)


def games_start(data, at):
    """Whether record at begins a game: its ply is not past the one before,
    it has more men, or another start setup (datagen writes each game's
    records together, in ply order)."""
    def fields(i):
        r = data[i * RECORD:(i + 1) * RECORD]
        occ, = struct.unpack_from("<Q", r, 0)
        ply, = struct.unpack_from("<H", r, 28)
        return ply, bin(occ).count("1"), r[30] & 1
    if at == 0:
        return True
    (ply0, men0, f0), (ply1, men1, f1) = fields(at - 1), fields(at)
    return ply1 <= ply0 or men1 > men0 or f1 != f0


def check_records(tools, d, check):
    """The records path, on the positions of 20 short games."""
    data = os.path.join(d, "games.bin")
    gen = subprocess.run([tools, "datagen", data, "-games", "20", "-nodes", "500",
                          "-threads", "1", "-hash", "8"], capture_output=True, text=True,
                         timeout=600)
    check(gen.returncode == 0, "datagen: %d %s" % (gen.returncode, gen.stderr[-2000:]))
    with open(data, "rb") as f:
        raw = f.read()
    n = len(raw) // RECORD
    check(n >= 200 and len(raw) % RECORD == 0, "datagen wrote %d bytes" % len(raw))
    games = sum(games_start(raw, i) for i in range(n))

    fits = {}
    for net, name, evaluator in [("off", "wdl_weights_model", "the 43 weights"),
                                 ("builtin", "wdl_network_model", "the network ")]:
        r = run(tools, data, "-records", "-net", net, "-out", net + ".txt", "-holdout", "20",
                "-threads", "2", cwd=d)
        check(r.returncode == 0 and r.stderr == "", "-net %s: %d %s" % (net, r.returncode,
                                                                       r.stderr[-2000:]))
        out = r.stdout
        m = SPLIT.search(out)
        check(m is not None, "-net %s: the counts line: %r" % (net, out[:400]))
        if m is None:
            continue
        read, told, positions, train, held, torn = (m.group(i) for i in range(1, 7))
        check((int(read), int(told), torn, int(positions)) == (n, games, "no torn record", n),
              m.group(0))
        # The held-back part is the last fifth, moved on to the next game's start.
        train, held = int(train), int(held)
        check(train + held == n and held <= n // 5 and games_start(raw, train) and
              not any(games_start(raw, i) for i in range(n - n // 5, train)), m.group(0))
        check("quiescence scores of %s" % evaluator in out, out)
        table = TABLE.search(out)
        check(table is not None and table.group(2) == name, "-net %s: %r" % (net, out))
        with open(os.path.join(d, net + ".txt")) as f:
            written = f.read().splitlines()
        check(table is not None and written[-1] == table.group(1), "-out: %r" % written)
        for t in out.split("calibration of the ")[1:]:
            check(sum(int(c) for _, _, c in ROW.findall(t)) == held, t)
        fits[net] = out
    # The two evaluations score the positions differently.
    constants = lambda out: TABLE.search(out).group(1).split(" = ", 1)[1]
    check(len(fits) == 2 and constants(fits["off"]) != constants(fits["builtin"]),
          "the two fits: %r" % fits)

    # A torn last record is skipped with a warning and changes nothing else.
    torn = os.path.join(d, "torn.bin")
    with open(torn, "wb") as f:
        f.write(raw + raw[:13])
    r = run(tools, torn, "-records", "-net", "off", "-print", "-holdout", "20", "-threads", "2",
            cwd=d)
    check(r.returncode == 0 and "torn.bin: the last 13 bytes are not a whole record" in r.stderr,
          "torn: %d %r" % (r.returncode, r.stderr))
    lines = lambda text: [l.replace("a torn last record skipped", "no torn record")
                          for l in text.splitlines() if not l.startswith(("quiescence", "wrote"))]
    check("off" in fits and lines(r.stdout) == lines(fits["off"]), "torn: %r" % r.stdout)

    # A malformed record refuses the file, naming it; so does a text file.
    bad = os.path.join(d, "bad.bin")
    with open(bad, "wb") as f:
        f.write(raw[:3 * RECORD + 26] + b"\x05" + raw[3 * RECORD + 27:])
    for path, why in [(bad, "bad.bin: record 3 (byte 96): the result is not 0, 1 or 2: "
                            "not a file of 32-byte records"),
                      (FIXTURE, "record 0 (byte 0): ")]:
        r = run(tools, path, "-records", "-net", "off", "-out", "refused.txt", cwd=d)
        check(r.returncode == 1 and why in r.stderr and r.stdout == "" and
              not os.path.exists(os.path.join(d, "refused.txt")),
              "%s: %d %r %r" % (path, r.returncode, r.stdout, r.stderr))

    # -check: the constants in force against every position, nothing fitted.
    r = run(tools, data, "-records", "-net", "off", "-check", "-threads", "2", cwd=d)
    out = r.stdout
    check(r.returncode == 0 and "%d positions (all checked against the constants in force), no "
          "torn record" % n in out and "the constants in force, wdl_weights_model" in out and
          TABLE.search(out) is None, "-check: %d %r" % (r.returncode, out))
    tables = out.split("calibration of the ")[1:]
    check([t.split()[0] for t in tables] == ["win", "loss"] and
          all(sum(int(c) for _, _, c in ROW.findall(t)) == n for t in tables), out)


def main():
    if len(sys.argv) < 3:
        print(__doc__.strip())
        return 2
    tools = os.path.abspath(sys.argv[2])
    failures = []

    def check(cond, what):
        if not cond:
            failures.append(what)
            print("FAIL: " + what)

    with tempfile.TemporaryDirectory() as d:
        r = run(tools, FIXTURE, "-out", "table.txt", "-holdout", "20", "-threads", "3", cwd=d)
        check(r.returncode == 0, "wdl-fit: %d %s" % (r.returncode, r.stderr[-2000:]))
        out = r.stdout
        check("248 positions (199 for the fit, 49 held back: the last 20 %)" in out, out)
        # Without -net the engine's default evaluation scores: the network.
        table = TABLE.search(out)
        check(table is not None and table.group(2) == "wdl_network_model",
              "the table line: %r" % out)
        with open(os.path.join(d, "table.txt")) as f:
            written = f.read().splitlines()
        check(table is not None and written[-1] == table.group(1),
              "-out writes the printed line: %r" % written)
        check(re.search(r"log-loss, nats a position: training \d\.\d{5} \(.*\), held back "
                        r"\d\.\d{5}", out), out)
        # Two tables, win then loss, of ten groups over the 49 held-back positions.
        tables = out.split("calibration of the ")[1:]
        check([t.split()[0] for t in tables] == ["win", "loss"], out)
        for t in tables:
            rows = ROW.findall(t)
            check([(int(a), int(b)) for a, b, _ in rows] == [(10 * i, 10 * i + 10)
                                                             for i in range(10)], t)
            check(sum(int(n) for _, _, n in rows) == 49, t)
            check("nothing to check" in t, t)

        # The scores, and so everything after them, do not depend on the threads
        # (the scoring line names them; -print writes no file).
        one = run(tools, FIXTURE, "-print", "-holdout", "20", "-threads", "1", cwd=d)
        same = lambda text: [l for l in text.splitlines()
                             if not l.startswith(("quiescence scores", "wrote "))]
        check(one.returncode == 0 and same(one.stdout) == same(out) and
              not os.path.exists(os.path.join(d, "-print")), "one thread: %r" % one.stdout)

        for args, status in [([FIXTURE], 2), ([FIXTURE, "-out", "x.txt", "-print"], 2),
                             ([FIXTURE, "-print", "-holdout", "100"], 2),
                             ([FIXTURE, "-print", "-threads", "0"], 2),
                             ([FIXTURE, "-check", "-print"], 2),
                             ([FIXTURE, "-check", "-holdout", "10"], 2),
                             ([FIXTURE, "-print", "-net"], 2),
                             ([FIXTURE, "-out", "x.txt", "-net", "missing.nnue"], 1),
                             (["missing.txt", "-print"], 1),
                             (["missing.bin", "-print", "-records"], 1)]:
            r = run(tools, *args, cwd=d)
            check(r.returncode == status, "wdl-fit %s: status %d" % (" ".join(args), r.returncode))
            check(not os.path.exists(os.path.join(d, "x.txt")), "nothing written when refused")

        check_records(tools, d, check)

    print("wdl-fit: " + ("ok" if not failures else "%d problems" % len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
