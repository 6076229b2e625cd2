// The network evaluation's weights: the record they are held in, the file
// format they are read from and the one copy the engine evaluates with.
#pragma once
#include <cstddef>
#include <cstdint>

namespace eval {

// What every network shares: 768 inputs (colour x type x square, seen from
// each side), squared clipped ReLU, and the quantisation.  What a file
// chooses: the hidden neurons a side (256 or 512), the output buckets (1, or
// 8 chosen by the material on the board) and whether each side's inputs are
// mirrored left to right while its own king is on files a-d; a version-1
// file has 256, 1 and no mirroring.
constexpr int NET_INPUTS = 768;
constexpr int NET_QA = 255;    // hidden-layer quantisation
// The output weights' step: 1/256 in the files the trainers write, 1/64 in
// those written before (read as they were).  The step is the file's, kept in
// the record, and it costs the output's integers nothing: the sum is exact
// for any 16-bit weight.
constexpr int NET_QB = 256;
constexpr int NET_QB_COARSE = 64;
constexpr int NET_SCALE = 400; // centipawns per unit of the float output
constexpr uint32_t NET_ACTIVATION_SCRELU = 1;
constexpr int NET_HEADER_BYTES = 80;
constexpr int NET_NAME_BYTES = 32;

// The widths and bucket counts the engine evaluates; the records below are
// sized for the largest.
constexpr int NET_NARROW = 256;
constexpr int NET_WIDE = 512;
constexpr int NET_MAX_HIDDEN = NET_WIDE;
constexpr int NET_MAX_BUCKETS = 8;

// Version 1 fixes 256 neurons and one output; version 2 records both in its
// header; version 3 is version 2 with the input flags beside the bucket
// count.  Plain networks are written as version 1 or 2, which every reader
// since those versions takes; only a mirrored one needs version 3.
constexpr uint32_t NET_VERSION_SINGLE = 1;
constexpr uint32_t NET_VERSION_ARCH = 2;
constexpr uint32_t NET_VERSION_FLAGS = 3;
// Version 3's input flags (the u16 at offset 78): the one this engine knows.
constexpr uint32_t NET_FLAG_MIRRORED = 1;

constexpr uint32_t net_payload_bytes(int hidden, int buckets) {
    return uint32_t(NET_INPUTS * hidden * 2 + hidden * 2 + buckets * (2 * hidden * 2 + 4));
}
constexpr uint32_t net_file_bytes(int hidden, int buckets) {
    return NET_HEADER_BYTES + net_payload_bytes(hidden, buckets);
}
// The longest file a reader has to take in.
constexpr uint32_t NET_MAX_FILE_BYTES = net_file_bytes(NET_MAX_HIDDEN, NET_MAX_BUCKETS);
static_assert(net_file_bytes(NET_NARROW, 1) == 394836, "the version-1 file's size");

// The weights, aligned for whole-vector loads, packed for the network's own
// width: feature f's weights are ft_w[f * hidden, (f + 1) * hidden), so a
// 256-wide network lies in memory as it always has.  The file's bytes are
// copied into this record at load time, so nothing depends on where they
// came from.
struct Network {
    alignas(64) int16_t ft_w[NET_INPUTS * NET_MAX_HIDDEN];
    alignas(64) int16_t ft_b[NET_MAX_HIDDEN];
    // Bucket b's 2 * hidden weights from out_w[b * 2 * hidden], the side to
    // move's half first.
    alignas(64) int16_t out_w[NET_MAX_BUCKETS * 2 * NET_MAX_HIDDEN];
    int32_t out_b[NET_MAX_BUCKETS];
    // 32768 times the sum of each bucket's 2 * hidden weights (wrapping): the
    // output layer squares each activation in 16 bits offset by -32768, and
    // this gives the offset back.  Set by finish_network.
    uint32_t out_offset[NET_MAX_BUCKETS];
    // Some output weight is beyond +-128, where v * w would not fit 16 bits:
    // the output layer then squares each activation first (nnue_output.cpp).
    // Set by finish_network.
    bool square_first;
    int qb = NET_QB;               // NET_QB or NET_QB_COARSE
    int hidden;                    // NET_NARROW or NET_WIDE
    int buckets;                   // 1 or NET_MAX_BUCKETS
    bool mirrored = false;         // each side's inputs mirrored while its king is on files a-d
    char name[NET_NAME_BYTES + 1]; // printable ASCII, zero-terminated
};

inline const int16_t* feature_weights(const Network& n, int feature) {
    return n.ft_w + size_t(feature) * size_t(n.hidden);
}
inline const int16_t* output_weights(const Network& n, int bucket) {
    return n.out_w + size_t(bucket) * 2 * size_t(n.hidden);
}

// The output bucket of a position with this many pieces on the board (kings
// included): one bucket for every four pieces, 2..5 pieces in bucket 0 and
// 30..32 in bucket 7, for the network's own evaluation and for the trainers
// alike; always 0 with one bucket.  A board of more than 32 pieces (a FEN
// can say so) shares the last bucket.
inline int output_bucket(int pieces, int buckets) {
    if (buckets == 1) return 0;
    const int b = (pieces - 2) / 4;
    return b < 0 ? 0 : b >= buckets ? buckets - 1 : b;
}

// The network the evaluation uses when it is selected (evaluate.h): written
// between searches only, read by every search thread.
extern Network network;
// Whether `network` holds a network that was read and checked.
extern bool network_loaded;

// 32-bit FNV-1a over n bytes: the file's checksum over its payload.
uint32_t fnv1a(const unsigned char* bytes, size_t n);

// Fills what the output layer derives from the weights (out_offset and
// square_first): after the weights of a record are written, before it
// evaluates.  The reader and the trainer's rounding call it.
void finish_network(Network& n);

// Reads and checks a network from the n bytes of a whole file.  Returns true
// with out filled, or false with the reason (one line, no newline) in why and
// out untouched.
bool read_network(const unsigned char* bytes, size_t n, Network& out, char* why, size_t why_cap);
// The same for a file; also refuses a path that is missing, a directory or
// not a regular file, and any file longer than the longest network.
bool read_network_file(const char* path, Network& out, char* why, size_t why_cap);
// The network compiled into the binary (nets/orlo-default.nnue at build time).
bool read_builtin_network(Network& out, char* why, size_t why_cap);

// The built-in network for "builtin" or "<built-in>" (any letter case),
// otherwise the file at that path.
bool is_builtin_network_name(const char* source);
bool read_network_named(const char* source, Network& out, char* why, size_t why_cap);

// Makes n the network in force: copied into `network`, and every cached score
// and accumulator of the old one becomes stale (evaluate.h's epoch).
void install_network(const Network& n);

} // namespace eval
