#!/usr/bin/env python3
"""Analysis as a real UCI client asks for it: MultiPV, searchmoves, node and
mate limits, several threads, a clean stop and ucinewgame repeatability, driven
through python-chess's chess.engine (looked for on PYTHONPATH and in
../shared/python-chess beside the repository); the tests skip without it.
python-chess checks every move it is given against its own rules, and so does
this file.

Usage: test_analysis.py ORLO_BINARY [ORLO_TOOLS_BINARY]
"""
import contextlib
import os
import re
import signal
import sys
import tempfile
import threading
import time

sys.dont_write_bytecode = True  # keep the source tree clean
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import engine  # noqa: E402
from engine import WAIT, CheckedEngine, Skip, check_no_sanitizer_report  # noqa: E402

try:
    import chess
    import chess.engine
except ImportError:
    chess = None

START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
SICILIAN = "rnbqkb1r/1p2pppp/p2p1n2/8/3NP3/2N5/PPP2PPP/R1BQKB1R w KQkq - 0 6"
# Black's queen stands where the f3 knight and the c1 bishop both take it.
QUEEN_HANGS = "r1b1kbnr/pppp1ppp/2n5/4p1q1/4P3/3P1N2/PPP2PPP/RNBQKB1R w KQkq - 0 1"
MATE_IN_ONE = "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1"  # d1d8 mates
TWO_MOVES = "k7/8/2K5/8/8/8/8/7R b - - 0 1"  # a8a7 and a8b8
ONE_MOVE = "k7/8/1K6/8/8/8/8/7R b - - 0 1"  # a8b8 only
CASTLING = "r3k2r/pppq1ppp/2n2n2/3pp3/1b1PP1b1/2N1BN2/PPPQBPPP/R3K2R w KQkq - 0 1"
EN_PASSANT = "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3"
PROMOTION = "8/2P5/8/8/8/8/k6K/8 w - - 0 1"
EVASION = "4k3/8/8/8/8/8/3q4/4K3 w - - 0 1"  # the king must take or step aside
ROOK_ENDING = "8/5k2/8/2R5/5P2/6K1/1r6/8 w - - 0 1"


def need_chess():
    if chess is None:
        raise Skip("python-chess not found on PYTHONPATH nor at " + engine.PYTHON_CHESS)


class Orlo:
    """The engine under test behind python-chess. A call that gets no answer
    within WAIT seconds kills the engine, so that a hang fails the test instead
    of stalling the run."""

    def __init__(self):
        self.err = tempfile.TemporaryFile()
        # The engine's standard error goes to a file, read for sanitizer reports.
        self.e = chess.engine.SimpleEngine.popen_uci([engine.ORLO], timeout=WAIT, stderr=self.err)
        self.hung = None

    def _kill(self, what):
        self.hung = what
        with contextlib.suppress(ProcessLookupError):
            os.kill(self.e.transport.get_pid(), signal.SIGKILL)

    def call(self, what, fn, *args, **kwargs):
        timer = threading.Timer(WAIT, self._kill, (what,))
        timer.start()
        try:
            return fn(*args, **kwargs)
        except Exception:
            if self.hung:
                raise AssertionError(f"no answer to {self.hung} within {WAIT} s")
            raise
        finally:
            timer.cancel()

    def configure(self, options):
        self.call(f"setoption {options}", self.e.configure, options)

    def analyse(self, board, limit, **kwargs):
        return self.call(f"analyse {board.fen()} {limit}", self.e.analyse, board, limit, **kwargs)

    def play(self, board, limit, **kwargs):
        return self.call(f"play {board.fen()} {limit}", self.e.play, board, limit, **kwargs)

    def search(self, board, limit, **kwargs):
        """Every info the search sends, in order, and its best move."""
        def run():
            with self.e.analysis(board, limit, **kwargs) as a:
                infos = list(a)
                return infos, a.wait()
        return self.call(f"search {board.fen()} {limit} {kwargs}", run)

    def quit(self):
        """Quits and checks that the process ended cleanly."""
        self.call("quit", self.e.quit)
        status = self.e.returncode.result(timeout=WAIT)
        self.err.seek(0)
        err = self.err.read().decode("latin-1")
        check_no_sanitizer_report(err)
        assert "WARNING: ThreadSanitizer" not in err, err[-4000:]
        assert status == 0, f"exit status {status}; stderr {err[-2000:]}"

    def close(self):
        self.e.close()
        self.err.close()


@contextlib.contextmanager
def orlo(options=None):
    need_chess()
    o = Orlo()
    try:
        if options:
            o.configure(options)
        yield o
        o.quit()
    finally:
        o.close()


