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

static_assert(INPUTS == eval::NET_INPUTS);

// The feature layer's scale; the output weights' step is a file's own (the
// trainers write NET_QB).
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

void init_from_seed(float* w, const Architecture& a, uint64_t seed) {
    const size_t h = size_t(a.hidden), outputs = size_t(a.buckets);
    TorchGenerator g(seed);
    // torch.nn.EmbeddingBag(769, hidden): normal_ over its weight (the
    // padding row included), which the script overwrites below.
    g.skip((INPUTS + 1) * h);
    // torch.nn.Linear(2 * hidden, buckets): kaiming_uniform_(a = sqrt 5) for
    // the weight (bucket by bucket), uniform +-1/sqrt(fan_in) for the bias,
    // with Python's doubles.
    const double fan_in = 2.0 * double(h);
    const double slope = std::sqrt(5.0);
    const double gain = std::sqrt(2.0 / (1 + slope * slope));
    const double bound_w = std::sqrt(3.0) * (gain / std::sqrt(fan_in));
    for (size_t j = 0; j < outputs * 2 * h; ++j) w[a.out_w() + j] = g.uniform(-bound_w, bound_w);
    const double bound_b = 1 / std::sqrt(fan_in);
    for (size_t k = 0; k < outputs; ++k) w[a.out_b() + k] = g.uniform(-bound_b, bound_b);
    // The script's own: the feature layer (the padding row's draws are
    // discarded) and its bias uniform in +-bound / 4, bound = 1 / sqrt(32).
    const double bound = 1.0 / std::sqrt(double(MAX_PIECES));
    for (size_t i = 0; i < INPUTS * h; ++i) w[i] = g.uniform(-bound / 4, bound / 4);
    g.skip(h);
    for (size_t j = 0; j < h; ++j) w[a.ft_b() + j] = g.uniform(-bound / 4, bound / 4);
}

bool init_from_network(float* w, const Architecture& a, const eval::Network& net,
                       std::string& why) {
    if (net.hidden > a.hidden) {
        why = "it has " + std::to_string(net.hidden) + " hidden neurons, this run trains " +
              std::to_string(a.hidden) + " (-hidden)";
        return false;
    }
    if (net.buckets != 1 && net.buckets != a.buckets) {
        why = "it has " + std::to_string(net.buckets) + " output buckets, this run trains " +
              std::to_string(a.buckets) + " (-buckets)";
        return false;
    }
    // A narrower network's neurons are the run's first ones; the run's own
    // further neurons keep the feature weights and biases w holds and get no
    // say in the output, so the run starts from the network's evaluations
    // exactly and the new neurons grow in from their output weights.
    const size_t h = size_t(a.hidden), n = size_t(net.hidden);
    for (size_t f = 0; f < size_t(INPUTS); ++f)
        for (size_t j = 0; j < n; ++j) w[f * h + j] = float(double(net.ft_w[f * n + j]) / QA);
    for (size_t j = 0; j < n; ++j) w[a.ft_b() + j] = float(double(net.ft_b[j]) / QA);
    for (int k = 0; k < a.buckets; ++k) {
        // A network of one output gives every bucket that output.
        const int from = net.buckets == 1 ? 0 : k;
        const int16_t* out = eval::output_weights(net, from);
        float* to = w + a.out_w() + size_t(k) * 2 * h;
        for (size_t half = 0; half < 2; ++half)
            for (size_t j = 0; j < h; ++j)
                to[half * h + j] = j < n ? float(double(out[half * n + j]) / net.qb) : 0.0f;
        w[a.out_b() + size_t(k)] = float(double(net.out_b[from]) / (QA * net.qb));
    }
    return true;
}

