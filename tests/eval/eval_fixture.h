// Shared set-up of the evaluation tests: tables built once, positions read from
// FEN with their incremental sums filled, and weights that can be isolated.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "board/general/tables.h"
#include "board/keys.h"
#include "board/position.h"
#include "eval/endgame.h"
#include "eval/evaluate.h"
#include "eval/params.h"
#include "eval/pawns.h"
#include "support/engine.h"

namespace evaltest {

inline void init_once() {
    test_support::init_engine();
}

// The caches the tests evaluate with, as one search thread's.
inline eval::EvalCaches& caches() {
    static eval::EvalCaches* c = new eval::EvalCaches();
    return *c;
}

inline board::Position from_fen(const char* fen) {
    board::Position p{};
    board::read_fen(p, fen);
    p.psq = eval::compute_psq(p);
    p.phase = eval::compute_phase(p);
    return p;
}

// A test that changes the weights must empty the caches itself (as the engine
// does when it loads a personality) or it reads scores of the old weights.
inline void clear_eval_cache() {
    eval::clear_caches(caches());
}

struct Weight {
    int index, mg, eg;
};

// Every weight 0 except the given ones; tables rebuilt, both caches emptied.
inline void only_weights(std::initializer_list<Weight> ws) {
    for (int i = 0; i < eval::NUM_PARAMS; ++i) eval::params[i] = 0;
    for (const Weight& w : ws) eval::params[w.index] = eval::pack(w.mg, w.eg);
    eval::build_eval_tables();
    clear_eval_cache();
}

inline void restore_defaults() {
    eval::set_default_params();
    eval::build_eval_tables();
    clear_eval_cache();
}

inline int eval_fen(const char* fen) {
    board::Position p = from_fen(fen);
    return eval::evaluate(p, evaltest::caches());
}

// Fixture that starts from the built-in weights and puts them back afterwards.
class EvalTest : public ::testing::Test {
  protected:
    void SetUp() override {
        init_once();
        restore_defaults();
    }
    void TearDown() override { restore_defaults(); }
};

} // namespace evaltest
