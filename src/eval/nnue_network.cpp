// Reading and checking network files, and the network in force.
#include "eval/nnue_network.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <strings.h>
#include <sys/stat.h>

#include "eval/evaluate.h"

namespace eval {

// The bytes of nets/orlo-default.nnue, generated at build time.
extern const unsigned char builtin_network[];
extern const unsigned long builtin_network_size;

// Static storage starts zeroed, so hidden and buckets are 0 until install_network copies a network
// in; network_loaded tells the two states apart.
Network network;
bool network_loaded = false;

namespace {

constexpr char NET_MAGIC[8] = {'O', 'R', 'L', 'O', 'N', 'N', 'U', 'E'};

// Built byte by byte, lowest byte first, so neither the host's byte order nor the alignment of b
// matters: 01 02 00 00 gives 513. The casts come before the shifts because a plain int would
// overflow when b[3] is 128 or more.
uint32_t u32_at(const unsigned char* b) {
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}
int32_t i32_at(const unsigned char* b) {
    return int32_t(u32_at(b));
}
int16_t i16_at(const unsigned char* b) {
    return int16_t(uint16_t(b[0] | b[1] << 8));
}

// Advances the caller's pointer by 2 * n bytes, so successive calls read successive sections of
// the payload. It checks no bounds: the caller must have settled the size first.
void read_i16s(const unsigned char*& b, int16_t* out, int n) {
    for (int i = 0; i < n; ++i, b += 2) out[i] = i16_at(b);
}

} // namespace

uint32_t fnv1a(const unsigned char* bytes, size_t n) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < n; ++i) h = (h ^ bytes[i]) * 16777619u;
    return h;
}

// The tests run in dependency order: the length before any header field is read, the header's
// choices before the sizes computed from them, and the exact size before the checksum walks the
// payload. All writes to out come after the last test, which is what leaves it untouched on
// failure.
bool read_network(const unsigned char* bytes, size_t n, Network& out, char* why, size_t why_cap) {
    if (n < size_t(NET_HEADER_BYTES)) {
        snprintf(why, why_cap, "truncated: %zu bytes, shorter than the %d-byte header", n,
                 NET_HEADER_BYTES);
        return false;
    }
    if (memcmp(bytes, NET_MAGIC, sizeof NET_MAGIC) != 0) {
        snprintf(why, why_cap, "no ORLONNUE magic: not a network file");
        return false;
    }
    const uint32_t version = u32_at(bytes + 8);
    if (version < NET_VERSION_SINGLE || version > NET_VERSION_FLAGS) {
        snprintf(why, why_cap, "format version %u, this engine reads versions %u to %u", version,
                 NET_VERSION_SINGLE, NET_VERSION_FLAGS);
        return false;
    }
    const uint32_t inputs = u32_at(bytes + 12), hidden = u32_at(bytes + 16);
    const uint32_t activation = u32_at(bytes + 20);
    // Version 1 has one width; versions 2 and 3 say which of the two it is.
    const bool recorded = version != NET_VERSION_SINGLE;
    const bool width_ok =
        hidden == uint32_t(NET_NARROW) || (recorded && hidden == uint32_t(NET_WIDE));
    // Limiting the width here keeps the size arithmetic below from overflowing and the copies
    // inside the record's fixed arrays.
    if (inputs != uint32_t(NET_INPUTS) || !width_ok || activation != NET_ACTIVATION_SCRELU) {
        snprintf(why, why_cap,
                 "architecture %u inputs, %u hidden, activation %u; version %u runs %d, %s, %u",
                 inputs, hidden, activation, version, NET_INPUTS, recorded ? "256 or 512" : "256",
                 NET_ACTIVATION_SCRELU);
        return false;
    }
    // Version 1's last header word is reserved (and never checked); version
    // 2 keeps the output buckets there, and version 3 splits it: the buckets
    // in its low half, the input flags in its high half.
    const uint32_t last = u32_at(bytes + 76);
    // In version 3 a last word of 0x00010008 means 8 buckets and flag 1. Version 2 takes the whole
    // word as the count, so the same value fails the bucket test.
    const uint32_t buckets = version == NET_VERSION_SINGLE ? 1
                             : version == NET_VERSION_ARCH ? last
                                                           : last & 0xFFFF;
    const uint32_t flags = version == NET_VERSION_FLAGS ? last >> 16 : 0;
    if (buckets != 1 && buckets != uint32_t(NET_MAX_BUCKETS)) {
        snprintf(why, why_cap, "%u output buckets; this engine runs 1 or %d", buckets,
                 NET_MAX_BUCKETS);
        return false;
    }
    // An unknown bit refuses the file, since ignoring it would evaluate the weights under the
    // wrong input rule: flags 3 leave bit 2 after the mask.
    if (flags & ~NET_FLAG_MIRRORED) {
        snprintf(why, why_cap, "input flags 0x%04x; this engine knows 0x%04x (mirrored inputs)",
                 flags, NET_FLAG_MIRRORED);
        return false;
    }
    const int32_t qa = i32_at(bytes + 24), qb = i32_at(bytes + 28), scale = i32_at(bytes + 32);
    if (qa != NET_QA || (qb != NET_QB && qb != NET_QB_COARSE) || scale != NET_SCALE) {
        snprintf(why, why_cap,
                 "quantisation QA %d, QB %d, SCALE %d; this engine runs %d, %d or %d, %d", qa, qb,
                 scale, NET_QA, NET_QB, NET_QB_COARSE, NET_SCALE);
        return false;
    }
    const int h = int(hidden), b = int(buckets);
    // For 256 neurons and one bucket: 393216 bytes of feature weights, 512 of biases, 1024 of
    // output weights and 4 of output bias make 394756.
    const uint32_t payload = u32_at(bytes + 68), need = net_payload_bytes(h, b);
    if (payload != need) {
        snprintf(why, why_cap, "payload size %u in the header, %u hidden and %u bucket%s need %u",
                 payload, hidden, buckets, buckets == 1 ? "" : "s", need);
        return false;
    }
    const size_t file_bytes = net_file_bytes(h, b);
    if (n != file_bytes) {
        snprintf(why, why_cap, "%s: %zu bytes, the network has %zu",
                 n < file_bytes ? "truncated" : "bytes after the payload", n, file_bytes);
        return false;
    }
    const unsigned char* body = bytes + NET_HEADER_BYTES;
    const uint32_t stored = u32_at(bytes + 72), computed = fnv1a(body, need);
    if (stored != computed) {
        snprintf(why, why_cap, "checksum %08x in the header, the payload gives %08x", stored,
                 computed);
        return false;
    }

    // Nothing can fail from here on. The reads follow the payload's order, each starting where the
    // last left body, and finish_network needs the widths and output weights already in place.
    out.hidden = h;
    out.buckets = b;
    out.mirrored = (flags & NET_FLAG_MIRRORED) != 0;
    read_i16s(body, out.ft_w, NET_INPUTS * h);
    read_i16s(body, out.ft_b, h);
    read_i16s(body, out.out_w, b * 2 * h);
    for (int k = 0; k < b; ++k, body += 4) out.out_b[k] = i32_at(body);
    out.qb = qb;
    finish_network(out);
    // The name reaches info strings: anything but printable ASCII would break
    // the line, so it is shown as '?'.
    int len = 0;
    // The name field may fill all 32 bytes without a zero; len then stops at 32, the record's
    // spare last byte.
    while (len < NET_NAME_BYTES && bytes[36 + len] != 0) {
        const unsigned char c = bytes[36 + len];
        out.name[len++] = c >= 0x20 && c < 0x7F ? char(c) : '?';
    }
    out.name[len] = '\0';
    return true;
}

