#!/usr/bin/env python3
"""UCI_ShowWDL: off, every info line is as it always was; on, every info line
with a score carries `wdl W D L` right after it (per mille, summing to 1000)
and is otherwise the same line, for completed iterations, new best moves,
MultiPV lines, mates and the endgame tables' roots (the table answer's depth
1 line included); the option applies at once, also to a running search; the
figures are those of the model of the evaluation the search scored with (the
network's or the 43 weights'), as the constants in src/search/wdl.cpp give them.

Usage: test_show_wdl.py ORLO_BINARY [ORLO_TOOLS_BINARY]
"""
import math
import os
import re
import sys

sys.dont_write_bytecode = True  # keep the source tree clean
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import engine  # noqa: E402
from engine import Engine  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(HERE))
TABLES = os.path.join(ROOT, "tests", "data", "syzygy")
MODEL = re.compile(r"const WdlModel (wdl_\w+_model) = \{\.offset = \{(-?[\d.]+), (-?[\d.]+)\},"
                   r"\s*\.scale = \{(-?[\d.]+), (-?[\d.]+)\}"
                   r"((?:,\s*\.\w+ = -?[\d.]+)*)\};")
# The constants a table may leave out (0 then), by name.
OPTIONAL = re.compile(r"\.(offset_bend|scale_bend|shift) = (-?[\d.]+)")
# The info line of a search as it has always been, and the figures on it.
PLAIN = re.compile(r"info depth \d+ seldepth \d+( multipv \d+)? time \d+ nodes \d+ "
                   r"score (cp|mate) -?\d+ nps \d+ hashfull \d+( tbhits \d+)? pv( \S+)+ ?$")
WDL = re.compile(r" score (cp|mate) (-?\d+) wdl (\d+) (\d+) (\d+) ")
MIDDLE_GAME = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3"
KQK = "8/8/8/4k3/8/8/3QK3/8"
ONLY_CAPTURE_DRAWS = "8/8/8/8/8/2k5/1R6/7K b - - 0 1"  # c3b2, every other move loses