def legal_line(board, pv, what):
    """Plays the line on a copy of the board; returns the board reached."""
    b = board.copy()
    assert pv, f"{what}: no pv"
    for move in pv:
        assert move in b.legal_moves, f"{what}: {move} in pv {[m.uci() for m in pv]} is not legal"
        b.push(move)
    return b


def check_block(board, lines, k, what):
    """k principal lines of one iteration: numbered 1.., one per root move as
    far as there are moves, each with a legal pv, best score first."""
    want = min(k, board.legal_moves.count())
    assert [i.get("multipv") for i in lines] == list(range(1, want + 1)), \
        f"{what}: multipv fields {[i.get('multipv') for i in lines]}, want 1..{want}"
    firsts = [i["pv"][0] for i in lines]
    assert len(set(firsts)) == len(firsts), f"{what}: first moves repeat {firsts}"
    for i in lines:
        legal_line(board, i["pv"], what)
    scores = [i["score"].relative for i in lines]
    assert all(a >= b for a, b in zip(scores, scores[1:])), f"{what}: scores not best first {scores}"
    assert len({i["depth"] for i in lines}) == 1, f"{what}: depths differ {[i['depth'] for i in lines]}"
    if want < k:
        # Every move has a line: the lines are the whole move list.
        assert set(firsts) == set(board.legal_moves), f"{what}: lines {firsts}"


def test_multipv():
    # (position, k, depth, the moves the first lines must start with)
    need_chess()
    cases = [
        (START, 3, 8, ()),
        (SICILIAN, 4, 8, ()),
        (QUEEN_HANGS, 3, 7, {"f3g5", "c1g5"}),
        (MATE_IN_ONE, 3, 6, {"d1d8"}),
        (CASTLING, 5, 6, ()),
        (TWO_MOVES, 5, 8, ()),
        (ONE_MOVE, 3, 6, ()),
        (PROMOTION, 12, 5, ()),  # more lines asked than the 9 moves
    ]
    # A proven mate or a single legal move may end the iterations early (both
    # of TWO_MOVES' replies are mated within the depth asked).
    early = (MATE_IN_ONE, ONE_MOVE, TWO_MOVES)
    with orlo() as o:
        for fen, k, depth, top in cases:
            board = chess.Board(fen)
            what = f"{fen} multipv {k}"
            infos, best = o.search(board, chess.engine.Limit(depth=depth), multipv=k)
            lines = [i for i in infos if "pv" in i]
            assert lines, f"{what}: no lines"
            # Each completed iteration prints its own block of lines.
            blocks = {}
            for i in lines:
                blocks.setdefault(i["depth"], []).append(i)
            for d, block in blocks.items():
                check_block(board, block, k, f"{what} depth {d}")
            final = blocks[max(blocks)]
            if fen not in early:
                assert max(blocks) == depth, f"{what}: last depth {max(blocks)}"
            assert best.move == final[0]["pv"][0], f"{what}: bestmove {best.move}, line 1 {final[0]['pv']}"
            got = {i["pv"][0].uci() for i in final[:len(top)]}
            assert got == set(top), f"{what}: first lines start with {got}, want {top}"
            if fen == MATE_IN_ONE:
                assert final[0]["score"].relative == chess.engine.Mate(1), final[0]
                assert all(i["score"].relative != chess.engine.Mate(1) for i in final[1:]), final
            # The client's own summary of the search agrees with the lines.
            summary = o.analyse(board, chess.engine.Limit(depth=depth), multipv=k)
            check_block(board, summary, k, f"{what} (analyse)")


