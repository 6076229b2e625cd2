// The game's random numbers: the book's choice among near moves and the
// weakened search's choice among its lines draw from one generator, started
// afresh at every new game.  With a seed set, every game starts from it, so
// that the same moves sent give the same answers; without one (0) each game
// takes a seed from the system.  Used on the UCI thread, and on the search
// thread only where it applies a ucinewgame that waited for the search.
#pragma once
#include <cstdint>

namespace shell {

// 0: a fresh seed from the system at each new game.  Restarts the generator.
void set_random_seed(uint64_t seed);
// A new game: the generator starts again from the seed.
void restart_game_random();
uint64_t game_random();
// A number in [0, 1).
double game_random_unit();

} // namespace shell
