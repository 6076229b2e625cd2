// The training records of `orlo-tools datagen` (README, "datagen"): the
// reader that checks them and the features a record gives the network.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace train {

constexpr size_t RECORD_BYTES = 32;
constexpr int MAX_PIECES = 32;
// The network's inputs a side: colour x type x square, "ours" first.
constexpr int INPUTS = 768;

// One record, checked and unpacked; as small as the file's.
struct Record {
    uint64_t occ;        // bit s set for every occupied square
    uint8_t nibbles[16]; // a code (colour * 8 + type) per occupied square, in square order
    int16_t score;       // the search's score, side to move's view
    uint8_t result;      // 0 loss, 1 draw, 2 win, side to move's view
    uint8_t stm;         // 0 white, 1 black
    uint16_t ply;
    uint8_t flags;
    uint8_t pieces; // occupied squares
};
static_assert(sizeof(Record) == RECORD_BYTES);

// What parse_records made of a buffer.
struct ParseReport {
    size_t records = 0;    // whole records decoded (all of them when ok)
    size_t torn_bytes = 0; // bytes after the last whole record: n % 32
    bool ok = true;
    size_t bad_record = 0; // when !ok, the index of the first record refused
    char why[128] = "";    // and the reason, one line
};

// Checks and unpacks the whole records of bytes[0, n) into out, which has room
// for n / 32 records, reading nothing outside the buffer.  The bytes after the
// last whole record (a record torn by an interrupted write) are only counted.
// Stops at the first record that datagen never writes: more than 32 pieces, a
// piece code that is no colour and type (or a code where no piece is), other
// than one king a side, a result above 2 or a side to move above 1; the
// records before it are in out.
ParseReport parse_records(const unsigned char* bytes, size_t n, Record* out);

// The feature indices of both perspectives of a checked record, one per
// piece, in square order: white[i] as White sees piece i, black[i] as Black
// does (colours swapped, board mirrored top to bottom); Mirrored, the
// network's mirroring too: a side whose own king is on files a-d sees every
// square mirrored left to right (square ^ 7; eval::net_mirror).  Returns the
// number of pieces.  Each index is below INPUTS.
template <bool Mirrored>
inline int record_features(const Record& r, uint16_t* white, uint16_t* black) {
    int n = 0;
    int kings[2] = {0, 0};
    for (uint64_t b = r.occ; b; b &= b - 1, ++n) {
        const int s = __builtin_ctzll(b);
        const int code = (r.nibbles[n >> 1] >> ((n & 1) * 4)) & 15;
        const int colour = code >> 3, type = (code & 7) - 1;
        white[n] = uint16_t(colour * 384 + type * 64 + s);
        black[n] = uint16_t((colour ^ 1) * 384 + type * 64 + (s ^ 56));
        if constexpr (Mirrored)
            if (type == 5) kings[colour] = s;
    }
    if constexpr (Mirrored) {
        // The squares are the indices' low six bits, the file their low three.
        const uint16_t flip[2] = {uint16_t((kings[0] & 7) < 4 ? 7 : 0),
                                  uint16_t((kings[1] & 7) < 4 ? 7 : 0)};
        for (int i = 0; i < n; ++i) {
            white[i] ^= flip[0];
            black[i] ^= flip[1];
        }
    }
    return n;
}
inline int record_features(const Record& r, uint16_t* white, uint16_t* black) {
    return record_features<false>(r, white, black);
}

// Reads the records of the files, in order, into out (at most max_records of
// them when that is not 0).  A file whose size is not a whole number of
// records has its torn last record skipped, with a warning on warnings.
// Returns false with the reason (naming the file and the record) in error
// when a file cannot be read or holds a record parse_records refuses, or
// when there is no record at all.
bool read_record_files(const std::vector<std::string>& paths, size_t max_records,
                       std::vector<Record>& out, std::string& error, FILE* warnings);

} // namespace train
