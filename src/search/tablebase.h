// Endgame tables: the Syzygy WDL and DTZ files, probed through libfathom.  The
// tables are opened between searches only (open_tables); the searches read the
// settings below and probe WDL from any thread, the root probes run on the
// main worker alone.  The calls into the library take turns (tablebase.cpp).
#pragma once
#include <cstdint>

#include "board/position.h"
#include "search/scores.h"

namespace search {

struct TableSettings {
    int largest = 0;     // most men a table found covers; 0: no probing
    int probe_depth = 1; // plies of remaining depth a node needs to probe WDL
    bool rule50 = true;  // a win the fifty-move rule turns into a draw is a draw
};

// Written between searches only (the front end applies options after the
// answer), read by every search thread.
extern TableSettings tables;

struct TablesOpened {
    int files;   // .rtbw and .rtbz files in the folders
    int largest; // most men a table covers (0: none found, probing off)
    int missing; // folders of the path that do not exist
};

// Opens the tables in the folders of path (separated by ':'); an empty path
// closes them.  Sets tables.largest.  Only while no search runs.
TablesOpened open_tables(const char* path);

// Men on the board.
inline int men(const board::Position& p) {
    return board::popcount(board::occupied(p));
}

// Is p a node of the search that probes WDL: the move to it captured or moved
// a pawn (the library reads only such positions), enough depth is left, and a
// table covers its men?  depth in half-plies.
inline bool table_node(const board::Position& p, int depth) {
    return p.halfmove == 0 && depth >= 2 * tables.probe_depth && men(p) <= tables.largest;
}

// Does p keep a castling right?  The tables hold no such position.
bool can_castle(const board::Position& p);

// The WDL outcome of p for its side to move as a score at ply (search/scores.h)
// and its bound: a win is at least its score, a loss at most, a draw exact.
// Only with a fifty-move clock of 0 and no castling right; false when p is not
// in the tables.
bool probe_wdl(const board::Position& p, int ply, int& score, Bound& bound);

// The root moves that keep the best outcome the tables give the root.
struct RootTableMoves {
    int score;  // the root's table score (0 for a draw)
    int count;  // moves kept
    int probes; // positions the probe looked at, for tbhits
    board::Move moves[256];
};

// Ranks the root's legal moves by DTZ (by WDL when the DTZ files are missing),
// respecting root's fifty-move clock and, with tables.rule50, the rule, and keeps
// those with the best outcome among the moves allowed (allowed_count 0: every
// move).  False when the root is not in the tables (or castling is possible).
// Not thread-safe: the main worker only.
bool probe_root(const board::Position& root, const board::Move* allowed, int allowed_count,
                RootTableMoves& out);

} // namespace search
