// The engine's computed tables beyond the board's own (board::init_tables, built
// first of all): the hash keys and every evaluation table from the built-in
// weights.  The engine builds them once its command line is read; the tools and
// the tests call the same routine.
#pragma once

namespace eval {

void init_keys_and_evaluation();

} // namespace eval
