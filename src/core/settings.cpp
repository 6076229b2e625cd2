#include "core/settings.h"

namespace core {

Settings settings = {"", 0, 0, 0, 0, 10, 14};

} // namespace core
