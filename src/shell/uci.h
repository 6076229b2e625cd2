// The UCI command interpreter.
#pragma once
#include <cstdint>

#include "board/position.h"
#include "search/worker.h"
#include "shell/options.h"
#include "shell/timecontrol.h"

namespace shell {

constexpr int GAME_SIZE = search::MAX_GAME;
extern board::Position game[GAME_SIZE];
extern int game_ply;

extern int game_set_up; // a game exists (set by position, isready and go)
extern int searching;   // 1 from go until the search has answered (under command_lock)
// Node cap for harnesses (0 = none): every search stops at this many nodes.
// The engine itself never sets it.
extern uint64_t node_cap;
extern const char* const version_text; // "1.3.2 KZ"

// Reads at most one complete line from the input and executes it.
void uci_poll();
// Executes one command line (what uci_poll does with a line it has read).
void uci_execute(char* line);
// Reads the limits of a `go` line (words[0] is "go"); returns 1 when it asks
// for a ponder search.  Unknown words are skipped; a missing value reads as 0
// (a clock given without a value is a clock with no time left).
int parse_go(char** words, int n, GoLimits& g);
// 32-bit dispatch hash of a word.
uint32_t command_hash(const char* word);
// Applies the options (and the ucinewgame) that arrived under a running
// search, in the table's order; the search thread calls it under
// command_lock once it has answered.
void apply_deferred_options();
// Prints a reply to the front end at once.
void reply(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Whether the castling moves of the current game, a standard one, are written
// as the king taking its rook (UCI_Chess960 on); a game from any start setup
// codes them so already.
bool castles_as_rook_capture();

} // namespace shell
