#!/usr/bin/env python3
"""A game of a hundred moves a side played by the engine against itself through
`position startpos moves ...` and clock-driven `go`; every bestmove, and every
ponder move in the position after it, is checked against an independent
legal-move generator written here.

Usage: test_search_game.py ORLO_BINARY [ORLO_TOOLS_BINARY]
"""
import queue
import subprocess
import sys
import threading

WAIT = 60
PLIES = 200  # a hundred moves of each side
FILES = "abcdefgh"
KNIGHT = [(1, 2), (2, 1), (2, -1), (1, -2), (-1, -2), (-2, -1), (-2, 1), (-1, 2)]
KING = [(1, 0), (1, 1), (0, 1), (-1, 1), (-1, 0), (-1, -1), (0, -1), (1, -1)]
ROOK_DIRS = [(1, 0), (-1, 0), (0, 1), (0, -1)]
BISHOP_DIRS = [(1, 1), (1, -1), (-1, 1), (-1, -1)]


def name(f, r):
    return FILES[f] + str(r + 1)


class Board:
    """A plain 8x8 board: squares[(file, rank)] holds 'PNBRQK' / 'pnbrqk' or None."""

    def __init__(self):
        self.sq = {}
        back = "RNBQKBNR"
        for f in range(8):
            self.sq[(f, 0)] = back[f]
            self.sq[(f, 1)] = "P"
            self.sq[(f, 6)] = "p"
            self.sq[(f, 7)] = back[f].lower()
        self.white = True
        self.castling = set("KQkq")
        self.ep = None  # the square a double-stepping pawn passed over

    def copy(self):
        b = Board.__new__(Board)
        b.sq = dict(self.sq)
        b.white = self.white
        b.castling = set(self.castling)
        b.ep = self.ep
        return b

    def own(self, piece, white):
        return piece is not None and piece.isupper() == white

    def attacked(self, target, by_white):
        """Is target attacked by the given side?  Looked for from the target outward."""
        tf, tr = target

        def holds(f, r, kinds):
            q = self.sq.get((f, r))
            return q is not None and q.isupper() == by_white and q.upper() in kinds

        pawn_rank = tr - 1 if by_white else tr + 1
        if any(holds(tf + df, pawn_rank, "P") for df in (-1, 1)):
            return True
        if any(holds(tf + df, tr + dr, "N") for df, dr in KNIGHT):
            return True
        if any(holds(tf + df, tr + dr, "K") for df, dr in KING):
            return True
        for dirs, kinds in ((ROOK_DIRS, "RQ"), (BISHOP_DIRS, "BQ")):
            for sf, sr in dirs:
                x, y = tf + sf, tr + sr
                while 0 <= x < 8 and 0 <= y < 8:
                    if self.sq.get((x, y)) is not None:
                        if holds(x, y, kinds):
                            return True
                        break
                    x, y = x + sf, y + sr
        return False

    def king(self, white):
        k = "K" if white else "k"
        return next(s for s, p in self.sq.items() if p == k)

    def pseudo(self):
        w = self.white
        out = []
        for (f, r), p in list(self.sq.items()):
            if not self.own(p, w):
                continue
            kind = p.upper()
            if kind == "P":
                d = 1 if w else -1
                last = 7 if w else 0
                start = 1 if w else 6
                if 0 <= r + d < 8 and self.sq.get((f, r + d)) is None:
                    out.append(((f, r), (f, r + d)))
                    if r == start and self.sq.get((f, r + 2 * d)) is None:
                        out.append(((f, r), (f, r + 2 * d)))
                for df in (-1, 1):
                    t = (f + df, r + d)
                    if not (0 <= t[0] < 8 and 0 <= t[1] < 8):
                        continue
                    q = self.sq.get(t)
                    if (q is not None and not self.own(q, w)) or t == self.ep:
                        out.append(((f, r), t))
                promos = []
                for m in out:
                    if m[0] == (f, r) and m[1][1] == last:
                        promos.append(m)
                for m in promos:
                    out.remove(m)
                    out += [(m[0], m[1], c) for c in "qrbn"]
            elif kind in "NK":
                for df, dr in (KNIGHT if kind == "N" else KING):
                    t = (f + df, r + dr)
                    if 0 <= t[0] < 8 and 0 <= t[1] < 8 and not self.own(self.sq.get(t), w):
                        out.append(((f, r), t))
            else:
                dirs = (ROOK_DIRS if kind in "RQ" else []) + (BISHOP_DIRS if kind in "BQ" else [])
                for sf, sr in dirs:
                    x, y = f + sf, r + sr
                    while 0 <= x < 8 and 0 <= y < 8:
                        q = self.sq.get((x, y))
                        if self.own(q, w):
                            break
                        out.append(((f, r), (x, y)))
                        if q is not None:
                            break
                        x, y = x + sf, y + sr
        # Castling: rights, empty squares between, king not in, through or into check.
        rank = 0 if w else 7
        if self.sq.get((4, rank)) == ("K" if w else "k") and not self.attacked((4, rank), not w):
            if ("K" if w else "k") in self.castling and all(
                    self.sq.get((f, rank)) is None for f in (5, 6)) and not any(
                    self.attacked((f, rank), not w) for f in (5, 6)):
                out.append(((4, rank), (6, rank)))
            if ("Q" if w else "q") in self.castling and all(
                    self.sq.get((f, rank)) is None for f in (1, 2, 3)) and not any(
                    self.attacked((f, rank), not w) for f in (2, 3)):
                out.append(((4, rank), (2, rank)))
        return out

    def make(self, m):
        b = self.copy()
        fr, to = m[0], m[1]
        p = b.sq.pop(fr)
        kind = p.upper()
        if kind == "P" and to == self.ep:
            b.sq.pop((to[0], fr[1]), None)
        if kind == "K" and abs(to[0] - fr[0]) == 2:
            rook_from = (7 if to[0] == 6 else 0, fr[1])
            b.sq[((fr[0] + to[0]) // 2, fr[1])] = b.sq.pop(rook_from)
        b.sq[to] = (m[2].upper() if self.white else m[2]) if len(m) == 3 else p
        b.ep = (fr[0], (fr[1] + to[1]) // 2) if kind == "P" and abs(to[1] - fr[1]) == 2 else None
        for s, right in (((4, 0), "KQ"), ((4, 7), "kq"), ((7, 0), "K"), ((0, 0), "Q"),
                         ((7, 7), "k"), ((0, 7), "q")):
            if fr == s or to == s:
                b.castling -= set(right)
        b.sq = {s: q for s, q in b.sq.items() if q is not None}
        b.white = not self.white
        return b

    def legal(self):
        """Maps the coordinate text of every legal move to the position after it."""
        result = {}
        for m in self.pseudo():
            b = self.make(m)
            if not b.attacked(b.king(self.white), b.white):
                text = name(*m[0]) + name(*m[1]) + (m[2] if len(m) == 3 else "")
                result[text] = b
        return result


class Engine:
    def __init__(self, binary):
        self.p = subprocess.Popen([binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in self.p.stdout:
            self.lines.put(raw.decode("latin-1").rstrip("\n"))
        self.lines.put(None)

    def send(self, text):
        self.p.stdin.write(text.encode("latin-1"))
        self.p.stdin.flush()

    def bestmove(self):
        while True:
            line = self.lines.get(timeout=WAIT)
            assert line is not None, "the engine ended"
            if line.startswith("bestmove"):
                return line.split()


def check_generator():
    # The generator of this test must itself be right: known perft counts.
    def perft(b, depth):
        if depth == 0:
            return 1
        return sum(perft(c, depth - 1) for c in b.legal().values())
    assert perft(Board(), 3) == 8902


def test_game(binary):
    check_generator()
    e = Engine(binary)
    e.send("uci\nucinewgame\nisready\n")
    board = Board()
    moves = []
    clock = [3000, 3000]  # milliseconds, as a front end would keep them
    for ply in range(PLIES):
        legal = board.legal()
        if not legal:
            break
        e.send("position startpos moves %s\ngo wtime %d btime %d winc 20 binc 20\n"
               % (" ".join(moves), clock[0], clock[1]))
        words = e.bestmove()
        move = words[1]
        assert move in legal, "ply %d: bestmove %s is not legal after %s" % (
            ply, move, " ".join(moves))
        after = legal[move]
        if len(words) == 4:
            assert words[2] == "ponder", words
            assert words[3] in after.legal(), "ply %d: ponder %s does not answer %s" % (
                ply, words[3], move)
        side = ply % 2
        clock[side] = max(100, clock[side] - 40 + 20)
        moves.append(move)
        board = after
    e.send("quit\n")
    assert e.p.wait(timeout=WAIT) == 0
    return len(moves)


def main():
    try:
        n = test_game(sys.argv[1])
        print("ok test_game (%d plies)" % n)
        print("1 passed, 0 failed")
        return 0
    except Exception as ex:
        print("FAIL test_game", ex)
        print("0 passed, 1 failed")
        return 1


if __name__ == "__main__":
    sys.exit(main())
