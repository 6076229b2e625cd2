#!/usr/bin/env python3
"""The network evaluation end to end: orlo-tools eval -net against a reading
of the network file written here from the format alone, the files it refuses,
orlo-tools bench -net, and the UCI options Use NNUE and EvalFile (the
refusals that keep the evaluation, a network set during a search, the return
to the 43-weight evaluation's very nodes), with the threads, MultiPV, another
start setup and the endgame tables.

Usage: test_nnue.py ORLO_BINARY ORLO_TOOLS_BINARY
"""
import os
import re
import struct
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # keep the source tree clean
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import engine  # noqa: E402
from engine import WAIT, CheckedEngine, Engine, check  # noqa: E402

REPO = os.path.dirname(os.path.dirname(HERE))
BUILTIN = os.path.join(REPO, "nets", "orlo-default.nnue")
TABLES = os.path.join(REPO, "tests", "data", "syzygy")
PLACEHOLDER = os.path.join(REPO, "scripts", "make-placeholder-net")
SCORE_LIMIT = 10000


def architecture(net):
    """(hidden neurons, output buckets, mirrored inputs) of a network file's
    bytes, from its header (version 1: 256, one bucket, plain; version 2: its
    hidden neurons and buckets, plain; version 3: also its input flags)."""
    version, hidden = struct.unpack_from("<I", net, 8)[0], struct.unpack_from("<I", net, 16)[0]
    if version == 1:
        return hidden, 1, False
    if version == 2:
        return hidden, struct.unpack_from("<I", net, 76)[0], False
    buckets, flags = struct.unpack_from("<HH", net, 76)
    return hidden, buckets, bool(flags & 1)


def described(path):
    """How the engine describes a network file it loads: its size and its
    architecture."""
    with open(path, "rb") as f:
        hidden, buckets, mirrored = architecture(f.read(80))
    outputs = "1 output bucket" if buckets == 1 else f"{buckets} output buckets"
    inputs = ", mirrored inputs" if mirrored else ""
    return f"({os.path.getsize(path)} bytes, {hidden} hidden, {outputs}{inputs})"


FENS = [
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1",
    "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4",
    "r2q1rk1/ppp2ppp/2n5/3pP3/3Pn1b1/2PB1N2/P1Q2PPP/R1B2RK1 b - - 0 1",
    "8/P7/8/8/8/5k2/7p/2K5 w - - 0 1",
    "4k3/8/8/3PK3/8/8/r7/7R b - - 0 1",
    "r3k2r/pp3ppp/2n1b3/8/3P4/2N1B3/PP3PPP/R3K2R w KQkq - 0 1",
    "6k1/pp3ppp/8/8/8/8/PP3PPP/6K1 w - - 0 1",
    "2kr3r/ppp2ppp/2n5/8/8/2N5/PPP2PPP/2KR3R b - - 0 1",
]


def trunc_div(a, b):
    """C++ integer division: truncates toward zero."""
    q = abs(a) // b
    return q if a >= 0 else -q


