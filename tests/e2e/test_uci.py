#!/usr/bin/env python3
"""UCI conversations with the real engine binary.

Usage: test_uci.py ORLO_BINARY [ORLO_TOOLS_BINARY]
"""
import os
import re
import shutil
import sys
import tempfile

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import engine  # noqa: E402
from engine import BANNER, Engine, check, transcript  # noqa: E402

START_MOVES = {
    "a2a3", "a2a4", "b2b3", "b2b4", "c2c3", "c2c4", "d2d3", "d2d4", "e2e3", "e2e4",
    "f2f3", "f2f4", "g2g3", "g2g4", "h2h3", "h2h4", "b1a3", "b1c3", "g1f3", "g1h3",
}
# A bare king in the corner: none of its moves is a move of the start position.
CORNER_FEN = "7k/8/8/8/8/8/8/K7 w - -"
CORNER_MOVES = {"a1a2", "a1b1", "a1b2"}
UCI_BLOCK = [
    "id name Orlo32 1.3.2 KZ",
    "id author Vantorel",
    "option name Ponder type check default true",
    "option name Hash type spin default 32 min 0 max 4096",
    "option name personalityFile type string default <empty>",
    "option name Move Overhead type spin default 10 min 0 max 5000",
    "option name Threads type spin default 1 min 1 max 256",
    "option name MultiPV type spin default 1 min 1 max 256",
    "option name Clear Hash type button",
    "option name OwnBook type check default false",
    "option name BookFile type string default orlo.book",
    "option name BookVariety type spin default 0 min 0 max 1000",
    "option name SyzygyPath type string default <empty>",
    "option name SyzygyProbeDepth type spin default 1 min 1 max 100",
    "option name Syzygy50MoveRule type check default true",
    "option name UCI_Chess960 type check default false",
    "option name Search type combo default modern var classic var modern",
    "option name Use NNUE type check default true",
    "option name EvalFile type string default <built-in>",
    "option name UCI_ShowWDL type check default false",
    "option name UCI_LimitStrength type check default false",
    "option name UCI_Elo type spin default 1500 min 1350 max 2600",
    "option name Random Seed type spin default 0 min 0 max 2147483647",
    "uciok",
]


def bestmoves(out):
    return [line.split()[1] for line in out.splitlines() if line.startswith("bestmove")]


def answers_one_of(e, moves, what=None):
    """Reads up to the next bestmove and checks its move is one of the moves."""
    line = e.expect("bestmove")[-1]
    check(line.split()[1] in moves, line if what is None else (what, line))


def quits(e):
    e.send("quit\n")
    check(e.wait_end()[0] == 0, "quit status")


# --- replies of the interpreter ---------------------------------------------

def test_uci_identifies_with_the_constant_hash_default():
    status, out, err = transcript("uci\nsetoption name Hash value 64\nuci\n")
    check(status == 0, "status %d" % status)
    check(out.splitlines() == UCI_BLOCK + ["info string Hash set to 64 MB"] + UCI_BLOCK, out)
    check(err == BANNER, repr(err))


def test_quiet_commands_and_blank_lines_say_nothing():
    status, out, _ = transcript("ucinewgame\nstop\nponderhit\n\n \t \r\nisready\n")
    check(status == 0 and out == "readyok\n", repr(out))


def test_position_answers_with_the_fen():
    cases = [
        ("position startpos moves e2e4 e7e5",
         "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w - -"),
        ("position fen 8/8/8/8/8/8/8/K6k w - - 12 40", "8/8/8/8/8/8/8/K6k w - -"),
        ("position startpos moves g1f3 G8F6", "rnbqkb1r/pppppppp/5n2/8/8/5N2/PPPPPPPP/RNBQKB1R w - -"),
    ]
    for line, fen in cases:
        status, out, _ = transcript(line + "\n")
        check(status == 0 and out == "info string fen = %s\n" % fen, (line, out))


