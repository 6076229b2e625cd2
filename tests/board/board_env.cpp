// Builds the tables every board test reads, once before the first test.
#include <gtest/gtest.h>

#include "board/general/tables.h"
#include "board/keys.h"
#include "eval/params.h"
#include "support/engine.h"

namespace {

struct BoardEnvironment : ::testing::Environment {
    void SetUp() override { test_support::init_engine(); }
};

const auto* const board_environment = ::testing::AddGlobalTestEnvironment(new BoardEnvironment);

} // namespace
