// What the modern search keeps in the worker (search/worker.h): its
// histories (kept between searches until a fresh one), its per-ply stack, and
// what it reads of the search running.
#pragma once
#include "search/modern/histories.h"
#include "search/modern/stack.h"

namespace search::modern {

struct State {
    Histories history;
    SearchStack stack;
    int root_depth; // plies of the iteration running
};

} // namespace search::modern
