#include "search/tablebase.h"

#include <tbprobe.h>

#include <cstring>
#include <mutex>
#include <string>
#include <sys/stat.h>

#include <dirent.h>

#include "board/attacks.h"
#include "board/move.h"
#include "gen/movelist.h"
#include "search/draws.h"

namespace search {

TableSettings tables;

namespace {

// The library opens a table's file and fills in its index the first time a
// probe reaches it, and the system's build of it does so without any lock:
// two search threads reaching a new table at once read a half-built index
// and crash.  Every call into the library holds this lock.  A probe is a few
// microseconds against a search's many nodes between probes, so the threads
// seldom wait.
std::mutex library_lock;

// The library's own scale: a win it scores at its mate value less its mate
// plies, a win the fifty-move rule spoils just above a draw.
constexpr int32_t LIBRARY_WIN = TB_VALUE_MATE - TB_MAX_MATE_PLY - 1;

// Table files in one folder (not its subfolders, where the library does not
// look either); -1 when it cannot be read.
int count_table_files(const std::string& folder) {
    DIR* d = opendir(folder.c_str());
    if (!d) return -1;
    int n = 0;
    while (dirent* e = readdir(d)) {
        size_t len = strlen(e->d_name);
        if (len > 5 && (strcmp(e->d_name + len - 5, ".rtbw") == 0 ||
                        strcmp(e->d_name + len - 5, ".rtbz") == 0))
            n++;
    }
    closedir(d);
    return n;
}

struct Boards {
    uint64_t white, black, kings, queens, rooks, bishops, knights, pawns;
    unsigned ep;
    bool white_to_move;
};

Boards boards_of(const board::Position& p) {
    using namespace board;
    Boards b;
    b.white = p.pieces[WHITE][0];
    b.black = p.pieces[BLACK][0];
    b.kings = p.pieces[WHITE][KING] | p.pieces[BLACK][KING];
    b.queens = p.pieces[WHITE][QUEEN] | p.pieces[BLACK][QUEEN];
    b.rooks = p.pieces[WHITE][ROOK] | p.pieces[BLACK][ROOK];
    b.bishops = p.pieces[WHITE][BISHOP] | p.pieces[BLACK][BISHOP];
    b.knights = p.pieces[WHITE][KNIGHT] | p.pieces[BLACK][KNIGHT];
    b.pawns = p.pieces[WHITE][PAWN] | p.pieces[BLACK][PAWN];
    b.ep = p.ep ? unsigned(bitscan(p.ep)) : 0;
    b.white_to_move = side_to_move(p) == WHITE;
    return b;
}

// Outcome classes of a root move as the library scores it, best last: a loss,
// a loss the fifty-move rule saves, a draw, a win the rule spoils, a win.
int outcome_of(int32_t library_score) {
    if (library_score >= LIBRARY_WIN) return 4;
    if (library_score > 0) return 3;
    if (library_score == 0) return 2;
    if (library_score > -LIBRARY_WIN) return 1;
    return 0;
}

// The score a root outcome shows: the rule's draws as draws.
int outcome_score(int outcome) {
    switch (outcome) {
    case 4:
        return TABLE_WIN;
    case 0:
        return -TABLE_WIN;
    case 3:
        return tables.rule50 ? 0 : TABLE_WIN;
    case 1:
        return tables.rule50 ? 0 : -TABLE_WIN;
    default:
        return 0;
    }
}

// The engine's code of the library's move among the root's legal moves; 0
// when none matches.
board::Move engine_move(TbMove tm, const board::Move* legal, int n) {
    static const int promotion_type[5] = {0, board::MT_PROMO_Q, board::MT_PROMO_R,
                                          board::MT_PROMO_B, board::MT_PROMO_N};
    const int from = TB_MOVE_FROM(tm), to = TB_MOVE_TO(tm), promotes = TB_MOVE_PROMOTES(tm);
    for (int i = 0; i < n; i++) {
        board::Move m = legal[i];
        if (board::move_from(m) != from || board::move_to(m) != to) continue;
        int type = board::move_type(m);
        bool promotion = type == board::MT_PROMO_Q || type >= board::MT_PROMO_N;
        if (promotes == 0 ? !promotion : type == promotion_type[promotes & 7]) return m;
    }
    return 0;
}

// Has a position since the last capture or pawn move occurred before?  The
// library then ranks by distance alone, so that a won ending is not walked
// round in circles into a repetition.
bool repeated_since_zeroing(const board::Position& root) {
    for (const board::Position* r = &root; r; r = r->prev) {
        if (is_repetition(*r)) return true;
        if (r->halfmove == 0 || (r->last == 0 && r->prev)) break;
    }
    return false;
}

// A won root keeps only the winning moves with the shortest DTZ.  The ranking
// above gives every win that the clock leaves room for the same rank, so a
// search free to choose among them can spend the fifty moves without progress
// and meet the rule on the last ply, where a DTZ one ply short of the truth
// costs the win; the shortest DTZ always leaves the room the tables promise.
// out keeps its moves when the distances cannot be had.
void keep_fastest_wins(const board::Position& root, const Boards& b, const board::Move* legal,
                       int n, RootTableMoves& out) {
    static unsigned results[TB_MAX_MOVES]; // the main worker only, like the ranking
    std::lock_guard<std::mutex> hold(library_lock);
    unsigned r = tb_probe_root(b.white, b.black, b.kings, b.queens, b.rooks, b.bishops, b.knights,
                               b.pawns, unsigned(root.halfmove), 0, b.ep, b.white_to_move, results);
    if (r == TB_RESULT_FAILED) return;
    int best = -1, count = 0;
    board::Move fastest[256];
    for (int i = 0; i < TB_MAX_MOVES && results[i] != TB_RESULT_FAILED; i++) {
        out.probes++;
        unsigned wdl = TB_GET_WDL(results[i]);
        if (wdl != TB_WIN && (tables.rule50 || wdl != TB_CURSED_WIN)) continue;
        TbMove tm = TbMove(TB_GET_FROM(results[i]) << 6 | TB_GET_TO(results[i]) |
                           TB_GET_PROMOTES(results[i]) << 12);
        board::Move m = engine_move(tm, legal, n);
        bool kept = false;
        for (int k = 0; k < out.count; k++) kept |= out.moves[k] == m;
        if (!m || !kept) continue;
        int dtz = int(TB_GET_DTZ(results[i]));
        if (best < 0 || dtz < best) {
            best = dtz;
            count = 0;
        }
        if (dtz == best) fastest[count++] = m;
    }
    if (count == 0) return;
    out.count = count;
    for (int i = 0; i < count; i++) out.moves[i] = fastest[i];
}

} // namespace

TablesOpened open_tables(const char* path) {
    TablesOpened out = {0, 0, 0};
    // The library's tables stay open until the next path that holds some: it
    // cannot be opened again once closed, and an empty path leaves it as it
    // was.  Probing off is largest 0, which no search probes past.
    tables.largest = 0;
    if (!path || !*path) return out;
    std::string all(path);
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find(':', start);
        if (end == std::string::npos) end = all.size();
        std::string folder = all.substr(start, end - start);
        if (!folder.empty()) {
            int n = count_table_files(folder);
            if (n < 0)
                out.missing++;
            else
                out.files += n;
        }
        start = end + 1;
    }
    if (out.files == 0) return out;
    // The tables open in the library stay valid: the same path is not read again.
    static std::string library_path;
    if (all != library_path) {
        library_path.clear();
        std::lock_guard<std::mutex> hold(library_lock);
        if (!tb_init(path)) return out;
        library_path = all;
    }
    out.largest = int(TB_LARGEST);
    tables.largest = out.largest;
    return out;
}

