// The float network the trainer fits: the model of scripts/train-nnue, whose
// quantised weights are the network file's integers (README, "Network file
// format").  768 inputs a side to HIDDEN neurons shared by both sides,
// clamp(x, 0, 1)^2 on both halves, one output over the 2 * HIDDEN
// activations (the side to move's half first); cp = SCALE * y.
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

// The hidden layer's width a side: the one place it is set.  Every loop and
// buffer of the trainer follows it; the network file of this format version
// holds 256 (eval::NET_HIDDEN), and only the file's reader and writer below
// insist on that.
constexpr int HIDDEN = 256;
static_assert(HIDDEN % 16 == 0, "the dense loops work in blocks of 16 floats");

// Every weight and bias stays within this after each step, which keeps the
// quantised accumulators and products within 16 bits.
constexpr float WEIGHT_LIMIT = 1.98f;
constexpr float SCALE = float(eval::NET_SCALE);

// The weights as one vector of floats: ft_w[INPUTS][HIDDEN] (a feature's
// weights together), ft_b[HIDDEN], out_w[2 * HIDDEN] (the side to move's half
// first), out_b.  Adam's moments and the gradients have the same layout.
constexpr size_t FT_W = 0;
constexpr size_t FT_B = FT_W + size_t(INPUTS) * HIDDEN;
constexpr size_t OUT_W = FT_B + HIDDEN;
constexpr size_t OUT_B = OUT_W + 2 * size_t(HIDDEN);
constexpr size_t PARAMS = OUT_B + 1;
// Rounded up to whole cache lines; the floats beyond PARAMS stay 0.
constexpr size_t PARAMS_PADDED = (PARAMS + 63) / 64 * 64;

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
void init_from_seed(float* w, uint64_t seed);
// The weights a network file's integers stand for (ft / QA, out_w / QB,
// out_b / (QA * QB)).
void init_from_network(float* w, const eval::Network& net);

// The file's integers of the weights: each float times its scale, rounded to
// the nearest integer (ties to even), as the script's quantise().
void quantise(const float* w, const char* name, eval::Network& out);
// The whole network file of out (header, checksum and payload).
std::string network_file_bytes(const eval::Network& net);
// Writes data to path through path.tmp and a rename; false with the reason.
bool write_file_atomically(const std::string& path, const std::string& data, std::string& error);

// The float model's output y of one position (cp = SCALE * y), from the side
// to move's and the other side's features.
float model_output(const float* w, const uint16_t* us, const uint16_t* them, int n);

} // namespace train