def reference_score(net, fen):
    """The network's centipawns for the side to move, from the file's bytes and
    the format's definitions alone."""
    hidden, buckets, mirrored = architecture(net)
    (qb,) = struct.unpack_from("<i", net, 28)  # the output weights' step, 1/64 or 1/256
    payload = net[80:]
    ft_w = struct.unpack_from("<%dh" % (768 * hidden), payload, 0)
    ft_b = struct.unpack_from("<%dh" % hidden, payload, 768 * hidden * 2)
    placement, side = fen.split()[:2]
    count = sum(ch.isalpha() for ch in placement)
    bucket = min((count - 2) // 4, 7) if buckets == 8 else 0
    out_w = struct.unpack_from("<%dh" % (2 * hidden), payload,
                               (769 * hidden + bucket * 2 * hidden) * 2)
    (out_b,) = struct.unpack_from("<i", payload,
                                  (769 * hidden + buckets * 2 * hidden) * 2 + 4 * bucket)
    pieces = []  # (colour, type, square)
    for r, row in enumerate(placement.split("/")):
        f = 0
        for ch in row:
            if ch.isdigit():
                f += int(ch)
                continue
            pieces.append((0 if ch.isupper() else 1, "pnbrqk".index(ch.lower()) + 1,
                           (7 - r) * 8 + f))
            f += 1

    def acc(persp):
        a = list(ft_b)
        king = next(s for c, t, s in pieces if c == persp and t == 6)
        flip = 7 if mirrored and king % 8 < 4 else 0  # a perspective's own king on files a-d
        for c, t, s in pieces:
            feature = (0 if c == persp else 384) + (t - 1) * 64 + ((s if persp == 0 else s ^ 56) ^ flip)
            row = ft_w[feature * hidden:(feature + 1) * hidden]
            a = [x + w for x, w in zip(a, row)]
        return [((x + 32768) & 0xFFFF) - 32768 for x in a]  # 16-bit wrap-around

    us = 0 if side == "w" else 1
    total = 0
    for half, a in enumerate((acc(us), acc(us ^ 1))):
        for j, x in enumerate(a):
            v = min(max(x, 0), 255)
            total += v * v * out_w[half * hidden + j]
    total = ((total + 2**31) & 0xFFFFFFFF) - 2**31
    out = trunc_div(total, 255) + out_b
    out = ((out + 2**31) & 0xFFFFFFFF) - 2**31
    cp = trunc_div(out * 400, 255 * qb)
    return max(-SCORE_LIMIT, min(SCORE_LIMIT, cp))


def tools(*args):
    p = subprocess.run([engine.TOOLS, *args], capture_output=True, text=True, timeout=WAIT)
    engine.check_no_sanitizer_report(p.stderr)
    return p.returncode, p.stdout, p.stderr


def bad_files(folder):
    """Files the engine must refuse, with a part of the reason it gives."""
    good = open(BUILTIN, "rb").read()
    cases = {
        "random.nnue": (os.urandom(len(good)), "no ORLONNUE magic"),
        "truncated.nnue": (good[:200000], "truncated: 200000 bytes"),
        "checksum.nnue": (good[:1000] + bytes([good[1000] ^ 1]) + good[1001:], "checksum"),
        "hidden.nnue": (good[:16] + struct.pack("<I", 128) + good[20:], "architecture"),
    }
    out = []
    for name, (data, reason) in cases.items():
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(data)
        out.append((path, reason))
    out.append((os.path.join(folder, "missing.nnue"), "no such file"))
    return out


def placeholder(folder, hidden, buckets):
    path = os.path.join(folder, f"placeholder-{hidden}-{buckets}.nnue")
    p = subprocess.run([sys.executable, PLACEHOLDER, path, "--seed", "4", "--hidden", str(hidden),
                        "--buckets", str(buckets)], capture_output=True, text=True, timeout=WAIT)
    check(p.returncode == 0, p.stderr)
    return path


def test_eval_net_matches_the_format():
    # The built-in network (version 3, mirrored inputs: the positions put
    # each king on both wings), and plain version-2 files of both widths with
    # eight buckets: the positions' material picks buckets 0 to 7.  The
    # placeholders' output weights are in steps of 1/64; orlo-11's are in
    # steps of 1/256, some beyond the size where v * w fits 16 bits.
    with tempfile.TemporaryDirectory() as d:
        copy = os.path.join(d, "copy.nnue")
        with open(copy, "wb") as f:
            f.write(open(BUILTIN, "rb").read())
        for sources in (("builtin", copy), (placeholder(d, 512, 8),), (placeholder(d, 256, 8),),
                        (os.path.join(REPO, "nets", "orlo-11.nnue"),)):
            net = open(sources[-1], "rb").read()
            for fen in FENS:
                want = reference_score(net, fen)
                for source in sources:
                    status, out, err = tools("eval", "-net", source, fen)
                    check(status == 0, (source, fen, status, err))
                    check(int(out.splitlines()[-1]) == want, (source, fen, out, want))


def test_eval_and_bench_refuse_bad_networks():
    with tempfile.TemporaryDirectory() as d:
        for path, reason in bad_files(d):
            for cmd in (["eval", "-net", path], ["bench", "-net", path, "2"]):
                status, out, err = tools(*cmd)
                check(status == 1 and reason in err and "refused" in err, (cmd, status, err))


def bench_nodes(*args):
    status, out, err = tools("bench", *args)
    check(status == 0, (args, status, err))
    m = re.search(r"^Nodes searched: (\d+)$", out, re.M)
    check(m, out)
    return int(m.group(1)), out


def test_bench_net_is_a_signature_of_its_own():
    first, out = bench_nodes("-net", "builtin", "5")
    check(out.startswith("network "), out[:200])
    again, _ = bench_nodes("5", "-net", BUILTIN)
    default, _ = bench_nodes("5")
    classic, out = bench_nodes("5", "-net", "off")
    check(not out.startswith("network "), out[:200])
    check(first == again == default, (first, again, default))
    check(first != classic, "the network must change the searched nodes")


def go_nodes(e, go="go depth 6"):
    e.send("ucinewgame\nposition startpos moves e2e4 e7e5\n" + go + "\n")
    lines = e.expect(r"bestmove ")
    nodes = [int(m.group(1)) for m in (re.search(r" nodes (\d+)", l) for l in lines) if m]
    return nodes[-1]


def test_a_fresh_engine_plays_the_modern_search_with_the_network():
    # What a GUI that sets no option gets: the same search, node for node, as
    # the two options set by hand, and not the classic engine's.
    def nodes(options):
        with Engine() as e:
            for name, value in options:
                e.send(f"setoption name {name} value {value}\n")
            return go_nodes(e, "go depth 8")
    fresh = nodes([])
    check(fresh == nodes([("Search", "modern"), ("Use NNUE", "true")]), fresh)
    check(fresh != nodes([("Search", "classic"), ("Use NNUE", "false")]), fresh)
    check(fresh != nodes([("Use NNUE", "false")]), "the default evaluates with the network")


def test_uci_options_switch_and_refuse():
    with tempfile.TemporaryDirectory() as d, Engine() as e:
        e.send("uci\n")
        lines = e.expect(r"uciok$")
        check("option name Use NNUE type check default true" in lines, lines)
        check("option name EvalFile type string default <built-in>" in lines, lines)
        # The 43 weights first: the network is read by the first search that
        # needs it, which this one is not.
        e.send("setoption name Use NNUE value false\n")
        e.expect(r"info string Use NNUE off")
        classic = go_nodes(e)

        for path, reason in bad_files(d):
            e.send(f"setoption name EvalFile value {path}\n")
            line = e.expect(r"info string EvalFile")[-1]
            check(f"network {path} not loaded ({reason}" in line and
                  "the evaluation stays as it was" in line, line)
        check(go_nodes(e) == classic, "a refused network must leave the evaluation alone")

        e.send("setoption name Use NNUE value true\n")
        loaded = e.expect(r"info string Use NNUE on")
        check(any(re.match(r"info string Use NNUE: network \S+ loaded from <built-in> " +
                           re.escape(described(BUILTIN)) + "$", l) for l in loaded), loaded)
        network = go_nodes(e)
        check(network != classic, "Use NNUE must change the search")

        for path, reason in bad_files(d)[:2]:
            e.send(f"setoption name EvalFile value {path}\n")
            e.expect(r"info string EvalFile: network .* not loaded")
        check(go_nodes(e) == network, "a refused file must keep the network in force")

        copy = os.path.join(d, "copy of net.nnue")
        with open(copy, "wb") as f:
            f.write(open(BUILTIN, "rb").read())
        e.send(f"setoption name EvalFile value {copy}\n")
        line = e.expect(r"info string EvalFile")[-1]
        check(re.match(rf"info string EvalFile: network \S+ loaded from {re.escape(copy)} " +
                       re.escape(described(copy)) + "$", line), line)
        check(go_nodes(e) == network, "the same network from a file searches the same nodes")

        # Sent during a search, the options wait for its answer.
        e.send("position startpos\ngo infinite\n")
        e.expect(r"info depth 3")
        e.send("setoption name Use NNUE value false\n")
        e.expect(r"info string Use NNUE will be set once the search has answered$")
        e.send("setoption name EvalFile value <built-in>\n")
        e.expect(r"info string EvalFile will be set once the search has answered$")
        e.send("stop\n")
        # Applied after the answer, in the order of the listing.
        after = e.expect(r"info string EvalFile: network \S+ loaded from <built-in>")
        check(any(l.startswith("bestmove ") for l in after), after)
        check(any(l == "info string Use NNUE off: the 43-weight evaluation" for l in after), after)
        check(go_nodes(e) == classic, "Use NNUE off must give the 43-weight search back")
        e.quit_cleanly()


def test_network_with_threads_multipv_other_setups_and_tables():
    with CheckedEngine() as e:
        e.send("setoption name Use NNUE value true\nsetoption name Threads value 3\n"
               "setoption name MultiPV value 3\n")
        e.ready()
        e.set_position("position startpos moves d2d4 g8f6")
        lines = e.search("go depth 7")
        check(any(" multipv 3 " in l for l in lines), lines[-5:])
        e.send("setoption name MultiPV value 1\nsetoption name UCI_Chess960 value true\n"
               "position fen bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9\n"
               "go depth 7\n")
        check(re.match(r"bestmove [a-h][1-8][a-h][1-8]", e.expect(r"bestmove ")[-1]), "960")
        e.send("setoption name UCI_Chess960 value false\n"
               f"setoption name SyzygyPath value {TABLES}\n")
        e.expect(r"info string SyzygyPath .* table files found")
        e.set_position("position fen 8/8/8/4k3/8/8/8/KQ6 w - - 0 1")
        lines = e.search("go depth 8")
        scores = [l for l in lines if " score " in l]
        check(scores and re.search(r"score (cp 30000|mate \d+)", scores[-1]), scores[-1:])
        e.quit_cleanly()


if __name__ == "__main__":
    sys.exit(engine.main(__doc__, engine.tests_in(globals()), need_tools=True))
