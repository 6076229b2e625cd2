// Builds the tables every board test reads, once before the first test.
#include <gtest/gtest.h>

#include "board/general/tables.h"
#include "board/keys.h"
#include "eval/params.h"

namespace {

struct BoardEnvironment : ::testing::Environment {
    void SetUp() override {
        board::init_tables();
        board::init_keys();
        eval::set_default_params();
        eval::build_eval_tables();
    }
};

const auto* const board_environment = ::testing::AddGlobalTestEnvironment(new BoardEnvironment);

} // namespace
