#include "search/signals.h"

namespace search {

Signals signals = {{0}, {0}, {0}};

} // namespace search