def test_searchmoves_through_the_client():
    # (position, root moves, multipv): the answer and every line keep to the
    # moves given, also when the best move of the position is left out.
    need_chess()
    cases = [
        (START, ["a2a3", "h2h3"], None),
        (QUEEN_HANGS, ["a2a3", "b1c3", "h2h4"], None),  # the captures of the queen left out
        (QUEEN_HANGS, ["f3e5"], None),  # one move, a poor one
        (MATE_IN_ONE, ["g1f1", "d1d2", "h2h3"], None),  # the mate left out
        (SICILIAN, ["f1e2", "c1e3"], 3),  # fewer moves than lines
        (CASTLING, ["e1g1", "e1c1", "a2a3", "d4e5"], 2),
        (EN_PASSANT, ["e5f6", "e5e6", "g1f3"], 3),
    ]
    with orlo() as o:
        for fen, moves, k in cases:
            board = chess.Board(fen)
            roots = [chess.Move.from_uci(m) for m in moves]
            assert all(m in board.legal_moves for m in roots), (fen, moves)
            what = f"{fen} searchmoves {moves}"
            infos, best = o.search(board, chess.engine.Limit(depth=6), root_moves=roots, multipv=k)
            assert best.move in roots, f"{what}: bestmove {best.move}"
            lines = [i for i in infos if "pv" in i]
            assert lines, f"{what}: no lines"
            for i in lines:
                assert i["pv"][0] in roots, f"{what}: a line starts with {i['pv'][0]}"
                legal_line(board, i["pv"], what)
            if k:
                final = [i for i in lines if i["depth"] == lines[-1]["depth"]]
                check_block(board, final, min(k, len(roots)), what)
                if len(roots) <= k:
                    assert {i["pv"][0] for i in final} == set(roots), f"{what}: lines {final}"
            if fen == MATE_IN_ONE:
                assert all(i["score"].relative != chess.engine.Mate(1) for i in lines), lines
            played = o.play(board, chess.engine.Limit(depth=5), root_moves=roots)
            assert played.move in roots, f"{what}: play answered {played.move}"

        # An empty list reaches the engine as "searchmoves 0000": no legal move
        # is left, so every move is searched and the mate is found.
        board = chess.Board(MATE_IN_ONE)
        infos, best = o.search(board, chess.engine.Limit(depth=4), root_moves=[])
        assert best.move == chess.Move.from_uci("d1d8"), f"searchmoves 0000: bestmove {best.move}"
        assert any("string" in i and "0000" in i["string"] for i in infos), infos


MIDDLE_GAME = "position startpos moves e2e4 c7c5 g1f3 d7d6 d2d4 c5d4 f3d4 g8f6 b1c3 a7a6"


def test_searchmoves_words():
    # The move list ends at the next word of go, which still applies; the
    # words that are no legal move are named and left out; with none left,
    # every move is searched. (position, go, answers allowed or None for any
    # legal move, words left out, deepest iteration allowed, release)
    cases = [
        ("position startpos", "go depth 4 searchmoves e2e5 zz g1f3", {"g1f3"}, ["e2e5", "zz"], 4, None),
        ("position startpos", "go searchmoves b1c3 depth 3", {"b1c3"}, [], 3, None),
        ("position startpos", "go searchmoves e2e5 depth 3", None, ["e2e5"], 3, None),
        ("position startpos", "go searchmoves a2a3 h2h3 nodes 5000", {"a2a3", "h2h3"}, [], 99, None),
        (MIDDLE_GAME, "go searchmoves f1e2 c1e3 movetime 300", {"f1e2", "c1e3"}, [], 99, None),
        (MIDDLE_GAME, "go searchmoves a2a3 wtime 3000 btime 3000 depth 5", {"a2a3"}, [], 5, None),
        ("position fen " + MATE_IN_ONE, "go searchmoves g1f1 g1h1 mate 1 depth 4", {"g1f1", "g1h1"}, [], 4, None),
        ("position fen " + MATE_IN_ONE, "go mate 1 searchmoves d1d8", {"d1d8"}, [], 99, None),
        ("position startpos", "go searchmoves a2a3 infinite", {"a2a3"}, [], 99, "stop"),
        ("position startpos", "go infinite searchmoves h2h4 depth 3", {"h2h4"}, [], 3, "stop"),
        # Letters that read like a move but are none of the position's.
        ("position startpos", "go depth 3 searchmoves e1g1 e7e5 d2d4", {"d2d4"}, ["e1g1", "e7e5"], 3, None),
    ]
    for position, go, allowed, left_out, deepest, release in cases:
        what = f"{position!r} {go!r}"
        with CheckedEngine() as e:
            e.set_position(position)
            e.send(go + "\n")
            seen = []
            if release:
                # The lines up to the first iteration count too: a stop sent
                # at once may end the search before a second one.
                seen = e.expect(r"info depth 1 ")
                e.send(release + "\n")
            seen = seen + e.expect(r"bestmove ")
            e.check_answer(seen[-1])
            move = seen[-1].split()[1]
            assert allowed is None or move in allowed, f"{what}: {seen[-1]}"
            named = [m.group(1) for m in (re.match(r"info string searchmoves: (\S+) is not a legal move", l) for l in seen) if m]
            assert named == left_out, f"{what}: left out {named}, want {left_out}; saw {seen[-6:]}"
            depths = [int(m.group(1)) for m in (re.match(r"info depth (\d+) ", l) for l in seen) if m]
            assert depths and max(depths) <= deepest, f"{what}: depths {depths}"
            for line in seen:
                m = re.match(r"info .* pv (\S+)", line)
                if m and allowed is not None:
                    assert m.group(1) in allowed, f"{what}: {line}"
                m = re.match(r"info .*\bnodes (\d+)", line)
                if m and "nodes 5000" in go:  # the limit applies, give or take test_node_limit's slack
                    assert int(m.group(1)) <= 6000, f"{what}: {line}"
            e.quit_cleanly()


