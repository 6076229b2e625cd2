/*
 * One process-wide generator serves every draw, and the first draw seeds it unless a seed or
 * restart came earlier.
 */
#include "shell/game_random.h"

#include <random>

namespace shell {

namespace {

uint64_t seed_option = 0;
std::mt19937_64 generator;
bool started = false;

void start() {
    generator.seed(seed_option ? seed_option : std::random_device{}());
    started = true;
}

} // namespace

void set_random_seed(uint64_t seed) {
    seed_option = seed;
    start();
}

void restart_game_random() {
    start();
}

uint64_t game_random() {
    if (!started) start();
    return generator();
}

double game_random_unit() {
    // Keeping 53 bits, a double's precision, and scaling by 2^-53 tops out at 1 - 2^-53.
    return double(game_random() >> 11) * (1.0 / 9007199254740992.0);
}

} // namespace shell
