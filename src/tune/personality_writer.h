// Writing the weights in force as a personality file the engine loads.
#pragma once
#include <cstdio>

namespace tune {

// Writes header (any number of lines; each becomes a '#' comment line) and then
// every weight of eval::params as "name mg eg", in the loader's order.  Every
// weight is written: the loader sets a weight the file leaves out to 0.
void write_personality(FILE* out, const char* header);

// The same into the file at path, through a temporary file and a rename so
// that an interrupted write leaves the previous file whole.  False when the
// file cannot be written.
bool save_personality(const char* path, const char* header);

} // namespace tune
