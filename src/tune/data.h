// Positions labelled with the result of the game they come from: the tuner's
// training data, one position a line.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "board/position.h"

namespace tune {

// A position and its game's result from White's view: 1 won, 0.5 drawn, 0 lost.
struct Sample {
    board::Position pos;
    float result;
};

// Reads one data line into out.  The position is a FEN (four to six fields) or
// an EPD record (four fields and operations); the result follows as "[1.0]",
// "[0.5]" or "[0.0]", or stands in the EPD operation c9 "1-0" / "0-1" /
// "1/2-1/2".  Returns null when the line holds a sample, otherwise why not.
// Blank lines and lines starting with '#' are not samples either: they give
// the reason "" (nothing to report).
const char* read_sample(const char* line, Sample& out);

// Why a position set up from a FEN cannot come from a game: a side without
// exactly one king, a pawn on the first or last rank, or the side not to move
// in check.  Null when none of these.
const char* position_fault(const board::Position& p);

// What reading a data file gave.
struct DataSummary {
    long lines;     // lines read
    long samples;   // lines that held a sample
    long malformed; // lines reported and skipped
};

// Appends every sample of in to out and, when texts is given, each sample's
// line as it was read (without its line end) to texts.  Each malformed line is
// reported on err as "NAME:LINE: reason" and skipped; reading always goes on
// to the end.
DataSummary read_samples(FILE* in, const char* name, std::vector<Sample>& out, FILE* err,
                         std::vector<std::string>* texts = nullptr);

} // namespace tune
