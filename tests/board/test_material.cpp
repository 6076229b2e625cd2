// The material rule: positions that no sequence of moves can mate in.
#include <gtest/gtest.h>

#include "board/general/tables.h"
#include "board/material.h"
#include "board/position.h"

namespace {

TEST(Material, NoMatingForceOnlyWhereNoMateExists) {
    board::init_tables();
    const struct {
        const char* fen;
        bool dead;
    } cases[] = {
        {"8/8/8/4k3/8/8/8/4K3 w - - 0 1", true},      // bare kings
        {"8/8/8/4k3/8/8/8/2N1K3 b - - 0 1", true},    // a lone knight
        {"8/8/8/4k3/8/8/8/2b1K3 w - - 0 1", true},    // a lone bishop
        {"8/8/3b4/4k3/8/8/8/2B1K3 w - - 0 1", true},  // bishops all on dark squares
        {"8/8/2b5/4k3/8/8/8/2B1K3 w - - 0 1", false}, // bishops of both colours
        {"8/8/8/4k3/8/8/8/1NN1K3 w - - 0 1", false},  // two knights can mate a helper
        {"8/8/8/4k3/8/8/8/2N1K2n w - - 0 1", false},  // knight against knight
        {"8/8/8/4k3/8/8/4P3/4K3 w - - 0 1", false},   // a pawn can become a queen
        {"8/8/8/4k3/8/8/8/R3K3 w - - 0 1", false},
    };
    for (const auto& c : cases) {
        board::Position p;
        ASSERT_EQ(board::read_fen(p, c.fen), nullptr) << c.fen;
        EXPECT_EQ(board::no_mating_force(p), c.dead) << c.fen;
    }
}

} // namespace