void quantise(const float* w, const Architecture& a, const char* name, eval::Network& out) {
    const size_t h = size_t(a.hidden);
    out.hidden = a.hidden;
    out.buckets = a.buckets;
    out.mirrored = a.mirrored;
    for (size_t i = 0; i < INPUTS * h; ++i) out.ft_w[i] = round_i16(double(w[i]) * QA);
    for (size_t j = 0; j < h; ++j) out.ft_b[j] = round_i16(double(w[a.ft_b() + j]) * QA);
    for (size_t j = 0; j < size_t(a.buckets) * 2 * h; ++j)
        out.out_w[j] = round_i16(double(w[a.out_w() + j]) * QB);
    for (size_t k = 0; k < size_t(a.buckets); ++k)
        out.out_b[k] = int32_t(std::nearbyint(double(w[a.out_b() + k]) * QA * QB));
    out.qb = eval::NET_QB;
    eval::finish_network(out);
    snprintf(out.name, sizeof out.name, "%.*s", eval::NET_NAME_BYTES - 1, name);
}

std::string network_file_bytes(const eval::Network& net) {
    const size_t h = size_t(net.hidden), outputs = size_t(net.buckets);
    std::string payload;
    payload.reserve(eval::net_payload_bytes(net.hidden, net.buckets));
    for (size_t i = 0; i < INPUTS * h; ++i) put_i16(payload, net.ft_w[i]);
    for (size_t j = 0; j < h; ++j) put_i16(payload, net.ft_b[j]);
    for (size_t j = 0; j < outputs * 2 * h; ++j) put_i16(payload, net.out_w[j]);
    for (size_t k = 0; k < outputs; ++k) put_u32(payload, uint32_t(net.out_b[k]));

    // Version 1 says all a plain 256-wide network of one output is, and
    // every reader, the engines built before version 2 included, takes it;
    // likewise version 2 for the other plain networks.  Only a mirrored
    // network needs version 3, whose input flags share the last word with
    // the buckets.
    const bool single = net.hidden == eval::NET_NARROW && net.buckets == 1 && !net.mirrored;
    const uint32_t version = single         ? eval::NET_VERSION_SINGLE
                             : net.mirrored ? eval::NET_VERSION_FLAGS
                                            : eval::NET_VERSION_ARCH;
    std::string file("ORLONNUE", 8);
    put_u32(file, version);
    put_u32(file, uint32_t(eval::NET_INPUTS));
    put_u32(file, uint32_t(net.hidden));
    put_u32(file, eval::NET_ACTIVATION_SCRELU);
    put_u32(file, uint32_t(eval::NET_QA));
    put_u32(file, uint32_t(net.qb));
    put_u32(file, uint32_t(eval::NET_SCALE));
    char name[eval::NET_NAME_BYTES] = {};
    for (int i = 0; i < eval::NET_NAME_BYTES - 1 && net.name[i]; ++i) name[i] = net.name[i];
    file.append(name, sizeof name);
    put_u32(file, uint32_t(payload.size()));
    put_u32(file,
            eval::fnv1a(reinterpret_cast<const unsigned char*>(payload.data()), payload.size()));
    put_u32(file, single         ? 0
                  : net.mirrored ? uint32_t(net.buckets) | eval::NET_FLAG_MIRRORED << 16
                                 : uint32_t(net.buckets));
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

namespace {

template <int H>
float output_of(const float* w, const Architecture& a, int bucket, const uint16_t* us,
                const uint16_t* them, int n) {
    alignas(64) float acc_us[H], acc_them[H];
    kernels::accumulate<H>(w, us, n, acc_us);
    kernels::accumulate<H>(w, them, n, acc_them);
    return kernels::output<H>(w + a.out_w() + size_t(bucket) * 2 * H, w[a.out_b() + size_t(bucket)],
                              acc_us, acc_them);
}

} // namespace

float model_output(const float* w, const Architecture& a, int bucket, const uint16_t* us,
                   const uint16_t* them, int n) {
    return a.hidden == eval::NET_WIDE ? output_of<eval::NET_WIDE>(w, a, bucket, us, them, n)
                                      : output_of<eval::NET_NARROW>(w, a, bucket, us, them, n);
}

} // namespace train
