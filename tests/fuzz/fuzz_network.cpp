// The network file reader on arbitrary bytes: the input as a whole file (from
// memory and from disk), and the input written over the start of the built-in
// network's file with its checksum made right for the bytes it changed (and,
// when it changes only the header, also as it stands), so that the reader's
// later checks and its decoding of the weights are reached too.  Each reading must
// agree with a reading of the format of the harness's own: accepted exactly
// when every header field, the length and the checksum are right, with the
// weights and the name the bytes say, and otherwise refused with a reason of
// one line.  A version-2 or 3 header is also written over a network of the
// architecture it names, made from the built-in one.  A network it accepts then evaluates positions
// and searches one, whatever its weights, and the search answers a legal move.  Every buffer is
// exactly as long as its file, so a read past the end is caught.
#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <vector>

#include "eval/evaluate.h"
#include "eval/nnue_network.h"
#include "eval/params.h"
#include "harness.h"
#include "search/tt.h"

namespace eval {
// The bytes of nets/orlo-default.nnue, compiled into the engine.
extern const unsigned char builtin_network[];
extern const unsigned long builtin_network_size;
} // namespace eval

namespace {

uint32_t u32(const uint8_t* b) {
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

uint32_t fnv(const uint8_t* b, size_t n) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 16777619u;
    return h;
}

constexpr size_t HEADER = 80;

// The payload's size of a width and a bucket count.
size_t payload_bytes(size_t hidden, size_t buckets) {
    return 768 * hidden * 2 + hidden * 2 + buckets * (2 * hidden * 2 + 4);
}

// The width, bucket count and input flags a header names, version 1 having
// one width and one bucket, and only version 3 flags (in the high half of the
// word whose low half is its bucket count).
size_t hidden_of(const uint8_t* b) {
    return u32(b + 16);
}
size_t buckets_of(const uint8_t* b) {
    const uint32_t version = u32(b + 8);
    return version == 2 ? u32(b + 76) : version == 3 ? u32(b + 76) & 0xFFFF : 1;
}
uint32_t flags_of(const uint8_t* b) {
    return u32(b + 8) == 3 ? u32(b + 76) >> 16 : 0;
}

// The format, read from its description alone: is this a network file?  The
// checksum of everything after the header is given.
bool format_accepts(const uint8_t* b, size_t n, uint32_t payload_sum) {
    if (n < HEADER || memcmp(b, "ORLONNUE", 8) != 0) return false;
    const uint32_t version = u32(b + 8);
    const size_t hidden = hidden_of(b), buckets = buckets_of(b);
    const bool arch =
        version == 1 ? hidden == 256
        : version == 2 || version == 3
            ? (hidden == 256 || hidden == 512) && (buckets == 1 || buckets == 8) && flags_of(b) <= 1
            : false;
    return arch && u32(b + 12) == 768 && u32(b + 20) == 1 && u32(b + 24) == 255 &&
           (u32(b + 28) == 256 || u32(b + 28) == 64) && u32(b + 32) == 400 &&
           u32(b + 68) == payload_bytes(hidden, buckets) &&
           n == HEADER + payload_bytes(hidden, buckets) && u32(b + 72) == payload_sum;
}

int16_t i16_at(const uint8_t* b, size_t at) {
    return int16_t(uint16_t(b[at] | b[at + 1] << 8));
}

// The weights and the name of an accepted file, as the format places them.
void check_decoded(const uint8_t* b, const eval::Network& net) {
    const uint8_t* p = b + HEADER;
    const size_t h = hidden_of(b), buckets = buckets_of(b);
    const size_t ft_b = 768 * h * 2, out_w = ft_b + h * 2, out_b = out_w + buckets * 4 * h;
    if (size_t(net.hidden) != h || size_t(net.buckets) != buckets ||
        net.mirrored != (flags_of(b) == 1))
        fuzz::fail("the architecture differs from the file's", "");
    if (net.ft_w[0] != i16_at(p, 0) || net.ft_w[768 * h - 1] != i16_at(p, ft_b - 2) ||
        net.ft_w[300 * h + 17] != i16_at(p, (300 * h + 17) * 2))
        fuzz::fail("feature weights differ from the file's", "");
    if (net.ft_b[0] != i16_at(p, ft_b) || net.ft_b[h - 1] != i16_at(p, out_w - 2))
        fuzz::fail("feature biases differ from the file's", "");
    if (net.out_w[0] != i16_at(p, out_w) || net.out_w[buckets * 2 * h - 1] != i16_at(p, out_b - 2))
        fuzz::fail("output weights differ from the file's", "");
    for (size_t k = 0; k < buckets; ++k)
        if (net.out_b[k] != int32_t(u32(p + out_b + 4 * k)))
            fuzz::fail("an output bias differs from the file's", "");
    if (uint32_t(net.qb) != u32(b + 28)) fuzz::fail("the output step differs from the file's", "");
    size_t len = 0;
    while (len < 32 && b[36 + len]) ++len;
    if (strlen(net.name) != len) fuzz::fail("name length differs from the file's", net.name);
    for (size_t i = 0; i < len; ++i) {
        const uint8_t c = b[36 + i];
        if (net.name[i] != (c >= 0x20 && c < 0x7F ? char(c) : '?'))
            fuzz::fail("name differs from the file's", net.name);
    }
}

void check_reason(const char* why) {
    if (!why[0]) fuzz::fail("a file refused without a reason", "");
    for (const char* c = why; *c; ++c)
        if (*c < 0x20 || *c > 0x7E) fuzz::fail("the reason is not one printable line:", why);
}

const char* const positions[] = {
    "",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
};

// A network the reader accepted, in force: evaluations within their bound,
// and a short search that answers a legal move.
void play_with(const eval::Network& net) {
    eval::install_network(net);
    eval::use_network(fuzz::caches(), true);
    search::tt_clear(search::tt);
    for (const char* fen : positions) {
        board::Position p;
        board::read_fen(p, fen);
        p.psq = eval::compute_psq(p);
        p.phase = eval::compute_phase(p);
        const int cp = eval::evaluate(p, fuzz::caches());
        if (cp > eval::NETWORK_SCORE_LIMIT || cp < -eval::NETWORK_SCORE_LIMIT)
            fuzz::fail("a network score beyond its bound in", fen);
    }
    // An ending: a short search, its accumulators updated move by move.
    board::Position root;
    board::read_fen(root, positions[2]);
    char answer[16];
    fuzz::search_answer(root, 2, answer, sizeof answer, true);
    if (!fuzz::is_legal_text(root, answer)) fuzz::fail("bestmove is not a legal move:", answer);
}

// A file of hidden neurons and buckets made from the built-in network (a
// version-1 file of 256 and 1): every weight of neuron j is that of neuron
// j % 256, every bucket the built-in's one output.  The version-2 header of
// that architecture, with its checksum.
std::vector<uint8_t> file_of(size_t hidden, size_t buckets) {
    const uint8_t* in = eval::builtin_network + HEADER;
    std::vector<uint8_t> f(eval::builtin_network, eval::builtin_network + HEADER);
    auto put16 = [&](const uint8_t* from) { f.insert(f.end(), from, from + 2); };
    for (size_t i = 0; i < 769; ++i) // the feature rows, then the bias
        for (size_t j = 0; j < hidden; ++j) put16(in + (i * 256 + j % 256) * 2);
    for (size_t b = 0; b < buckets; ++b)
        for (size_t half = 0; half < 2; ++half)
            for (size_t j = 0; j < hidden; ++j) put16(in + (769 * 256 + half * 256 + j % 256) * 2);
    for (size_t b = 0; b < buckets; ++b)
        f.insert(f.end(), in + 771 * 256 * 2, in + 771 * 256 * 2 + 4);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) f[at + i] = uint8_t(v >> (8 * i));
    };
    put32(8, 2);
    put32(16, uint32_t(hidden));
    put32(68, uint32_t(f.size() - HEADER));
    put32(72, fnv(f.data() + HEADER, f.size() - HEADER));
    put32(76, uint32_t(buckets));
    return f;
}

