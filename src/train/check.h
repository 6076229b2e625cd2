// The check of a written network file: the engine reads it back, and its
// evaluation of some records' positions is compared with the float model.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "train/model.h"
#include "train/records.h"

namespace train {

// A FEN of a record's position: board and side to move; the record has no
// castling rights, en passant square or clocks ("- - 0 1").
std::string record_fen(const Record& r);

// Reads path with the engine's reader, makes it the network in force and
// evaluates the records idx[0, n) with the engine's evaluation (as
// `orlo-tools eval -net path` does).  Prints on out how far that is from the
// float model w of architecture arch (the quantisation error; the file must be
// of that architecture, its mirroring included) and from the float model with
// the file's weights (at most the two truncating divisions: under 1.5 cp, or
// the file does not hold the model).  The float models take the trainer's
// features and the engine its own, so the two readings of a mirrored
// network's inputs meet here too.  True when the file reads back and holds
// the model.
bool check_network_file(const std::string& path, const float* w, const Architecture& arch,
                        const Record* records, const uint32_t* idx, size_t n, FILE* out);

} // namespace train