def test_unknown_words_echo_on_standard_error():
    status, out, err = transcript("debug on\nxyzzy\nisready\n")
    check(status == 0 and out == "readyok\n", repr(out))
    check(err == BANNER + "UCI_debug      =  0x00f49a52c,\nUCI_xyzzy      =  0x010beeda3,\n",
          repr(err))


def test_malformed_position_lines_are_refused_and_the_game_kept():
    # Each line is refused as a whole; the game set up before it is searched.
    cases = [
        ("position", "info string position refused (startpos or fen must follow position)"),
        ("position start", "info string position refused (startpos or fen must follow position): start"),
        ("position fen 8/8/8/8/8/8/8/K6k B - -",
         "info string position refused (the side to move is neither w nor b): 8/8/8/8/8/8/8/K6k B - -"),
        ("position startpos moves e2e4 e7e5 zz99",
         "info string position refused (move 3, zz99: no such move here)"),
    ]
    for line, refusal in cases:
        status, out, err = transcript("position fen %s\n%s\nisready\ngo depth 1\n" % (CORNER_FEN, line))
        lines = out.splitlines()
        check(status == 0, (line, status, err))
        check(lines[:3] == ["info string fen = " + CORNER_FEN, refusal, "readyok"], (line, lines))
        check(bestmoves(out) and bestmoves(out)[0] in CORNER_MOVES, (line, out))
        check(err == BANNER, (line, err))


def test_setoption_replies():
    cases = [
        ("setoption name Ponder value false", "info string Ponder off"),
        ("setoption name Ponder value TRUE", "info string Ponder on"),
        ("setoption name UCI_AnalyseMode value true", "info string uci_analysemode not recognized"),
        ("setoption name Hash value 0", "info string Hash set to 0: searching without a hash table"),
        ("setoption name Hash value 1", "info string Hash set to 1 MB"),
        ("setoption name Move Overhead value 50", "info string Move Overhead set to 50 ms"),
        ("setoption name personalityFile value /nonexistent/weights.txt",
         "info string personality file /nonexistent/weights.txt not loaded (no such file): "
         "the weights stay as they are"),
    ]
    for line, reply in cases:
        status, out, _ = transcript(line + "\n")
        check(status == 0 and out == reply + "\n", (line, out))


def test_search_without_a_table():
    status, out, _ = transcript("setoption name Hash value 0\nisready\ngo depth 5\n")
    check(status == 0, status)
    check(out.startswith("info string Hash set to 0: searching without a hash table\nreadyok\n"),
          out)
    moves = bestmoves(out)
    check(len(moves) == 1 and moves[0] in START_MOVES, out)


def test_quit_ends_at_once():
    status, out, _ = transcript("isready\nquit\nisready\n")
    check(status == 0 and out == "readyok\n", (status, out))


def test_go_depth_1_after_isready_answers_a_legal_move():
    with Engine() as e:
        e.send("isready\n")
        e.expect("readyok$")
        e.send("go depth 1\n")
        answers_one_of(e, START_MOVES)
        quits(e)


def test_line_over_the_limit_is_split():
    # The first 29,999 characters form one (unknown) word; the rest is a line.
    status, out, err = transcript("x" * 29999 + "isready\n")
    check(status == 0 and out == "readyok\n", repr(out))
    check(err.startswith(BANNER + "UCI_" + "x" * 29999), err[:80])


# --- end of input -----------------------------------------------------------

def test_end_of_input_quits():
    for text in ["", "isready\n", "isready"]:
        status, out, _ = transcript(text)
        check(status == 0, (text, status))
        check(out == ("readyok\n" if text else ""), (text, out))


def test_end_of_input_stops_a_running_search():
    for go in ["go infinite\n", "go ponder wtime 1000 btime 1000\n"]:
        with Engine() as e:
            e.send(go)
            e.expect("info depth")
            e.close_input()
            status, rest = e.wait_end()
            check(status == 0, (go, status))
            moves = [l for l in rest if l.startswith("bestmove")]
            check(len(moves) == 1 and moves[0].split()[1] in START_MOVES, (go, rest))