bool can_castle(const board::Position& p) {
    using board::bit;
    const board::Bitboard pairs[4] = {bit(4) | bit(7), bit(4) | bit(0), bit(60) | bit(63),
                                      bit(60) | bit(56)};
    for (board::Bitboard pair : pairs)
        if ((p.moved & pair) == 0) return true;
    return false;
}

bool probe_wdl(const board::Position& p, int ply, int& score, Bound& bound) {
    if (p.halfmove != 0 || can_castle(p)) return false;
    Boards b = boards_of(p);
    unsigned r;
    {
        std::lock_guard<std::mutex> hold(library_lock);
        r = tb_probe_wdl(b.white, b.black, b.kings, b.queens, b.rooks, b.bishops, b.knights,
                         b.pawns, 0, 0, b.ep, b.white_to_move);
    }
    if (r == TB_RESULT_FAILED) return false;
    int outcome = r == TB_WIN            ? 4
                  : r == TB_CURSED_WIN   ? 3
                  : r == TB_DRAW         ? 2
                  : r == TB_BLESSED_LOSS ? 1
                                         : 0;
    int s = outcome_score(outcome);
    if (s > 0) {
        score = s - ply;
        bound = BOUND_LOWER;
    } else if (s < 0) {
        score = s + ply;
        bound = BOUND_UPPER;
    } else {
        score = 0;
        bound = BOUND_EXACT;
    }
    return true;
}

