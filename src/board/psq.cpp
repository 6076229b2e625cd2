#include "board/psq.h"

namespace board {

PackedScore pst[2][8][64];

} // namespace board
