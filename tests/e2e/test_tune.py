"""orlo-tools tune and tune-filter as a user runs them: bad data lines are
reported by file and line and counted, the progress and the closing summary are
printed, and the personality file written is one the engine loads and the tuner
can start from again.

Usage: python3 test_tune.py ORLO_BINARY ORLO_TOOLS_BINARY
"""
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURE = os.path.join(HERE, "..", "data", "tune-positions.txt")
NAMES = ("pmob nmob bmob rmob ropen rhalf qmob blockedopen kppdist ntabm btabm rtabm qtabm "
         "ktabm luftp ksarea ksdefm ksattm pthreat outpost minorbehind pval nval bval rval "
         "qval bpair rpair qpair pdoubled predundant islands isoh isoo duofended pbkwd "
         "passed ppinc ptabm nwp bwp rwp hmb").split()

failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL: " + what)


def run(cmd, cwd, stdin_text=None):
    return subprocess.run(cmd, cwd=cwd, input=stdin_text, capture_output=True, text=True,
                          timeout=600)


def weights_of(path):
    """The weight lines of a personality file, in order, and its comment lines."""
    weights, comments = [], []
    with open(path) as f:
        for line in f:
            if line.startswith("#"):
                comments.append(line)
            else:
                name, mg, eg = line.split()
                weights.append((name, int(mg), int(eg)))
    return weights, comments


def main():
    orlo, tools = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    with open(FIXTURE) as f:
        good = f.read().splitlines()
    with tempfile.TemporaryDirectory() as d:
        # The fixture with bad lines among the good ones (and a comment and a
        # blank line, which are neither).
        lines = good[:10] + ["8/8/4k3/8/8/4K3/4P3/8 w - - [2]", "# comment", ""] + good[10:]
        lines.insert(40, "no position at all")
        data = os.path.join(d, "set.txt")
        with open(data, "w") as f:
            f.write("\n".join(lines) + "\n")
        out = os.path.join(d, "tuned.txt")

        r = run([tools, "tune", "set.txt", "-out", out, "-weights", "pval,nval,bval",
                 "-passes", "2", "-threads", "2"], d)
        check(r.returncode == 0, "tune: %d %s" % (r.returncode, r.stderr[-2000:]))
        check(r.stderr.splitlines() == [
            "set.txt:11: the result is not [1.0], [0.5] or [0.0]",
            "set.txt:41: no result (a bracketed [1.0], [0.5], [0.0] or an EPD c9 operation)"],
            "bad lines reported as FILE:LINE: reason: %r" % r.stderr)
        check("%d positions, 2 malformed lines skipped" % len(good) in r.stdout,
              "the summary counts the bad lines again: %r" % r.stdout)
        passes = re.findall(r"^pass \d+: training error ([0-9.]+)", r.stdout, re.M)
        check(1 <= len(passes) <= 2, "a progress line per pass, -passes caps them: %r" % r.stdout)
        summary = re.search(r"training error ([0-9.]+) -> ([0-9.]+), held back", r.stdout)
        check(summary and float(summary.group(2)) < float(summary.group(1)),
              "the training error falls: %r" % r.stdout)
        check(re.search(r"^\d+ positions evaluated per second$", r.stdout, re.M),
              "the throughput is printed: %r" % r.stdout)

        weights, comments = weights_of(out)
        check([w[0] for w in weights] == NAMES, "every weight is written, in order")
        header = "".join(comments)
        check("set.txt" in header and "2 malformed" in header and "K " in header
              and "pval,nval,bval" in header and "->" in header,
              "the header says how the file was made: %r" % header)

        engine = run([orlo], d, "setoption name personalityFile value %s\nisready\nquit\n" % out)
        check("info string personality file %s loaded" % out in engine.stdout,
              "the engine loads the tuned file: %r" % engine.stdout)

        # The personality the repository ships holds every weight (a weight it
        # left out would load as 0) and the engine loads it.
        shipped = os.path.join(HERE, "..", "..", "personalities", "tuned.txt")
        check([w[0] for w in weights_of(shipped)[0]] == NAMES,
              "personalities/tuned.txt names every weight, in order")
        engine = run([orlo], d, "setoption name personalityFile value %s\nisready\nquit\n"
                     % shipped)
        check("info string personality file %s loaded" % shipped in engine.stdout,
              "the engine loads personalities/tuned.txt: %r" % engine.stdout)

        # Starting from the tuned file without a pass writes it back unchanged.
        again = os.path.join(d, "again.txt")
        r = run([tools, "tune", "set.txt", "-out", again, "-start", out, "-passes", "0",
                 "-threads", "1"], d)
        check(r.returncode == 0, "tune -start: %d %s" % (r.returncode, r.stderr[-2000:]))
        check(weights_of(again)[0] == weights, "-start continues from the file's weights")

        for args, status, what in [
                (["set.txt"], 2, "no -out"),
                (["set.txt", "-out", out, "-weights", "pval,nosuch"], 2, "nosuch"),
                (["set.txt", "-out", out, "-threads", "0"], 2, "usage"),
                (["missing.txt", "-out", out], 1, "missing.txt"),
                (["set.txt", "-out", out, "-start", "missing.txt"], 1, "missing.txt")]:
            r = run([tools, "tune", *args], d)
            check(r.returncode == status and what.split()[-1] in r.stderr,
                  "tune %s: status %d, %r" % (" ".join(args), r.returncode, r.stderr))

        # The filter keeps quiet positions as they were written and drops a
        # hanging queen and a side in check.
        quiet = "4k3/8/8/8/8/8/4P3/4K3 w - - 3 40 [1.0]"
        with open(os.path.join(d, "raw.txt"), "w") as f:
            f.write(quiet + "\n4k3/8/8/3q4/4P3/8/8/4K3 w - - [0.5]\n"
                    "4k3/8/8/8/8/8/4q3/4K3 w - - [0.0]\nbad line\n")
        r = run([tools, "tune-filter", "raw.txt", "-out", "quiet.txt", "-threads", "2"], d)
        check(r.returncode == 0, "tune-filter: %d %s" % (r.returncode, r.stderr))
        check(r.stderr.startswith("raw.txt:4: "), "the filter reports bad lines: %r" % r.stderr)
        check("kept 1 of 3 positions, 1 malformed lines skipped" in r.stdout,
              "filter summary: %r" % r.stdout)
        with open(os.path.join(d, "quiet.txt")) as f:
            check(f.read() == quiet + "\n", "only the quiet line is kept, unchanged")

    print("tune: " + ("ok" if not failures else "%d problems" % len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