def reports(infos):
    """The search's reports of a line: (depth, nodes, pv)."""
    return [(i["depth"], i["nodes"], [m.uci() for m in i["pv"]]) for i in infos if "pv" in i]


def test_node_limit():
    # With one thread the engine looks at its node count at every node it
    # enters and stops at the first one that finds the limit reached; only the
    # moves it counts without entering them (pruned captures, say) can take the
    # count a little past it, never by 1,000. So after ucinewgame a search under
    # nodes L walks the tree of a search without it and is cut there: it shows
    # every report the free search made below L, none beyond L + 1,000 and
    # nothing else, and plays the first move of its last line. The engine
    # prints no report when the limit cuts an iteration, so the last count
    # shown is that of the last report, not L. Limits just above and 1,001
    # below a report's count pin the cut to that window. In CASTLING the
    # captures make even the first iteration longer than 20,000 nodes: no
    # report at all, and still a legal answer.
    need_chess()
    slack = 1000
    free_limit = 80000
    cases = [START, SICILIAN, CASTLING, EVASION, ROOK_ENDING, QUEEN_HANGS]
    with orlo() as o:
        for fen in cases:
            board = chess.Board(fen)
            free = reports(o.search(board, chess.engine.Limit(nodes=free_limit), game=object())[0])
            counts = [n for _, n, _ in free if slack < n < free_limit - slack - 1]
            limits = [20000] + [n + 1 for n in counts[-2:]] + [n - slack - 1 for n in counts[-2:]]
            for limit in limits:
                what = f"{fen} nodes {limit}"
                infos, best = o.search(board, chess.engine.Limit(nodes=limit), game=object())
                got = reports(infos)
                assert got == free[:len(got)], f"{what}: {got[-3:]}, without the limit {free}"
                below = [r for r in free if r[1] < limit]
                assert got[:len(below)] == below, f"{what}: {got[-3:]}, the free search {below[-3:]}"
                assert all(n <= limit + slack for _, n, _ in got), f"{what}: {got[-3:]}"
                assert best.move in board.legal_moves, f"{what}: bestmove {best.move}"
                if got:
                    assert best.move.uci() == got[-1][2][0], f"{what}: bestmove {best.move}, last line {got[-1]}"
            # The limits must cut the free search, unless it ran out of
            # iterations first: a best move into bare kings is a dead draw
            # the search settles in a few nodes an iteration.
            dead = board.copy()
            dead.push(chess.Move.from_uci(free[-1][2][0]))
            assert free[-1][1] > 20000 + slack or dead.is_insufficient_material(), \
                f"{fen}: the free search ended by itself: {free}"


# Shortest mates, proved by an independent solver: (position, moves).
MATES = [
    ("8/8/8/8/k1K4Q/8/8/8 w - - 0 1", 2),
    ("8/8/R7/8/8/8/4K2k/8 w - - 0 1", 3),
    ("8/1k1p4/4Q3/8/3K4/8/8/8 w - - 0 1", 4),
    ("8/rpp1P1kp/6p1/p1P5/b1K5/q7/8/8 b - - 0 1", 4),
]


def test_mate_limit():
    # The score is the shortest mate, the line shown is that mate move by move
    # and the answer is its first move, also when helpers share the search.
    need_chess()
    for threads in (1, 4):
        with orlo({"Threads": threads}) as o:
            for fen, n in MATES:
                board = chess.Board(fen)
                what = f"{fen} mate {n}, Threads {threads}"
                infos, best = o.search(board, chess.engine.Limit(mate=n), game=object())
                last = [i for i in infos if "pv" in i][-1]
                assert last["score"].relative == chess.engine.Mate(n), f"{what}: {last['score']}"
                end = legal_line(board, last["pv"], what)
                assert end.is_checkmate(), f"{what}: pv {[m.uci() for m in last['pv']]} does not mate"
                assert len(last["pv"]) == 2 * n - 1, f"{what}: pv {[m.uci() for m in last['pv']]}"
                assert best.move == last["pv"][0], f"{what}: bestmove {best.move}"


