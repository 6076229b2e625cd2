// The clock every time limit is measured on.
#pragma once

namespace core {

// Seconds in whole milliseconds: wall clock, or process CPU time when cpu != 0.
double now_seconds(int cpu);

} // namespace core
