#!/usr/bin/env python3
"""orlo-tools wdl-fit as a user runs it: on the tuner's small fixture it prints
the table line to paste (and -out writes the same line), the log-loss and two
calibration tables over exactly the held-back positions, the same whatever
the thread count; bad arguments and a missing file are refused.

Usage: python3 test_wdl_fit.py ORLO_BINARY ORLO_TOOLS_BINARY
"""
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURE = os.path.abspath(os.path.join(HERE, "..", "data", "tune-positions.txt"))
TABLE = re.compile(r"^    (const WdlModel wdl_model = \{\.offset = \{-?\d+\.\d\d, -?\d+\.\d\d\}, "
                   r"\.scale = \{-?\d+\.\d\d, -?\d+\.\d\d\}\};)$", re.M)
ROW = re.compile(r"^  (\d+)-(\d+) %\s+(\d+)", re.M)


def run(tools, *args, cwd):
    return subprocess.run([tools, "wdl-fit", *args], cwd=cwd, capture_output=True, text=True,
                          timeout=600)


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
        table = TABLE.search(out)
        check(table is not None, "the table line: %r" % out)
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
                             (["missing.txt", "-print"], 1)]:
            r = run(tools, *args, cwd=d)
            check(r.returncode == status, "wdl-fit %s: status %d" % (" ".join(args), r.returncode))
            check(not os.path.exists(os.path.join(d, "x.txt")), "nothing written when refused")

    print("wdl-fit: " + ("ok" if not failures else "%d problems" % len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