def test_four_threads():
    need_chess()
    with orlo({"Threads": 4}) as o:
        # A game against itself, every answer (and ponder move) legal.
        board = chess.Board()
        for ply in range(40):
            if board.is_game_over():
                break
            r = o.play(board, chess.engine.Limit(time=0.05))
            assert r.move in board.legal_moves, f"ply {ply}: {r.move} in {board.fen()}"
            board.push(r.move)
            if r.ponder is not None:
                assert r.ponder in board.legal_moves, f"ply {ply}: ponder {r.ponder} in {board.fen()}"
        # Positions with few moves or special ones, under every kind of limit.
        for fen in (SICILIAN, CASTLING, EN_PASSANT, PROMOTION, EVASION, TWO_MOVES, ONE_MOVE,
                    ROOK_ENDING, QUEEN_HANGS, MATE_IN_ONE):
            board = chess.Board(fen)
            for limit in (chess.engine.Limit(time=0.05), chess.engine.Limit(depth=4),
                          chess.engine.Limit(nodes=30000)):
                r = o.play(board, limit)
                assert r.move in board.legal_moves, f"{fen} {limit}: {r.move}"
        # A deeper search: its last line starts with the move played.
        board = chess.Board(SICILIAN)
        infos, best = o.search(board, chess.engine.Limit(depth=10))
        last = [i for i in infos if "pv" in i][-1]
        assert last["depth"] == 10, last
        legal_line(board, last["pv"], "Threads 4 depth 10")
        assert best.move == last["pv"][0], f"bestmove {best.move}, last line {last['pv']}"
        # Several lines at once from a parallel search.
        lines = o.analyse(board, chess.engine.Limit(depth=7), multipv=3)
        check_block(board, lines, 3, "Threads 4 multipv 3")
        # An infinite search ends only when stopped, and answers a legal move.
        board = chess.Board(CASTLING)
        def stopped():
            with o.e.analysis(board) as a:
                time.sleep(0.3)
                a.stop()
                return a.wait()
        best = o.call("stop of an infinite search", stopped)
        assert best.move in board.legal_moves, f"after stop: {best.move}"


def test_currmove_keeps_to_the_searchmoves():
    # After its first second the search names the root move it turns to: one
    # of the moves it was given, numbered among them.
    need_chess()
    board = chess.Board(SICILIAN)
    roots = [chess.Move.from_uci(m) for m in ("f1e2", "c1e3", "a2a4")]
    with orlo() as o:
        def watch():
            with o.e.analysis(board, root_moves=roots) as a:
                named = []
                for info in a:
                    if "currmove" in info:
                        named.append((info["currmove"], info.get("currmovenumber")))
                        if len(named) >= 3:
                            break
                a.stop()
                return named, a.wait()
        named, best = o.call("currmove of an infinite search", watch)
        assert named, "no currmove"
        for move, number in named:
            assert move in roots and number in (1, 2, 3), f"currmove {move} currmovenumber {number}"
        assert best.move in roots, f"bestmove {best.move}"


def test_ucinewgame_repeats_the_search():
    # After ucinewgame nothing of earlier searches is left: not the table, the
    # history, the caches, nor what other thread counts or several lines left
    # behind. The same go gives the same tree as in a fresh engine.
    need_chess()
    cases = [(START, 9), (SICILIAN, 8), (ROOK_ENDING, 10)]

    def tree(o, board, depth, game):
        infos, best = o.search(board, chess.engine.Limit(depth=depth), game=game)
        return reports(infos), best.move

    for fen, depth in cases:
        board = chess.Board(fen)
        with orlo() as fresh:
            first = tree(fresh, board, depth, object())
        with orlo() as o:
            again = tree(o, board, depth, object())
            assert again == first, f"{fen}: two fresh engines differ"
            # Searches that leave the table, history and caches filled.
            o.analyse(chess.Board(QUEEN_HANGS), chess.engine.Limit(depth=depth - 2))
            o.analyse(board, chess.engine.Limit(depth=depth - 1))
            assert tree(o, board, depth, object()) == first, f"{fen}: after ucinewgame"
            o.analyse(board, chess.engine.Limit(depth=depth - 2), multipv=4)
            o.configure({"Threads": 4})
            o.analyse(chess.Board(CASTLING), chess.engine.Limit(depth=depth - 2))
            o.configure({"Threads": 1})
            o.configure({"Clear Hash": None})
            assert tree(o, board, depth, object()) == first, \
                f"{fen}: after multipv 4, Threads 4 and back, Clear Hash and ucinewgame"


if __name__ == "__main__":
    sys.exit(engine.main(__doc__, engine.tests_in(globals())))
