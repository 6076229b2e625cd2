// The random numbers of scripts/train-nnue, reproduced, so that the two
// trainers split, shuffle and start alike from one seed:
//   - numpy's default_rng(seed).permutation(n) (SeedSequence, PCG64 and the
//     Fisher-Yates shuffle of numpy's Generator): the held-back choice and the
//     positions the closing check evaluates;
//   - torch.randperm(n, generator=Generator().manual_seed(seed)) (PyTorch's
//     CPU generator, a 32-bit Mersenne Twister): the shuffle of every epoch;
//   - the draws of torch.manual_seed(seed) followed by the script's Network():
//     the first weights.
// Each is checked against the Python libraries in tests/train and the
// end-to-end comparison of the two trainers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <random>

namespace train {

// numpy.random.Generator(PCG64(SeedSequence(seed))): the parts the script uses.
class NumpyGenerator {
  public:
    explicit NumpyGenerator(uint64_t seed);
    // Generator.permutation(n): out[0..n) gets a permutation of 0..n-1.
    void permutation(uint32_t* out, size_t n);
    uint64_t next64();
    uint32_t next32();

  private:
    // The 128-bit state and increment as high and low halves.
    uint64_t state_hi_, state_lo_, inc_hi_, inc_lo_;
    bool has32_ = false;
    uint32_t saved32_ = 0;
    void step();
    uint64_t interval(uint64_t max); // random_interval: uniform in [0, max]
};

// PyTorch's CPU generator after manual_seed(seed) (mt19937 seeded with the
// seed's low 32 bits), and the draws the script takes from it.
class TorchGenerator {
  public:
    explicit TorchGenerator(uint64_t seed) : mt_(uint32_t(seed)) {}
    uint32_t random() { return uint32_t(mt_()); }
    // torch.randperm(n): out[0..n) gets a permutation of 0..n-1 (PyTorch's
    // algorithm for n below 2^32 / 20, which is every n of 1.13 and the one
    // later versions keep for these sizes).
    void randperm(uint32_t* out, size_t n);
    // tensor.uniform_(from, to) of a float tensor, one element.
    float uniform(double from, double to);
    // n draws skipped (what normal_ of n elements consumes).
    void skip(size_t n);

  private:
    std::mt19937 mt_;
};

} // namespace train
