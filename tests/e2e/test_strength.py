#!/usr/bin/env python3
"""Limited strength through UCI: UCI_LimitStrength off leaves every search as
it was; a fixed Random Seed repeats the same choices, game after game and
process after process; a lower UCI_Elo searches less and chooses worse moves
on average (each choice measured against a full-strength search of every
move); and the rules that hold at full strength hold when weakened (legal
answers, the MultiPV lines shown, ponder and infinite searches that wait for
the front end, threads, the endgame tables' outcome).

Usage: test_strength.py ORLO_BINARY
"""
import os
import re
import sys

sys.dont_write_bytecode = True  # keep the source tree clean
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import engine  # noqa: E402
from engine import CheckedEngine, Engine, Skip, check  # noqa: E402

REPO = os.path.dirname(os.path.dirname(HERE))
TABLES = os.path.join(REPO, "tests", "data", "syzygy")

# Middlegame positions with one or two clearly best moves and many worse ones.
POSITIONS = [
    "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4",
    "r2q1rk1/ppp2ppp/2n5/3pP3/3Pn1b1/2PB1N2/P1Q2PPP/R1B2RK1 b - - 0 1",
    "rnbqkb1r/pp2pppp/3p1n2/8/3NP3/8/PPP2PPP/RNBQKB1R w KQkq - 1 5",
    "r1bq1rk1/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQ1RK1 w - - 0 8",
    "2rq1rk1/pb1nbppp/1p2pn2/2pp4/2PP4/1PN1PN2/PB2BPPP/2RQ1RK1 w - - 0 11",
    "r3k2r/ppp2ppp/2n1bn2/2bqp3/8/2NP1N2/PPPBBPPP/R2QK2R b KQkq - 5 8",
    "6k1/5ppp/8/8/8/8/3r1PPP/1R4K1 w - - 0 1",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
]
# Settings far enough apart to differ in every run (at 2400 the move is the
# best line's, at 2000 it is drawn among three within 20 cp, at 1350 among
# four within 52 cp).  Neighbouring ratings are not: on these eight positions
# a move's loss is not ordered between 1350 and 1800, or between 2000 and
# 2200, and which comes out ahead changes with the network; the scale itself
# is set by matches.  The top of the range searches too many nodes a move
# for the sanitized builds.
WEAK, MIDDLE, STRONG = 1350, 2000, 2400
LOSES_THE_ROOK = ("b2b3", "b2b4", "b2c2", "b2d2", "h1g1", "h1g2", "h1h2")
SEEDS = (1, 2, 3)
MATE = 3000  # a mate's score in the reference, in centipawns


def limited(e, elo, seed=0):
    e.send(f"setoption name UCI_LimitStrength value true\nsetoption name UCI_Elo value {elo}\n"
           f"setoption name Random Seed value {seed}\n")
    e.expect(r"info string Random Seed ")


def answer(e, fen, go="go depth 20"):
    """(the move answered, the most nodes an info line told) for fen."""
    e.send(f"position fen {fen}\n{go}\n")
    lines = e.expect(r"bestmove ")
    nodes = [int(m.group(1)) for m in (re.search(r" nodes (\d+)", l) for l in lines) if m]
    return lines[-1].split()[1], max(nodes, default=0)


def game_of_choices(e):
    """The answers to every position of one game (a ucinewgame first)."""
    e.send("ucinewgame\n")
    return [answer(e, fen) for fen in POSITIONS]


def move_scores(fen, depth=6):
    """Every legal move's score from a full-strength search."""
    # The classic engine is the measuring stick: it searches every root move
    # to the full depth, where the modern search's pruning would blur the
    # scores of the poor moves a weakened answer is judged by.
    with Engine() as e:
        e.send("setoption name Search value classic\nsetoption name Use NNUE value false\n"
               f"setoption name MultiPV value 256\nposition fen {fen}\ngo depth {depth}\n")
        lines = e.expect(r"bestmove ")
        e.quit_cleanly()
    # The deepest iteration shown (a proven mate ends the search early).
    found = [m for m in (re.search(r" depth (\d+) .*score (cp|mate) (-?\d+).* pv (\S+)", l)
                         for l in lines) if m]
    last = max(int(m.group(1)) for m in found)
    scores = {}
    for m in found:
        if int(m.group(1)) == last:
            n = int(m.group(3))
            # A mate counts as far beyond any material score, sooner as better.
            scores[m.group(4)] = n if m.group(2) == "cp" else (MATE - n if n > 0 else -MATE - n)
    return scores