def test_quit_during_a_search_gives_no_bestmove():
    with Engine() as e:
        e.send("go infinite\n")
        e.expect("info depth")
        e.send("quit\n")
        status, rest = e.wait_end()
        check(status == 0, status)
        check(not any(l.startswith("bestmove") for l in rest), rest)


# --- the game -----------------------------------------------------------------

def test_position_sets_up_the_game_for_isready():
    status, out, _ = transcript("position fen %s\nisready\ngo depth 1\n" % CORNER_FEN)
    check(status == 0, status)
    moves = bestmoves(out)
    check(len(moves) == 1 and moves[0] in CORNER_MOVES, out)


def test_bad_move_words_refuse_the_whole_line():
    # The game before the line stays, not the moves of the line up to the bad one.
    cases = [
        ("position startpos moves e2e4 e7e5 zz99 d2d4", "move 3, zz99: no such move here"),
        ("position startpos moves e2e4 e7e5 e1e2x g1f3", "move 3, e1e2x: no such move here"),
        # f7 is pinned by the queen on h5.
        ("position startpos moves e2e4 e7e5 d1h5 f7f6 g1f3",
         "move 4, f7f6: it leaves the king attacked"),
    ]
    for line, fault in cases:
        status, out, _ = transcript("position fen %s\n%s\ngo depth 1\n" % (CORNER_FEN, line))
        lines = out.splitlines()
        check(status == 0 and lines[1] == "info string position refused (%s)" % fault, (line, out))
        check(bestmoves(out)[0] in CORNER_MOVES, (line, out))

    # With no game before it, the start position stands.
    status, out, _ = transcript("position fen 4k3/8/8/8/8/8/3r4/4K3 w - - moves e1e2 d2d1\n"
                                "go depth 1\n")
    check(out.splitlines()[0] ==
          "info string position refused (move 1, e1e2: it leaves the king attacked)", out)
    check(bestmoves(out)[0] in START_MOVES, out)


def test_game_holds_at_most_1023_moves():
    cycle = ["g1f3", "g8f6", "f3g1", "f6g8"]
    line = "position startpos moves " + " ".join(cycle[i % 4] for i in range(1100))
    status, out, _ = transcript(line + "\ngo depth 1\n")
    lines = out.splitlines()
    check(lines[0] == "info string move f6g8 refused: the game holds 1023 moves at most", lines[:2])
    check(lines[1] == "info string fen = rnbqkb1r/pppppppp/5n2/8/8/8/PPPPPPPP/RNBQKBNR b - -",
          lines[:2])
    check(bestmoves(out) and re.match("^[a-h][1-8][a-h][1-8]$", bestmoves(out)[0]), out)


def test_unplayable_positions_are_refused():
    cases = [
        ("4k3/8/8/8/8/8/8/K3K3 w - -", "white must have exactly one king"),
        ("8/8/8/8/8/8/8/4K3 w - -", "black must have exactly one king"),
        ("P3k3/8/8/8/8/8/8/4K3 w - -", "pawn on the first or last rank"),
        ("4k3/8/8/8/8/8/8/p3K3 b - -", "pawn on the first or last rank"),
        ("4k3/8/8/8/8/8/8/4R1K1 w - -", "the side to move can capture the king"),
        ("4k3/8/8/8/8/PPPPPPPP/PPPPPPPP/4K3 w - -", "more men than a game can have"),
    ]
    for fen, fault in cases:
        refusal = "info string position refused (%s): %s" % (fault, fen)
        # After a good game the good game is kept...
        status, out, _ = transcript("position fen %s\nposition fen %s moves a1a2\ngo depth 1\n"
                                    % (CORNER_FEN, fen))
        lines = out.splitlines()
        check(status == 0 and lines[:2] == ["info string fen = " + CORNER_FEN, refusal], lines)
        check(bestmoves(out)[0] in CORNER_MOVES, out)
        # ...and with none before it, the start position stands.
        status, out, _ = transcript("position fen %s\ngo depth 1\n" % fen)
        check(out.splitlines()[0] == refusal, out)
        check(bestmoves(out)[0] in START_MOVES, out)


