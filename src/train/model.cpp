// The first weights, the network file's integers and the float model's output.
#include "train/model.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "train/kernels.h"
#include "train/reference_rng.h"

namespace train {

namespace {

// The file format fixes the width; a trainer of another width needs a format
// that holds it (and a reader and writer here that know it).
static_assert(HIDDEN == eval::NET_NARROW, "the network file of version 1 holds 256 neurons a side");
static_assert(INPUTS == eval::NET_INPUTS);

constexpr double QA = eval::NET_QA, QB = eval::NET_QB;

void put_u32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(char(uint8_t(v >> (8 * i))));
}
void put_i16(std::string& s, int16_t v) {
    const uint16_t u = uint16_t(v);
    s.push_back(char(uint8_t(u)));
    s.push_back(char(uint8_t(u >> 8)));
}

// np.rint(x).astype(np.int16) for the values the clamped weights give.
int16_t round_i16(double x) {
    double r = std::nearbyint(x);
    if (r > 32767) r = 32767;
    if (r < -32768) r = -32768;
    return int16_t(r);
}

} // namespace

void init_from_seed(float* w, uint64_t seed) {
    TorchGenerator g(seed);
    // torch.nn.EmbeddingBag(769, HIDDEN): normal_ over its weight (the
    // padding row included), which the script overwrites below.
    g.skip(size_t(INPUTS + 1) * HIDDEN);
    // torch.nn.Linear(2 * HIDDEN, 1): kaiming_uniform_(a = sqrt 5) for the
    // weight, uniform +-1/sqrt(fan_in) for the bias, with Python's doubles.
    const double fan_in = 2.0 * HIDDEN;
    const double a = std::sqrt(5.0);
    const double gain = std::sqrt(2.0 / (1 + a * a));
    const double bound_w = std::sqrt(3.0) * (gain / std::sqrt(fan_in));
    for (int j = 0; j < 2 * HIDDEN; ++j) w[OUT_W + size_t(j)] = g.uniform(-bound_w, bound_w);
    const double bound_b = 1 / std::sqrt(fan_in);
    w[OUT_B] = g.uniform(-bound_b, bound_b);
    // The script's own: the feature layer (the padding row's draws are
    // discarded) and its bias uniform in +-bound / 4, bound = 1 / sqrt(32).
    const double bound = 1.0 / std::sqrt(double(MAX_PIECES));
    for (size_t i = 0; i < size_t(INPUTS) * HIDDEN; ++i)
        w[FT_W + i] = g.uniform(-bound / 4, bound / 4);
    g.skip(HIDDEN);
    for (int j = 0; j < HIDDEN; ++j) w[FT_B + size_t(j)] = g.uniform(-bound / 4, bound / 4);
}

void init_from_network(float* w, const eval::Network& net) {
    for (int f = 0; f < INPUTS; ++f)
        for (int j = 0; j < HIDDEN; ++j)
            w[FT_W + size_t(f) * HIDDEN + size_t(j)] = float(double(net.ft_w[size_t(f) * HIDDEN + size_t(j)]) / QA);
    for (int j = 0; j < HIDDEN; ++j) w[FT_B + size_t(j)] = float(double(net.ft_b[j]) / QA);
    for (int j = 0; j < 2 * HIDDEN; ++j) w[OUT_W + size_t(j)] = float(double(net.out_w[j]) / QB);
    w[OUT_B] = float(double(net.out_b[0]) / (QA * QB));
}

void quantise(const float* w, const char* name, eval::Network& out) {
    for (int f = 0; f < INPUTS; ++f)
        for (int j = 0; j < HIDDEN; ++j)
            out.ft_w[size_t(f) * HIDDEN + size_t(j)] = round_i16(double(w[FT_W + size_t(f) * HIDDEN + size_t(j)]) * QA);
    for (int j = 0; j < HIDDEN; ++j) out.ft_b[j] = round_i16(double(w[FT_B + size_t(j)]) * QA);
    for (int j = 0; j < 2 * HIDDEN; ++j)
        out.out_w[j] = round_i16(double(w[OUT_W + size_t(j)]) * QB);
    out.out_b[0] = int32_t(std::nearbyint(double(w[OUT_B]) * QA * QB));
    out.hidden = HIDDEN;
    out.buckets = 1;
    snprintf(out.name, sizeof out.name, "%.*s", eval::NET_NAME_BYTES - 1, name);
}

std::string network_file_bytes(const eval::Network& net) {
    std::string payload;
    payload.reserve(eval::net_payload_bytes(HIDDEN, 1));
    for (int f = 0; f < INPUTS; ++f)
        for (int j = 0; j < HIDDEN; ++j) put_i16(payload, net.ft_w[size_t(f) * HIDDEN + size_t(j)]);
    for (int j = 0; j < HIDDEN; ++j) put_i16(payload, net.ft_b[j]);
    for (int j = 0; j < 2 * HIDDEN; ++j) put_i16(payload, net.out_w[j]);
    put_u32(payload, uint32_t(net.out_b[0]));

    std::string file("ORLONNUE", 8);
    put_u32(file, eval::NET_VERSION_SINGLE);
    put_u32(file, uint32_t(eval::NET_INPUTS));
    put_u32(file, uint32_t(HIDDEN));
    put_u32(file, eval::NET_ACTIVATION_SCRELU);
    put_u32(file, uint32_t(eval::NET_QA));
    put_u32(file, uint32_t(eval::NET_QB));
    put_u32(file, uint32_t(eval::NET_SCALE));
    char name[eval::NET_NAME_BYTES] = {};
    for (int i = 0; i < eval::NET_NAME_BYTES - 1 && net.name[i]; ++i) name[i] = net.name[i];
    file.append(name, sizeof name);
    put_u32(file, uint32_t(payload.size()));
    put_u32(file,
            eval::fnv1a(reinterpret_cast<const unsigned char*>(payload.data()), payload.size()));
    put_u32(file, 0);
    return file + payload;
}

bool write_file_atomically(const std::string& path, const std::string& data, std::string& error) {
    const std::string tmp = path + ".tmp";
    FILE* f = fopen(tmp.c_str(), "wb");
    if (!f) {
        error = tmp + ": " + strerror(errno);
        return false;
    }
    const bool written = fwrite(data.data(), 1, data.size(), f) == data.size();
    const bool closed = fclose(f) == 0;
    if (!written || !closed) {
        error = tmp + ": write failed";
        remove(tmp.c_str());
        return false;
    }
    if (rename(tmp.c_str(), path.c_str()) != 0) {
        error = path + ": " + strerror(errno);
        remove(tmp.c_str());
        return false;
    }
    return true;
}

float model_output(const float* w, const uint16_t* us, const uint16_t* them, int n) {
    alignas(64) float acc_us[HIDDEN], acc_them[HIDDEN];
    kernels::accumulate(w, us, n, acc_us);
    kernels::accumulate(w, them, n, acc_them);
    return kernels::output(w, acc_us, acc_them);
}

} // namespace train
