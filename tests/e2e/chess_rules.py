"""The rules of chess, independent of the engine: FEN parsing, legal moves and
making a move, as the end-to-end tests check the engine's moves against them.
test_hostile_chess.py checks these rules against well-known perft counts, so that
a fault here cannot make those tests pass or fail for the wrong reason."""

KNIGHT_STEPS = [(1, 2), (2, 1), (2, -1), (1, -2), (-1, -2), (-2, -1), (-2, 1), (-1, 2)]
KING_STEPS = [(1, 0), (1, 1), (0, 1), (-1, 1), (-1, 0), (-1, -1), (0, -1), (1, -1)]
ROOK_DIRS = [(1, 0), (-1, 0), (0, 1), (0, -1)]
BISHOP_DIRS = [(1, 1), (1, -1), (-1, 1), (-1, -1)]
START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"


def square_name(s):
    return "abcdefgh"[s % 8] + str(s // 8 + 1)


def square_of(name):
    return "abcdefgh".index(name[0]) + 8 * (int(name[1]) - 1)


class Position:
    """board[s] holds a piece letter (upper case white) or '.'; square 0 is a1."""

    def __init__(self, fen=START_FEN):
        fields = fen.split()
        self.board = ["."] * 64
        rank, file = 7, 0
        for c in fields[0]:
            if c == "/":
                rank, file = rank - 1, 0
            elif c.isdigit():
                file += int(c)
            else:
                self.board[rank * 8 + file] = c
                file += 1
        self.white = len(fields) < 2 or fields[1] == "w"
        self.castling = fields[2] if len(fields) > 2 and fields[2] != "-" else ""
        self.ep = square_of(fields[3]) if len(fields) > 3 and fields[3] != "-" else None
        # An en-passant square counts only behind a pawn that has just double-stepped.
        if self.ep is not None:
            pawn, step = ("p", -8) if self.white else ("P", 8)
            behind = self.ep + step
            if not (0 <= behind < 64) or self.board[behind] != pawn or self.board[self.ep] != ".":
                self.ep = None

    def copy(self):
        p = Position.__new__(Position)
        p.board = list(self.board)
        p.white = self.white
        p.castling = self.castling
        p.ep = self.ep
        return p

    def own(self, piece, white):
        return piece != "." and piece.isupper() == white

    def attacked(self, s, by_white):
        """Is square s attacked by the pieces of by_white?"""
        f, r = s % 8, s // 8
        b = self.board

        def at(df, dr):
            nf, nr = f + df, r + dr
            return b[nr * 8 + nf] if 0 <= nf < 8 and 0 <= nr < 8 else None

        pawn, knight, king = ("P", "N", "K") if by_white else ("p", "n", "k")
        dr = -1 if by_white else 1
        if at(-1, dr) == pawn or at(1, dr) == pawn:
            return True
        if any(at(df, dr2) == knight for df, dr2 in KNIGHT_STEPS):
            return True
        if any(at(df, dr2) == king for df, dr2 in KING_STEPS):
            return True
        for dirs, sliders in ((ROOK_DIRS, "RQ"), (BISHOP_DIRS, "BQ")):
            if not by_white:
                sliders = sliders.lower()
            for df, dr2 in dirs:
                nf, nr = f + df, r + dr2
                while 0 <= nf < 8 and 0 <= nr < 8:
                    piece = b[nr * 8 + nf]
                    if piece != ".":
                        if piece in sliders:
                            return True
                        break
                    nf, nr = nf + df, nr + dr2
        return False

    def king_square(self, white):
        k = "K" if white else "k"
        return self.board.index(k) if k in self.board else None

    def in_check(self, white):
        k = self.king_square(white)
        return k is not None and self.attacked(k, not white)

    def pseudo_moves(self):
        b, w = self.board, self.white
        moves = []
        for s in range(64):
            piece = b[s]
            if not self.own(piece, w):
                continue
            f, r = s % 8, s // 8
            kind = piece.upper()
            if kind == "P":
                dr = 1 if w else -1
                last = 7 if w else 0
                start = 1 if w else 6
                targets = []
                one = s + 8 * dr
                if 0 <= one < 64 and b[one] == ".":
                    targets.append(one)
                    two = s + 16 * dr
                    if r == start and b[two] == ".":
                        targets.append(two)
                for df in (-1, 1):
                    if 0 <= f + df < 8 and 0 <= r + dr < 8:
                        t = s + 8 * dr + df
                        if (b[t] != "." and not self.own(b[t], w)) or t == self.ep:
                            targets.append(t)
                for t in targets:
                    if t // 8 == last:
                        moves.extend(square_name(s) + square_name(t) + q for q in "qrbn")
                    else:
                        moves.append(square_name(s) + square_name(t))
            elif kind in "NK":
                for df, dr in KNIGHT_STEPS if kind == "N" else KING_STEPS:
                    nf, nr = f + df, r + dr
                    if 0 <= nf < 8 and 0 <= nr < 8 and not self.own(b[nr * 8 + nf], w):
                        moves.append(square_name(s) + square_name(nr * 8 + nf))
            else:
                dirs = {"R": ROOK_DIRS, "B": BISHOP_DIRS, "Q": ROOK_DIRS + BISHOP_DIRS}[kind]
                for df, dr in dirs:
                    nf, nr = f + df, r + dr
                    while 0 <= nf < 8 and 0 <= nr < 8:
                        t = nr * 8 + nf
                        if self.own(b[t], w):
                            break
                        moves.append(square_name(s) + square_name(t))
                        if b[t] != ".":
                            break
                        nf, nr = nf + df, nr + dr
        moves.extend(self.castling_moves())
        return moves

    def castling_moves(self):
        b, w = self.board, self.white
        home = 4 if w else 60
        king, rook = ("K", "R") if w else ("k", "r")
        if b[home] != king or self.attacked(home, not w):
            return []
        moves = []
        short, long = ("K", "Q") if w else ("k", "q")
        if short in self.castling and b[home + 3] == rook and b[home + 1] == b[home + 2] == ".":
            if not self.attacked(home + 1, not w) and not self.attacked(home + 2, not w):
                moves.append(square_name(home) + square_name(home + 2))
        if long in self.castling and b[home - 4] == rook and b[home - 1] == b[home - 2] == b[home - 3] == ".":
            if not self.attacked(home - 1, not w) and not self.attacked(home - 2, not w):
                moves.append(square_name(home) + square_name(home - 2))
        return moves

    def play(self, move):
        """The position after a move in coordinate text (not checked for legality)."""
        p = self.copy()
        b = p.board
        fr, to = square_of(move[0:2]), square_of(move[2:4])
        piece = b[fr]
        kind = piece.upper()
        if kind == "P" and to == self.ep:
            b[to - 8 if self.white else to + 8] = "."
        if kind == "K" and abs(to - fr) == 2:
            rook_from, rook_to = (fr + 3, fr + 1) if to > fr else (fr - 4, fr - 1)
            b[rook_to], b[rook_from] = b[rook_from], "."
        b[to], b[fr] = piece, "."
        if len(move) > 4:
            b[to] = move[4].upper() if self.white else move[4].lower()
        p.ep = (fr + to) // 2 if kind == "P" and abs(to - fr) == 16 else None
        lost = {4: "KQ", 60: "kq", 0: "Q", 7: "K", 56: "q", 63: "k"}
        p.castling = "".join(c for c in p.castling if c not in lost.get(fr, "") + lost.get(to, ""))
        p.white = not self.white
        return p

    def legal_moves(self):
        return [m for m in self.pseudo_moves() if not self.play(m).in_check(self.white)]

    def is_legal(self, move):
        return move in self.legal_moves()


def perft(p, depth):
    moves = p.legal_moves()
    if depth == 1:
        return len(moves)
    return sum(perft(p.play(m), depth - 1) for m in moves)
