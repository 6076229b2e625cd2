#!/usr/bin/env python3
"""`orlo bench` on the command line: the figures of `orlo-tools bench` on standard
output, the node total and speed as its last two lines, exit status 0.

Usage: test_bench.py ORLO_BINARY ORLO_TOOLS_BINARY
"""
import os
import re
import subprocess
import sys

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import engine  # noqa: E402
from engine import WAIT, check, check_no_sanitizer_report  # noqa: E402

# The default depth where the build is fast enough for it; a sanitized build
# runs a shallower bench, with the depth given on the command line.
DEPTH_ARGS = ["6"] if os.environ.get("ORLO_SANITIZED") else []


def run(binary, args):
    p = subprocess.run([binary, *args], stdin=subprocess.DEVNULL, capture_output=True,
                       text=True, timeout=10 * WAIT)
    check_no_sanitizer_report(p.stderr)
    return p.returncode, p.stdout.splitlines(), p.stderr


def test_engine_bench_prints_the_tools_figures_and_exits_0():
    status, lines, err = run(engine.ORLO, ["bench", *DEPTH_ARGS])
    check(status == 0, (status, err[-2000:]))
    check(len(lines) >= 2, lines)
    check(re.fullmatch(r"Nodes searched: [1-9]\d*", lines[-2]), lines[-2:])
    check(re.fullmatch(r"Nodes/second: \d+", lines[-1]), lines[-2:])
    tools_status, tools_lines, _ = run(engine.TOOLS, ["bench", *DEPTH_ARGS])
    check(tools_status == 0, tools_status)
    # Everything but the speed: every position's move, score and nodes, and the
    # signature.
    check(lines[:-1] == tools_lines[:-1], (lines, tools_lines))


def test_modern_bench_is_its_own_stable_signature():
    depth = "6" if os.environ.get("ORLO_SANITIZED") else "9"
    status, lines, err = run(engine.ORLO, ["bench", depth, "modern"])
    check(status == 0, (status, err[-2000:]))
    check(re.fullmatch(r"Nodes searched: [1-9]\d*", lines[-2]), lines[-2:])
    # The tools' spelling benches the same tree, run after run.
    for args in (["bench", "-search", "modern", depth], ["bench", depth, "-search", "modern"]):
        tools_status, tools_lines, _ = run(engine.TOOLS, args)
        check(tools_status == 0, (args, tools_status))
        check(lines[:-1] == tools_lines[:-1], (args, lines, tools_lines))
    _, classic, _ = run(engine.TOOLS, ["bench", depth, "-search", "classic"])
    _, default, _ = run(engine.TOOLS, ["bench", depth])
    check(classic[:-1] == default[:-1], "the default bench is the classic search")
    check(classic[-2] != lines[-2], (classic[-2], lines[-2]))
    status, _, err = run(engine.TOOLS, ["bench", "-search", "fancy"])
    check(status == 2, (status, err))


def test_engine_bench_refuses_a_bad_depth():
    for depth in ["0", "100", "deep"]:
        status, lines, err = run(engine.ORLO, ["bench", depth])
        check(status == 2, (depth, status))
        check(lines == [], (depth, lines))
        check(err == "bench: DEPTH must be 1 to 99\n", (depth, err))


if __name__ == "__main__":
    sys.exit(engine.main(__doc__, engine.tests_in(globals()), need_tools=True))