void finish_network(Network& n) {
    n.square_first = false;
    // The limit comes from the largest activation: 255 * 128 = 32640 fits a signed 16-bit value,
    // 255 * 129 = 32895 does not. One larger weight in any bucket switches the whole network.
    for (int j = 0; j < n.buckets * 2 * n.hidden; ++j)
        n.square_first = n.square_first || n.out_w[j] > 128 || n.out_w[j] < -128;
    for (int k = 0; k < n.buckets; ++k) {
        uint32_t sum = 0;
        const int16_t* w = output_weights(n, k);
        // Sign-extended before the unsigned sum, so negative weights subtract modulo 2^32: a sum
        // of -1 gives an offset of -32768 in wrapped form.
        for (int j = 0; j < 2 * n.hidden; ++j) sum += uint32_t(int32_t(w[j]));
        n.out_offset[k] = sum * 32768u;
    }
}

bool read_network_file(const char* path, Network& out, char* why, size_t why_cap) {
    struct stat st;
    if (stat(path, &st) != 0) {
        snprintf(why, why_cap, "%s", errno == ENOENT ? "no such file" : strerror(errno));
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        snprintf(why, why_cap, "it is a directory");
        return false;
    }
    // A device or a FIFO may never end or never open.
    if (!S_ISREG(st.st_mode)) {
        snprintf(why, why_cap, "not a regular file");
        return false;
    }
    FILE* f = fopen(path, "rb");
    if (f == nullptr) {
        snprintf(why, why_cap, "cannot be opened: %s", strerror(errno));
        return false;
    }
    // One byte more than the longest network tells a longer file from a good
    // one.
    std::unique_ptr<unsigned char[]> bytes(new unsigned char[NET_MAX_FILE_BYTES + 1]);
    const size_t n = fread(bytes.get(), 1, NET_MAX_FILE_BYTES + 1, f);
    // A short count can mean end of file or an error; the stream has to be asked before it is
    // closed.
    const bool failed = ferror(f) != 0;
    fclose(f);
    if (failed) {
        snprintf(why, why_cap, "read error");
        return false;
    }
    return read_network(bytes.get(), n, out, why, why_cap);
}

bool read_builtin_network(Network& out, char* why, size_t why_cap) {
    return read_network(builtin_network, size_t(builtin_network_size), out, why, why_cap);
}

// These names win over files called the same; such a file needs a path like ./builtin.
bool is_builtin_network_name(const char* source) {
    return strcasecmp(source, "builtin") == 0 || strcasecmp(source, "<built-in>") == 0;
}

bool read_network_named(const char* source, Network& out, char* why, size_t why_cap) {
    if (is_builtin_network_name(source)) return read_builtin_network(out, why, why_cap);
    return read_network_file(source, out, why, why_cap);
}

// Passing `network` itself, already changed in place, skips the copy but still announces the
// change. Derived fields are copied as they stand, so finish_network must have run on n.
void install_network(const Network& n) {
    if (&n != &network) network = n;
    network_loaded = true;
    evaluator_changed();
}

} // namespace eval