bool probe_root(const board::Position& root, const board::Move* allowed, int allowed_count,
                RootTableMoves& out) {
    out.count = 0;
    out.score = 0;
    out.probes = 0;
    if (tables.largest == 0 || men(root) > tables.largest || can_castle(root)) return false;

    // The root's legal moves, to name the library's moves in the engine's codes.
    board::Move list[gen::MAX_LIST_ANY_BOARD];
    board::Move legal[256];
    int n = 0;
    const int listed = gen::gen_all(root, list);
    board::Position child;
    for (int i = 0; i < listed && n < 256; i++) {
        board::make_move(root, child, list[i]);
        if (!board::in_check(child, board::side_to_move(root))) legal[n++] = list[i];
    }
    if (n == 0) return false;

    static TbRootMoves ranked; // large: one for the process, used by the main worker only
    Boards b = boards_of(root);
    const unsigned clock = unsigned(root.halfmove);
    const bool repeated = repeated_since_zeroing(root);
    int ok;
    {
        std::lock_guard<std::mutex> hold(library_lock);
        ok = tb_probe_root_dtz(b.white, b.black, b.kings, b.queens, b.rooks, b.bishops, b.knights,
                               b.pawns, clock, 0, b.ep, b.white_to_move, repeated, tables.rule50,
                               &ranked);
        if (!ok)
            ok = tb_probe_root_wdl(b.white, b.black, b.kings, b.queens, b.rooks, b.bishops,
                                   b.knights, b.pawns, clock, 0, b.ep, b.white_to_move,
                                   tables.rule50, &ranked);
    }
    if (!ok || ranked.size == 0) return false;
    out.probes = int(ranked.size);

    // The best outcome among the moves the search may play, then those moves.
    auto permitted = [&](board::Move m) {
        if (allowed_count == 0) return true;
        for (int i = 0; i < allowed_count; i++)
            if (allowed[i] == m) return true;
        return false;
    };
    int best = -1;
    board::Move codes[TB_MAX_MOVES];
    for (unsigned i = 0; i < ranked.size && i < TB_MAX_MOVES; i++) {
        codes[i] = engine_move(ranked.moves[i].move, legal, n);
        if (codes[i] && permitted(codes[i])) {
            int o = outcome_of(ranked.moves[i].tbScore);
            if (o > best) best = o;
        }
    }
    if (best < 0) return false;
    for (unsigned i = 0; i < ranked.size && i < TB_MAX_MOVES; i++)
        if (codes[i] && permitted(codes[i]) && outcome_of(ranked.moves[i].tbScore) == best &&
            out.count < 256)
            out.moves[out.count++] = codes[i];
    out.score = outcome_score(best);
    if (outcome_score(best) > 0) keep_fastest_wins(root, b, legal, n, out);
    return true;
}

} // namespace search