// Reads the n bytes at b (a buffer of exactly n bytes) and checks the verdict
// against the format's, whose checksum of the payload is given (computing it
// is most of a reading's work).
void read_checked(const uint8_t* b, size_t n, uint32_t payload_sum, eval::Network& net) {
    char why[160] = "";
    const bool accepted = eval::read_network(b, n, net, why, sizeof why);
    if (accepted != format_accepts(b, n, payload_sum))
        fuzz::fail(accepted ? "accepted a file the format refuses" : "refused a network file:",
                   why);
    if (!accepted) {
        check_reason(why);
        return;
    }
    check_decoded(b, net);
    play_with(net);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::start_engine();
    fuzz::begin_capture();
    static std::unique_ptr<eval::Network> net(new eval::Network);
    static std::unique_ptr<eval::Network> builtin;
    static uint32_t builtin_sum = 0;
    char why[160] = "";
    // The built-in network of the build (`make EVALFILE=` may name one of any
    // architecture).
    const size_t file_size = size_t(eval::builtin_network_size);
    if (!builtin) {
        builtin.reset(new eval::Network);
        if (!eval::read_builtin_network(*builtin, why, sizeof why))
            fuzz::fail("the built-in network", why);
        builtin_sum = fnv(eval::builtin_network + HEADER, file_size - HEADER);
    }

    // The input as the whole file, from memory and from disk alike.
    const uint32_t own_sum = size > HEADER ? fnv(data + HEADER, size - HEADER) : 0;
    read_checked(data, size, own_sum, *net);
    const char* path = fuzz::write_scratch("network", data, size);
    const bool from_disk = eval::read_network_file(path, *net, why, sizeof why);
    unlink(path);
    if (from_disk != format_accepts(data, size, own_sum))
        fuzz::fail("the file reader and the format disagree:", why);
    if (!from_disk) check_reason(why);

    // The input over the start of the built-in network, or, when the header
    // it leaves is a version-2 or 3 one of an architecture the format has, over
    // the start of a network of that architecture: with the checksum of the
    // payload it leaves, and, when it leaves the payload alone, as it stands
    // (its own checksum field then decides).
    static std::vector<uint8_t> others[4]; // [wide][bucketed]
    std::vector<uint8_t> file(eval::builtin_network, eval::builtin_network + file_size);
    memcpy(file.data(), data, size < file_size ? size : file_size);
    uint32_t base_sum = builtin_sum;
    if (u32(file.data() + 8) == 2 || u32(file.data() + 8) == 3) {
        const size_t hidden = hidden_of(file.data()), buckets = buckets_of(file.data());
        if ((hidden == 256 || hidden == 512) && (buckets == 1 || buckets == 8)) {
            std::vector<uint8_t>& other = others[(hidden == 512) * 2 + (buckets == 8)];
            if (other.empty()) other = file_of(hidden, buckets);
            file = other;
            base_sum = u32(other.data() + 72);
            memcpy(file.data(), data, size < file.size() ? size : file.size());
        }
    }
    const uint32_t sum =
        size <= HEADER ? base_sum : fnv(file.data() + HEADER, file.size() - HEADER);
    if (size <= HEADER) read_checked(file.data(), file.size(), sum, *net);
    for (int i = 0; i < 4; ++i) file[72 + i] = uint8_t(sum >> (8 * i));
    read_checked(file.data(), file.size(), sum, *net);

    // The built-in network and the 43 weights again for the next input.
    eval::use_network(fuzz::caches(), false);
    eval::install_network(*builtin);
    search::tt_clear(search::tt);
    return 0;
}
