// The 32-byte training records of `orlo-tools datagen`: a position, the
// search's score and the game's result, both from the side to move's view.
// Written by datagen, read back as labelled positions by the tools that learn
// from games (wdl-fit).  All fields little-endian:
//
//   0  u64       occupancy, bit s for every occupied square (0 = a1, 63 = h8)
//   8  16 bytes  a nibble per occupied square in square order, low nibble
//                first: colour * 8 + piece type; the unused nibbles 0
//   24 i16       the search's score, centipawns, side to move
//   26 u8        the game's result, side to move: 0 loss, 1 draw, 2 win
//   27 u8        side to move: 0 white, 1 black
//   28 u16       the game's ply at the position
//   30 u8        flags: bit 0 set when the game started from a Chess960 setup
//   31 u8        reserved, 0
//
// A file is a plain sequence of records, each game's records together and in
// the order of its plies.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "board/position.h"
#include "tune/data.h"

namespace tune {

constexpr size_t RECORD_BYTES = 32;
// datagen writes no score beyond this (mates and table wins are left out).
constexpr int RECORD_SCORE_LIMIT = 29000;

// One record's fields.  The position has no castling rights, no en-passant
// square and a fifty-move count of 0: the record keeps none of them.
struct Record {
    board::Position pos;
    int score;  // centipawns, side to move
    int result; // side to move: 0 loss, 1 draw, 2 win
    int ply;
    bool chess960;
};

void encode_record(const board::Position& p, int score, int result, int ply, bool chess960,
                   uint8_t* out);

// Decodes RECORD_BYTES bytes into out; null, or why they are not a record
// datagen could have written (out is then not a position).
const char* decode_record(const uint8_t* in, Record& out);

// Whether record b cannot be the one after record a in the same game: its ply
// is not past a's, it has more men than a, or it has another start setup.
// Games of one file are told apart this way (two games can still look like
// one when the second starts past the first's last ply with no more men).
bool starts_game(const Record& a, const Record& b);

// What reading a record file gave.
struct RecordSummary {
    long records;      // whole records read
    long torn_bytes;   // bytes after the last whole record, skipped
    const char* fault; // null, or why the file was refused (nothing is kept then)
};

// Appends the position and White's result of every record of in to out, and
// to game_starts (when given) a 1 for each record that starts a game (the
// first, and every one starts_game says so of) and a 0 for the others.  A
// file whose length is not a multiple of RECORD_BYTES ends in a record cut
// short by an interrupted run: it is skipped and reported on err.  The first
// record that does not decode refuses the file: it is reported on err as
// "NAME: record N (byte B): reason", out and game_starts are left as they were
// and the summary names the fault.  Reads in whole records and never past the
// end of the stream.
RecordSummary read_records(FILE* in, const char* name, std::vector<Sample>& out,
                           std::vector<uint8_t>* game_starts, FILE* err);

} // namespace tune
