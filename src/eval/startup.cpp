/*
 * Runs four initialisers in sequence; the default weights must be set before the evaluation tables
 * are built from them.
 */
#include "eval/startup.h"

#include "board/keys.h"
#include "eval/endgame.h"
#include "eval/params.h"

namespace eval {

void init_keys_and_evaluation() {
    board::init_keys();
    eval::init_kpk();
    eval::set_default_params();
    eval::build_eval_tables();
}

} // namespace eval
