"""A book made and grown with orlo-tools is read back by `orlo -report`.

Usage: python3 test_book_roundtrip.py ORLO_BINARY ORLO_TOOLS_BINARY
"""
import hashlib
import os
import re
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from engine import BANNER  # noqa: E402

failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL: " + what)


def run(cmd, cwd):
    return subprocess.run(cmd, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True,
                          text=True, timeout=600)


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


PROGRESS = re.compile(r"^limit (\d+)  score (-?\d+)  time [0-9.]+ s  line (.*)$")
ROW = re.compile(r"^ *(-?\d+)  (.*)$")


def main():
    orlo, tools = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    with tempfile.TemporaryDirectory() as d:
        book = os.path.join(d, "orlo.book")

        r = run([orlo, "-report"], d)
        check(r.returncode == 255, "report without a book exits with 255, got %d" % r.returncode)
        check(r.stdout == "", "report without a book prints no report: %r" % r.stdout)
        check(r.stderr.startswith(BANNER), "banner first: %r" % r.stderr)
        check("orlo.book" in r.stderr, "the missing book is named: %r" % r.stderr)

        r = run([tools, "book-init", "orlo.book"], d)
        check(r.returncode == 0, "book-init: %d %s" % (r.returncode, r.stderr))
        check(os.path.getsize(book) == 16 * 2**20, "a new book holds 2^20 records")
        r = run([tools, "book-init", "orlo.book"], d)
        check(r.returncode == 1, "book-init does not replace an existing book")

        before = digest(book)
        r = run([tools, "book-add-line", "orlo.book", "e2e4", "e7e9"], d)
        check(r.returncode == 1 and "e7e9" in r.stderr,
              "an unknown move is refused by name: %d %r" % (r.returncode, r.stderr))
        check(digest(book) == before, "a refused line leaves the file unchanged")
        r = run([tools, "book-add-line", "orlo.book", "e2e4", "e7e5"], d)
        check(r.returncode == 0, "book-add-line: %d %s" % (r.returncode, r.stderr))

        r = run([tools, "book-build", "orlo.book", "-budget", "0"], d)
        check(r.returncode == 2, "a budget of 0 is refused")

        r = run([tools, "book-build", "orlo.book", "-budget", "1", "-plies", "2"], d)
        check(r.returncode == 0, "book-build: %d %s" % (r.returncode, r.stderr))
        check(not os.path.exists(book + "_tmpX"), "no temporary file is left behind")
        searched = [l for l in r.stdout.splitlines() if l.startswith("search:")]
        progress = [PROGRESS.match(l) for l in r.stderr.splitlines() if l.startswith("limit")]
        check(all(progress), "progress lines are well formed: %r" % r.stderr)
        check(len(searched) == len(progress), "one progress line per searched position")
        check(searched[:1] == ["search: "], "the start position comes first: %r" % searched)
        children = searched[1:]
        check(all(re.fullmatch(r"search: [a-h][1-8][a-h][1-8][qnrb]? *", l) for l in children),
              "then the replies of the start position: %r" % children)
        check(any(l.split()[1] == "e2e4" for l in children),
              "the entered line is searched: %r" % children)

        r = run([orlo, "-report"], d)
        check(r.returncode == 0, "report: %d %s" % (r.returncode, r.stderr))
        lines = r.stdout.split("\n")
        size = re.fullmatch(r"   Total book size: +(\d+)", lines[0])
        count = re.fullmatch(r"Positions searched: +(\d+)", lines[1]) if len(lines) > 1 else None
        check(size and count and lines[2] == "", "report header: %r" % r.stdout)
        if size and count:
            check(int(count.group(1)) == len(searched), "every searched position is counted")
            check(int(size.group(1)) > int(count.group(1)), "the new children are counted too")
        # Every reply was searched and has no searched reply of its own yet, so its
        # row shows its own score, negated, and the move alone.
        want = sorted(((-int(m.group(2)), m.group(3).split()[0] + " ")
                       for m in progress[1:] if m), key=lambda t: -t[0])
        rows = [ROW.match(l) for l in lines[3:] if l]
        got = [(int(m.group(1)), m.group(2)) for m in rows if m]
        check(len(got) == len(rows), "rows are well formed: %r" % r.stdout)
        check(sorted(got) == sorted(want), "rows %r match the build %r" % (got, want))
        check([v for v, _ in got] == sorted([v for v, _ in got], reverse=True),
              "rows best first: %r" % got)

    print("book round trip: " + ("ok" if not failures else "%d problems" % len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
