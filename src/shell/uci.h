// The UCI command interpreter.
#pragma once
#include "board/position.h"

namespace shell {

constexpr int GAME_SIZE = 1024;
extern board::Position game[GAME_SIZE];
extern int game_ply;

extern int hash_size;     // megabytes, default 32
extern int ponder_option; // the Ponder setting
extern int pondering;     // 1 while the current search is a ponder search
extern int game_set_up;

// Reads at most one complete line from the input and executes it.
void uci_poll();
// Executes one command line (what uci_poll does with a line it has read).
void uci_execute(char* line);
// 32-bit dispatch hash of a word.
uint32_t command_hash(const char* word);

} // namespace shell
