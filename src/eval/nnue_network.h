// The network evaluation's weights: the record they are held in, the file
// format they are read from and the one copy the engine evaluates with.
#pragma once
#include <cstddef>
#include <cstdint>

namespace eval {

// The architecture and quantisation that the file format fixes: 768 inputs
// (colour x type x square, seen from each side), 256 hidden neurons a side,
// squared clipped ReLU, one output.
constexpr int NET_INPUTS = 768;
constexpr int NET_HIDDEN = 256;
constexpr int NET_QA = 255;    // hidden-layer quantisation
constexpr int NET_QB = 64;     // output-weight quantisation
constexpr int NET_SCALE = 400; // centipawns per unit of the float output
constexpr uint32_t NET_VERSION = 1;
constexpr uint32_t NET_ACTIVATION_SCRELU = 1;
constexpr int NET_HEADER_BYTES = 80;
constexpr int NET_NAME_BYTES = 32;
constexpr uint32_t NET_PAYLOAD_BYTES =
    NET_INPUTS * NET_HIDDEN * 2 + NET_HIDDEN * 2 + 2 * NET_HIDDEN * 2 + 4; // 394756
constexpr uint32_t NET_FILE_BYTES = NET_HEADER_BYTES + NET_PAYLOAD_BYTES;

// The weights, aligned for whole-vector loads.  The file's bytes are copied
// into this record at load time, so nothing depends on where they came from.
struct Network {
    alignas(64) int16_t ft_w[NET_INPUTS][NET_HIDDEN]; // a feature's 256 weights together
    alignas(64) int16_t ft_b[NET_HIDDEN];
    alignas(64) int16_t out_w[2 * NET_HIDDEN]; // side to move's half first
    int32_t out_b;
    char name[NET_NAME_BYTES + 1]; // printable ASCII, zero-terminated
};

// The network the evaluation uses when it is selected (evaluate.h): written
// between searches only, read by every search thread.
extern Network network;
// Whether `network` holds a network that was read and checked.
extern bool network_loaded;

// 32-bit FNV-1a over n bytes: the file's checksum over its payload.
uint32_t fnv1a(const unsigned char* bytes, size_t n);

// Reads and checks a network from the n bytes of a whole file.  Returns true
// with out filled, or false with the reason (one line, no newline) in why and
// out untouched.
bool read_network(const unsigned char* bytes, size_t n, Network& out, char* why, size_t why_cap);
// The same for a file; also refuses a path that is missing, a directory or
// not a regular file, and any file longer than the format's size.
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
