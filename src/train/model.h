// The float network the trainer fits: the model of scripts/train-nnue, whose
// quantised weights are the network file's integers (docs/formats.md,
// "Network file").  768 inputs a side to H neurons shared by both sides
// (H = 256 or 512), clamp(x, 0, 1)^2 on both halves, and one output, or one of
// eight chosen by the position's material, over the 2 * H activations (the
// side to move's half first); cp = SCALE * y.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "eval/nnue_network.h"
#include "train/records.h"

namespace train {

// Every weight and bias stays within this after each step, which keeps the
// quantised accumulators and products within 16 bits.
constexpr float WEIGHT_LIMIT = 1.98f;
constexpr float SCALE = float(eval::NET_SCALE);

// What a run trains: the hidden neurons a side, the output buckets (those
// the engine evaluates) and whether the inputs are mirrored (which changes
// the features, not the weights), and where each part of the weights lies in the
// one vector of floats that holds them: ft_w[INPUTS][hidden] (a feature's
// weights together) from 0, ft_b[hidden], out_w[buckets][2 * hidden] (the
// side to move's half first), out_b[buckets].  Adam's moments and the
// gradients have the same layout.
struct Architecture {
    int hidden = eval::NET_NARROW;
    int buckets = 1;
    bool mirrored = false;

    size_t ft_b() const { return size_t(INPUTS) * size_t(hidden); }
    size_t out_w() const { return ft_b() + size_t(hidden); }
    size_t out_b() const { return out_w() + size_t(buckets) * 2 * size_t(hidden); }
    size_t params() const { return out_b() + size_t(buckets); }
    // Rounded up to whole cache lines; the floats beyond params() stay 0.
    size_t padded() const { return (params() + 63) / 64 * 64; }
    bool operator==(const Architecture&) const = default;
};

// Whether the engine evaluates a network of this architecture.
inline bool is_supported(const Architecture& a) {
    return (a.hidden == eval::NET_NARROW || a.hidden == eval::NET_WIDE) &&
           (a.buckets == 1 || a.buckets == eval::NET_MAX_BUCKETS);
}

// The output bucket of a record's position: the engine's own choice.
inline int record_bucket(const Record& r, const Architecture& a) {
    return eval::output_bucket(r.pieces, a.buckets);
}

// The features of a record's position for the run's inputs (record_features).
inline int record_inputs(const Record& r, const Architecture& a, uint16_t* white, uint16_t* black) {
    return a.mirrored ? record_features<true>(r, white, black)
                      : record_features<false>(r, white, black);
}

// n floats on a 64-byte boundary, zeroed.
class Floats {
  public:
    explicit Floats(size_t n)
        : p_(static_cast<float*>(std::aligned_alloc(64, (n * sizeof(float) + 63) / 64 * 64))),
          n_(n) {
        if (!p_) throw std::bad_alloc();
        for (size_t i = 0; i < n; ++i) p_.get()[i] = 0.0f;
    }
    float* data() { return p_.get(); }
    const float* data() const { return p_.get(); }
    size_t size() const { return n_; }

  private:
    struct Free {
        void operator()(float* p) const { std::free(p); }
    };
    std::unique_ptr<float, Free> p_;
    size_t n_;
};

// The first weights of the script for a seed: the draws of
// torch.manual_seed(seed) and its Network() (PyTorch's CPU generator, see
// reference_rng.h): the feature layer and its bias uniform in +-1/(4 sqrt 32),
// the output layer as torch.nn.Linear initialises itself.
void init_from_seed(float* w, const Architecture& a, uint64_t seed);
// The weights a network file's integers stand for (ft / QA, out_w / QB,
// out_b / (QA * QB)).  A network of one output starts every bucket of a
// bucketed run from that output; a plain network starts a mirrored run (and
// a mirrored one a plain run) with its weights as they are.  A narrower
// network fills the run's first neurons; the others keep the feature
// weights w already holds (the caller's seeded ones) with output weights of
// 0, so the wider float model starts with the narrower one's outputs.
// False, with the reason, for a wider network or one of more buckets than
// the run has.
bool init_from_network(float* w, const Architecture& a, const eval::Network& net, std::string& why);

// The file's integers of the weights: each float times its scale, rounded to
// the nearest integer (ties to even), as the script's quantise().
void quantise(const float* w, const Architecture& a, const char* name, eval::Network& out);
// The whole network file of net (header, checksum and payload): version 1 for
// a plain network of 256 neurons and one output, the form every reader of
// networks takes, version 2, which records the architecture, for any other
// plain one, and version 3, which also records the mirroring, for a mirrored
// one.
std::string network_file_bytes(const eval::Network& net);
// Writes data to path through path.tmp and a rename; false with the reason.
bool write_file_atomically(const std::string& path, const std::string& data, std::string& error);

// The float model's output y of one position in the given output bucket (cp
// = SCALE * y), from the side to move's and the other side's features.
float model_output(const float* w, const Architecture& a, int bucket, const uint16_t* us,
                   const uint16_t* them, int n);

} // namespace train