# (position, go, with the tables, MultiPV, the figures every line must show or None)
CASES = [
    ("startpos", "go depth 7", False, 1, None),
    (f"fen {MIDDLE_GAME}", "go depth 5", False, 3, None),
    ("fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "go depth 3", False, 1, (1000, 0, 0)),
    ("fen k7/8/1K6/8/8/8/8/7R b - - 0 1", "go depth 3", False, 1, (0, 0, 1000)),
    (f"fen {KQK} w - - 0 1", "go depth 3", True, 1, (1000, 0, 0)),
    (f"fen {KQK} b - - 0 1", "go depth 3", True, 1, (0, 0, 1000)),
    (f"fen {ONLY_CAPTURE_DRAWS}", "go depth 4", True, 1, (0, 1000, 0)),
    # The one table move answered at once, after its depth 1 line.
    (f"fen {ONLY_CAPTURE_DRAWS}", "go wtime 60000 btime 60000", True, 1, (0, 1000, 0)),
]


def info_lines(e, position, go, show):
    """The info lines with a score of one search from a fresh state."""
    e.send(f"setoption name UCI_ShowWDL value {'true' if show else 'false'}\n")
    e.expect(r"info string UCI_ShowWDL %s$" % ("on" if show else "off"))
    e.send(f"ucinewgame\nposition {position}\n{go}\n")
    lines = e.expect(r"bestmove ")
    return [l for l in lines if l.startswith("info ") and " score " in l]


def models():
    """The constants of the two tables, by name."""
    with open(os.path.join(ROOT, "src", "search", "wdl.cpp")) as f:
        text = f.read()
    tables = {}
    for m in MODEL.finditer(text):
        rest = dict(offset_bend=0.0, scale_bend=0.0, shift=0.0)
        rest.update((k, float(v)) for k, v in OPTIONAL.findall(m.group(6)))
        tables[m.group(1)] = tuple(float(x) for x in m.group(2, 3, 4, 5)) + \
            (rest["offset_bend"], rest["scale_bend"], rest["shift"])
    return tables


def model_figures(model, score, material):
    """The figures of a cp score at a material by the model's formula: the
    curves straight between the ends but for the bends, which count in full at
    half the material, and the score shifted."""
    a0, a78, b0, b78, a_bend, b_bend, shift = model
    m = min(max(material, 0), 78)
    x, bend = m / 78, 1 - abs(m - 39) / 39
    a = max(a0 + (a78 - a0) * x + a_bend * bend, 0.0)
    b = max(b0 + (b78 - b0) * x + b_bend * bend, 1.0)
    t = score + shift
    win = math.floor(1000 / (1 + math.exp((a - t) / b)) + 0.5)
    loss = min(math.floor(1000 / (1 + math.exp((a + t) / b)) + 0.5), 1000 - win)
    return win, 1000 - win - loss, loss


def material(fen):
    value = dict(p=1, n=3, b=3, r=5, q=9)
    return sum(value.get(c.lower(), 0) for c in fen.split()[0])


def same_search(line):
    """The line without what depends on the clock."""
    return re.sub(r" (time|nps) \d+", "", line)


def test_listed_off_by_default():
    with Engine() as e:
        e.send("uci\n")
        assert "option name UCI_ShowWDL type check default false" in e.expect(r"uciok$")
        e.send("position startpos\ngo depth 3\n")
        lines = e.expect(r"bestmove ")
        assert all("wdl" not in l for l in lines), lines
        assert e.hang_up() == 0


def test_on_adds_the_figures_to_every_line_and_changes_nothing_else():
    with Engine() as e:
        for position, go, tables, multipv, certain in CASES:
            e.send(f"setoption name SyzygyPath value {TABLES if tables else '<empty>'}\n"
                   f"setoption name MultiPV value {multipv}\n")
            e.expect(r"info string MultiPV")
            off = info_lines(e, position, go, False)
            on = info_lines(e, position, go, True)
            what = f"{position} {go}"
            assert off, what
            for line in off:
                assert PLAIN.match(line), f"{what}: {line}"
            assert len(on) == len(off), f"{what}: {off} {on}"
            if multipv > 1:
                assert sum(" multipv " in l for l in on) == len(on), on
            for i, (plain, shown) in enumerate(zip(off, on)):
                m = WDL.search(shown)
                assert m, f"{what}: {shown}"
                figures = tuple(int(x) for x in m.group(3, 4, 5))
                assert sum(figures) == 1000, shown
                # A mate or a table outcome is certain once the search sees
                # it: on the last line (a first iteration may not see a mate).
                if certain and i == len(on) - 1:
                    assert figures == certain, f"{what}: {shown}"
                assert same_search(WDL.sub(r" score \1 \2 ", shown)) == same_search(plain), \
                    f"{what}:\n{plain}\n{shown}"
        assert e.hang_up() == 0


def test_applies_at_once_to_a_running_search():
    with Engine() as e:
        e.send("position startpos\ngo infinite\n")
        e.expect(r"info depth 2 ")
        # A line the search thread was writing as the option changed may
        # still come the old way; the one after it comes the new way.
        for value, shown in (("true", True), ("false", False)):
            e.send(f"setoption name UCI_ShowWDL value {value}\n")
            e.expect(r"info string UCI_ShowWDL (on|off)$")
            e.expect(r"info depth \d+ .* score ")
            line = e.expect(r"info depth \d+ .* score ")[-1]
            assert bool(WDL.search(line)) == shown, line
        e.send("stop\n")
        e.expect(r"bestmove ")
        assert e.hang_up() == 0


def test_each_evaluation_reads_its_own_model():
    tables = models()
    assert set(tables) == {"wdl_weights_model", "wdl_network_model"}, tables
    # Limited strength plays with the network whatever Use NNUE says.
    cases = [("true", "false", "wdl_network_model"), ("false", "false", "wdl_weights_model"),
             ("false", "true", "wdl_network_model")]
    with Engine() as e:
        for use_nnue, limited, name in cases:
            other = tables["wdl_weights_model" if name == "wdl_network_model"
                           else "wdl_network_model"]
            e.send(f"setoption name Use NNUE value {use_nnue}\n"
                   f"setoption name UCI_LimitStrength value {limited}\n")
            e.expect(r"info string UCI_LimitStrength")
            lines = info_lines(e, f"fen {MIDDLE_GAME}", "go depth 6", True)
            told_apart = 0
            for line in lines:
                m = WDL.search(line)
                assert m and m.group(1) == "cp", line
                score = int(m.group(2))
                shown = tuple(int(x) for x in m.group(3, 4, 5))
                assert shown == model_figures(tables[name], score, material(MIDDLE_GAME)), \
                    f"{use_nnue} {limited} {name}: {line}"
                told_apart += shown != model_figures(other, score, material(MIDDLE_GAME))
            # The two models differ at these scores: the line shows which one read it.
            assert lines and told_apart == len(lines), (name, lines)
        assert e.hang_up() == 0


if __name__ == "__main__":
    sys.exit(engine.main(__doc__, engine.tests_in(globals())))
