#!/usr/bin/env python3
"""`orlo bench` on the command line: the figures of `orlo-tools bench` on standard
output, the node total and speed as its last two lines, exit status 0, and the
two figures as a distributed tester reads them.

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
README = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "README.md")


def readme_signature():
    """The bench signature at the default depth, as the README states it."""
    with open(README) as f:
        m = re.search(r"signature at the default depth is \*\*(\d+)\*\*", f.read())
    check(m, "the README names no bench signature")
    return int(m.group(1))


def readme_signature_table():
    """The README's table of signatures: (bench arguments, signature) rows."""
    with open(README) as f:
        rows = re.findall(r"^\|[^|\n]*\| `orlo-tools bench([^`]*)` \| (\d+) \|$", f.read(), re.M)
    check(len(rows) >= 2, "the README has no table of signatures")
    return [(args.split(), int(n)) for args, n in rows]


def tester_figures(lines):
    """The node count and speed as a distributed tester reads a bench: every
    character but letters, digits and blanks becomes a blank, and the last line
    that reads `nodes searched N` gives the count, the last that reads `nodes
    second N` the speed (case does not matter)."""
    nodes = speed = None
    for line in lines:
        line = re.sub(r"[^a-zA-Z0-9 ]+", " ", line)
        m = re.search(r"nodes +searched +(\d+)", line, re.I)
        if m:
            nodes = int(m.group(1))
        m = re.search(r"nodes +second +(\d+)", line, re.I)
        if m:
            speed = int(m.group(1))
    return nodes, speed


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


def test_a_distributed_tester_reads_the_signature_and_the_speed():
    # The tester runs the engine's bench without arguments; a sanitized build
    # is too slow for the default depth and is held to the tools' count instead.
    status, lines, err = run(engine.ORLO, ["bench", *DEPTH_ARGS])
    check(status == 0, (status, err[-2000:]))
    nodes, speed = tester_figures(lines)
    if DEPTH_ARGS:
        _, tools_lines, _ = run(engine.TOOLS, ["bench", *DEPTH_ARGS])
        expected = tester_figures(tools_lines)[0]
    else:
        expected = readme_signature()
    check(nodes == expected, (nodes, expected, lines[-2:]))
    check(speed is not None and speed > 0, (speed, lines[-2:]))


def test_every_signature_the_readme_records_is_the_builds():
    if DEPTH_ARGS:
        return  # a sanitized build is too slow for the default depths
    table = readme_signature_table()
    check(table[0] == ([], readme_signature()), table[0])
    for args, expected in table:
        status, lines, err = run(engine.TOOLS, ["bench", *args])
        check(status == 0, (args, status, err[-2000:]))
        check(tester_figures(lines)[0] == expected, (args, lines[-2:], expected))


def test_each_engine_benches_under_its_own_signature():
    depth = "6" if os.environ.get("ORLO_SANITIZED") else "9"
    # The default is the modern search with the built-in network, in every
    # spelling, run after run.
    status, lines, err = run(engine.ORLO, ["bench", depth])
    check(status == 0, (status, err[-2000:]))
    check(re.fullmatch(r"Nodes searched: [1-9]\d*", lines[-2]), lines[-2:])
    check(lines[0].startswith("network "), lines[0])
    for args in (["bench", "-search", "modern", depth], ["bench", depth, "modern", "-net", "builtin"]):
        tools_status, tools_lines, _ = run(engine.TOOLS, args)
        check(tools_status == 0, (args, tools_status))
        check(lines[:-1] == tools_lines[:-1], (args, lines, tools_lines))
    # The classic engine and the two mixed setups are trees of their own.
    signatures = {lines[-2]}
    for args in (["-search", "classic", "-net", "off"], ["-search", "modern", "-net", "off"],
                 ["-search", "classic"]):
        status, other, err = run(engine.ORLO, ["bench", depth, *args])
        check(status == 0, (args, status, err))
        check(other[0].startswith("network ") == ("off" not in args), (args, other[0]))
        signatures.add(other[-2])
    check(len(signatures) == 4, signatures)
    for args in (["-search", "fancy"], ["-net"]):
        status, _, err = run(engine.TOOLS, ["bench", *args])
        check(status == 2, (args, status, err))
    status, _, err = run(engine.TOOLS, ["bench", "-net", "/nonexistent.nnue"])
    check(status == 1 and "refused" in err, (status, err))


def test_engine_bench_refuses_a_bad_depth():
    for depth in ["0", "100", "deep"]:
        status, lines, err = run(engine.ORLO, ["bench", depth])
        check(status == 2, (depth, status))
        check(lines == [], (depth, lines))
        check(err == "bench: DEPTH must be 1 to 99\n", (depth, err))


if __name__ == "__main__":
    sys.exit(engine.main(__doc__, engine.tests_in(globals()), need_tools=True))
