#!/usr/bin/env python3
"""Options and commands in random order (a fixed seed) around running
searches, sent to the engine over its pipes: Search, Use NNUE, EvalFile,
UCI_LimitStrength, UCI_Elo, Threads, Hash, MultiPV, Clear Hash and
ucinewgame before, during and between go infinite, go ponder and go
movetime searches ended by stop, ponderhit or their clock.  Every accepted
go is answered by exactly one bestmove, a legal move of its position with a
ponder move legal after it (checked with python-chess, looked for on
PYTHONPATH and in ../shared/python-chess beside the repository; the test
skips without it), a second go under a running search is refused, and the
engine ends cleanly, with no sanitizer report.

Usage: test_option_storm.py ORLO_BINARY [ORLO_TOOLS_BINARY]
"""
import os
import random
import sys
import time

sys.dont_write_bytecode = True  # keep the source tree clean
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import engine  # noqa: E402
from engine import Engine, Skip, check  # noqa: E402

try:
    import chess
except ImportError:
    chess = None

NET = os.path.join(os.path.dirname(os.path.dirname(HERE)), "nets", "orlo-default.nnue")
STARTS = [
    chess.STARTING_FEN if chess else "",
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",  # e5f6 en passant
]


def storm_command(rng):
    """One of the storm's commands, with a value drawn afresh."""
    return rng.choice([
        lambda: "setoption name Search value " + rng.choice(["classic", "modern"]),
        lambda: "setoption name Use NNUE value " + rng.choice(["true", "false"]),
        lambda: "setoption name EvalFile value " + rng.choice(
            ["<built-in>", NET, "/no/such/network.nnue"]),
        lambda: "setoption name UCI_LimitStrength value " + rng.choice(["true", "false"]),
        lambda: "setoption name UCI_Elo value %d" % rng.randint(1350, 2600),
        lambda: "setoption name Threads value %d" % rng.randint(1, 3),
        lambda: "setoption name Hash value %d" % rng.choice([0, 1, 4, 16]),
        lambda: "setoption name MultiPV value %d" % rng.randint(1, 4),
        lambda: "setoption name Clear Hash",
        lambda: "ucinewgame",
        lambda: "isready",
    ])()


def test_every_go_is_answered_once_with_a_legal_move():
    if chess is None:
        raise Skip("python-chess not found on PYTHONPATH nor at " + engine.PYTHON_CHESS)
    rng = random.Random(33)
    episodes = 12 if os.environ.get("ORLO_SANITIZED") else 40
    with Engine() as e:
        e.send("uci\n")
        e.expect(r"uciok$")
        for n in range(episodes):
            board = chess.Board(rng.choice(STARTS))
            fen = board.fen()
            for _ in range(rng.randint(0, 4)):
                legal = list(board.legal_moves)
                if not legal:
                    break
                board.push(rng.choice(legal))
            moves = " ".join(m.uci() for m in board.move_stack)
            position = f"position fen {fen}" + (f" moves {moves}" if moves else "")
            kind = rng.choice(["infinite", "ponder", "movetime"])
            go = {"infinite": "go infinite",
                  "ponder": rng.choice(["go ponder movetime 40", "go ponder"]),
                  "movetime": rng.choice(["go movetime 15", "go movetime 40"])}[kind]
            sent = [position] + [storm_command(rng) for _ in range(rng.randint(0, 3))] + [go]
            e.send("".join(c + "\n" for c in sent))
            refused = 0
            for _ in range(rng.randint(0, 4)):
                time.sleep(rng.uniform(0, 0.008))
                r = rng.random()
                # An infinite search surely still runs: a second go is refused.
                c = ("go movetime 10" if r < 0.12 and kind == "infinite" else
                     "ponderhit" if r < 0.25 else storm_command(rng))
                refused += c.startswith("go")
                sent.append(c)
                e.send(c + "\n")
            time.sleep(rng.uniform(0, 0.02))
            if kind == "infinite" or (kind == "ponder" and rng.random() < 0.5):
                sent.append("stop")
            elif kind == "ponder":
                sent.append("ponderhit")
            if sent[-1] in ("stop", "ponderhit"):
                e.send(sent[-1] + "\n")
            what = f"episode {n}: " + " | ".join(sent)
            lines = e.expect(r"bestmove ")
            check(sum(l == "info string go ignored: a search is running" for l in lines)
                  == refused, f"{what}: {lines[-12:]}")
            check(not any("failed its check" in l for l in lines), f"{what}: {lines[-12:]}")
            words = lines[-1].split()
            if not any(board.legal_moves):
                check(words[1] == "0000", f"{what}: {lines[-1]!r} in a finished game")
            else:
                best = chess.Move.from_uci(words[1])
                check(best in board.legal_moves, f"{what}: {lines[-1]!r} is not legal")
                if len(words) >= 4:
                    board.push(best)
                    check(words[2] == "ponder" and chess.Move.from_uci(words[3])
                          in board.legal_moves, f"{what}: {lines[-1]!r}: the ponder move")
            # Nothing more answers this go: up to the answer of one more
            # isready (those of the storm come first), no second bestmove.
            e.send("isready\n")
            ready = sent.count("isready") + 1 - lines.count("readyok")
            after = []
            for _ in range(ready):
                after += e.expect(r"readyok$")
            check(not any(l.startswith("bestmove") for l in after), f"{what}: {after}")
        e.quit_cleanly()


if __name__ == "__main__":
    sys.exit(engine.main(__doc__, engine.tests_in(globals())))
