// What the classic search keeps in the worker (search/worker.h): its killers,
// emptied at every search, and the quiet-move history the staged generator
// sorts by, kept between searches until a fresh one.
#pragma once
#include "gen/history.h"
#include "search/classic/ordering.h"

namespace search::classic {

struct State {
    Killers killers;
    gen::QuietHistory history;
};

} // namespace search::classic