def test_game_changes_are_refused_while_searching():
    with Engine() as e:
        e.send("position fen %s\ngo infinite\n" % CORNER_FEN)
        e.expect("info depth")
        e.send("position startpos\ngo depth 1\nisready\n")
        seen = e.expect("readyok$")
        check("info string position ignored: a search is running" in seen, seen)
        check("info string go ignored: a search is running" in seen, seen)
        e.send("stop\n")
        answers_one_of(e, CORNER_MOVES)
        e.send("isready\n")
        seen = e.expect("readyok$")
        check(not any(l.startswith("bestmove") for l in seen), seen)
        quits(e)


def test_go_words_without_values_or_unknown():
    with Engine() as e:
        for go in ["go depth", "go foo 3 depth 1", "go wtime -500 btime -500 winc -1",
                   "go depth 1 movestogo", "go movetime -5",
                   "go movetime 99999999999999999999 depth 1"]:
            e.send(go + "\n")
            answers_one_of(e, START_MOVES, go)
        quits(e)


# --- options ------------------------------------------------------------------

def score_of(out):
    scores = re.findall(r"^info depth .* score cp (-?\d+) ", out, re.M)
    check(scores, out)
    return int(scores[-1])


def test_personality_path_keeps_its_case_and_blanks():
    tmp = tempfile.mkdtemp(prefix="Orlo E2E ")
    try:
        path = os.path.join(tmp, "Heavy Pawns.txt")
        with open(path, "w") as f:
            f.write("pval 30000 30000\n")
        go = "position fen 4k3/7r/8/8/8/8/4P3/R3K3 w - -\ngo depth 1\n"
        weights = "setoption name Use NNUE value false\n"
        _, plain, _ = transcript(weights + go)
        status, out, _ = transcript(weights + "setoption name personalityFile value %s\n%s"
                                    % (path, go))
        check(status == 0, status)
        check(out.splitlines()[1] == "info string personality file %s loaded" % path, out)
        check(score_of(out) > 1000 and score_of(plain) < 1000, (score_of(plain), out))
        # While the network plays the file waits for the 43-weight evaluation,
        # and says so: the network's score does not move.
        _, net_plain, _ = transcript(go)
        status, out, _ = transcript("setoption name personalityFile value %s\n%s" % (path, go))
        check(out.splitlines()[0] == "info string personality file %s loaded: it takes effect "
              "with Use NNUE false (the network plays now)" % path, out)
        check(score_of(out) == score_of(net_plain), (score_of(net_plain), out))
    finally:
        shutil.rmtree(tmp)


def test_hash_that_cannot_be_had_runs_without_a_table():
    status, out, _ = transcript("setoption name Hash value 1000000\ngo depth 3\n")
    lines = out.splitlines()
    check(status == 0 and lines[0].startswith("info string") and "1000000" in lines[0], lines)
    check(bestmoves(out)[0] in START_MOVES, out)


def test_hash_replaced_under_a_running_search_waits_for_its_answer():
    # The running search probes the table: the new one comes after bestmove.
    with Engine() as e:
        e.send("go infinite\n")
        e.expect("info depth")
        e.send("setoption name Hash value 8\n")
        e.expect("info string Hash will be set once the search has answered$")
        e.send("stop\n")
        answers_one_of(e, START_MOVES)
        e.expect("info string Hash set to 8 MB$")
        e.send("go depth 2\n")
        answers_one_of(e, START_MOVES)
        quits(e)


if __name__ == "__main__":
    sys.exit(engine.main(__doc__, engine.tests_in(globals())))
