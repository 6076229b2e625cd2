#!/usr/bin/env python3
"""The install rule of the build that made the binaries under test (what `make
install` runs), into a staging directory, and the manual page it installs.

Usage: test_install.py ORLO_BINARY ORLO_TOOLS_BINARY
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import engine  # noqa: E402
from engine import WAIT, Skip, check, transcript  # noqa: E402

MAN_PAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "doc", "orlo.6")


def test_install_lays_out_the_programs_and_the_manual_page():
    cmake = shutil.which("cmake")
    if cmake is None:
        raise Skip("cmake is not on PATH")
    build = os.path.dirname(engine.ORLO)
    stage = tempfile.mkdtemp(prefix="orlo-install-")
    try:
        p = subprocess.run([cmake, "--install", build, "--prefix", "/usr"],
                           env={**os.environ, "DESTDIR": stage}, stdin=subprocess.DEVNULL,
                           capture_output=True, text=True, timeout=WAIT)
        check(p.returncode == 0, p.stdout + p.stderr)
        files = sorted(os.path.relpath(os.path.join(d, f), stage)
                       for d, _, names in os.walk(stage) for f in names)
        check(files == ["usr/bin/orlo", "usr/bin/orlo-tools", "usr/share/man/man6/orlo.6"],
              files)
        # The installed programs run where they were put.
        r = subprocess.run([os.path.join(stage, "usr/bin/orlo-tools"), "perft", "3"],
                           stdin=subprocess.DEVNULL, capture_output=True, text=True,
                           timeout=WAIT)
        check(r.stdout.splitlines()[-1:] == ["nodes 8902"], r.stdout)
        r = subprocess.run([os.path.join(stage, "usr/bin/orlo")], input="isready\n",
                           capture_output=True, text=True, timeout=WAIT)
        check(r.returncode == 0 and r.stdout == "readyok\n", (r.returncode, r.stdout))
        with open(MAN_PAGE, "rb") as a, \
                open(os.path.join(stage, "usr/share/man/man6/orlo.6"), "rb") as b:
            check(a.read() == b.read(), "the installed manual page differs from doc/orlo.6")
    finally:
        shutil.rmtree(stage, ignore_errors=True)


def test_manual_page_renders_without_warnings():
    groff = shutil.which("groff")
    if groff is None:
        raise Skip("groff is not installed (Debian package groff-base)")
    p = subprocess.run([groff, "-man", "-Tutf8", "-ww", "-z", MAN_PAGE],
                       stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=WAIT)
    check(p.returncode == 0 and p.stderr == "", (p.returncode, p.stderr))


def test_manual_page_describes_every_option_the_engine_offers():
    _, out, _ = transcript("uci\n")
    options = re.findall(r"^option name (.+?) type ", out, re.M)
    check(options, out)
    with open(MAN_PAGE) as f:
        page = f.read()
    # Each option is the tag of an entry: a line ".BR Name ..." or '.BR "Two words" ...'.
    documented = set(re.findall(r'^\.BR (?:"([^"]+)"|(\S+))', page, re.M))
    documented = {a or b for a, b in documented}
    missing = [o for o in options if o not in documented]
    check(not missing, f"options without an entry in doc/orlo.6: {missing}")


if __name__ == "__main__":
    sys.exit(engine.main(__doc__, engine.tests_in(globals()), need_tools=True))