def test_off_leaves_the_search_as_it_was():
    def nodes_and_move(extra, weakened_go=False):
        with Engine() as e:
            e.send(extra)
            if weakened_go:
                e.send(f"position fen {POSITIONS[0]}\ngo nodes 5000\n")
                e.expect(r"bestmove ")
                e.send("setoption name UCI_LimitStrength value false\nucinewgame\n")
            e.send(f"position fen {POSITIONS[3]}\ngo depth 8\n")
            lines = e.expect(r"bestmove ")
            e.quit_cleanly()
        return [l for l in lines if l.startswith("info depth")], lines[-1]

    plain_lines, plain_answer = nodes_and_move("")
    # A weakened search in between plays with the network and the modern
    # search; once the option is off, a new game is the engine as it was.
    toggled_lines, toggled_answer = nodes_and_move(
        "setoption name UCI_Elo value 1400\nsetoption name UCI_LimitStrength value true\n",
        weakened_go=True)
    strip = [re.sub(r" (time|nps) \d+", "", l) for l in plain_lines]
    check(strip == [re.sub(r" (time|nps) \d+", "", l) for l in toggled_lines],
          "UCI_LimitStrength set and unset must leave the search node for node")
    check(plain_answer == toggled_answer, (plain_answer, toggled_answer))


def test_fixed_seed_repeats_the_choices():
    runs = []
    for _ in range(2):
        with Engine() as e:
            limited(e, WEAK, 7)
            first = game_of_choices(e)
            runs.append(first)
            # Every new game starts from the seed again.
            check(game_of_choices(e) == first, "ucinewgame must restart the game's generator")
            e.quit_cleanly()
    check(runs[0] == runs[1], f"the same seed gave {runs[0]} and {runs[1]}")
    with Engine() as e:
        limited(e, WEAK, 8)
        other = game_of_choices(e)
        e.quit_cleanly()
    check([m for m, _ in other] != [m for m, _ in runs[0]],
          "another seed must draw other moves somewhere in the game")


def test_lower_ratings_search_less_and_choose_worse():
    # A measure of the weakening, not of memory or threads: under the
    # sanitizers (ten to twenty times slower) it would take most of an hour.
    if os.environ.get("ORLO_SANITIZED"):
        raise Skip("the sanitized builds do not measure the weakening")
    reference = [move_scores(fen) for fen in POSITIONS]
    loss, nodes = {}, {}
    for elo in (WEAK, MIDDLE, STRONG):
        total_loss = total_nodes = count = 0
        for seed in SEEDS:
            with CheckedEngine() as e:
                limited(e, elo, seed)
                e.send("ucinewgame\n")
                for fen, scores in zip(POSITIONS, reference):
                    e.set_position(f"position fen {fen}")
                    lines = e.search("go depth 20")
                    move = lines[-1].split()[1]
                    check(move in scores, f"{move} at {elo} has no reference score in {fen}")
                    total_loss += max(scores.values()) - scores[move]
                    total_nodes += max(int(m.group(1)) for m in
                                       (re.search(r" nodes (\d+)", l) for l in lines) if m)
                    count += 1
                e.quit_cleanly()
        loss[elo], nodes[elo] = total_loss / count, total_nodes / count
    check(loss[WEAK] > loss[MIDDLE] > loss[STRONG] >= 0, f"average loss by rating {loss}")
    check(nodes[WEAK] < nodes[MIDDLE] < nodes[STRONG], f"average nodes by rating {nodes}")


def test_rules_hold_when_weakened():
    with CheckedEngine() as e:
        limited(e, WEAK, 3)
        e.send("setoption name MultiPV value 2\nsetoption name Threads value 2\n")
        e.ready()
        e.set_position("position startpos moves e2e4 e7e5 g1f3")
        lines = e.search("go wtime 2000 btime 2000")
        places = {int(m.group(1)) for m in (re.search(r" multipv (\d+) ", l) for l in lines) if m}
        check(places == {1, 2}, f"MultiPV 2 must show two lines, saw places {places}")
        # A search that has finished its budget still waits for the front end.
        for go, release in (("go ponder wtime 2000 btime 2000", "ponderhit"),
                            ("go infinite", "stop")):
            e.send(go + "\n")
            e.quiet_for(0.5, r"bestmove ")
            e.send(release + "\n")
            e.check_answer(e.expect(r"bestmove ")[-1])
        # A short game against itself, every answer checked.
        e.send("setoption name MultiPV value 1\n")
        played = []
        for _ in range(24):
            e.set_position("position startpos moves " + " ".join(played))
            if not e.position.legal_moves():
                break
            played.append(e.search("go wtime 3000 btime 3000 winc 50 binc 50")[-1].split()[1])
        # A root in the tables plays only moves that keep their outcome: the
        # rook attacked by the king must not be left or moved next to it,
        # however weak the setting.
        e.send(f"setoption name SyzygyPath value {TABLES}\n")
        e.expect(r"info string SyzygyPath .* table files found")
        for seed in SEEDS:
            e.send(f"setoption name Random Seed value {seed}\n")
            e.set_position("position fen 8/8/8/8/8/2k5/1R6/7K w - - 0 1")
            lines = e.search("go depth 20")
            check(lines[-1].split()[1] not in LOSES_THE_ROOK,
                  f"a weak setting gave the rook away with tables: {lines[-1]}")
        e.quit_cleanly()


if __name__ == "__main__":
    sys.exit(engine.main(__doc__, engine.tests_in(globals())))
