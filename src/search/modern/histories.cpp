// The modern search's memory emptied for a new game.
#include "search/modern/histories.h"

#include <cstring>

namespace search::modern {

void clear_histories(Histories& h) {
    memset(&h, 0, sizeof h);
}

} // namespace search::modern
