// A run's checkpoint after an epoch: the float weights and Adam's state, so
// that an interrupted run can be continued (-resume) and go on as it would
// have.  Little-endian, 56-byte header:
//   0  8 bytes  magic "ORLOTRN2"
//   8  u32      hidden neurons a side
//  12  u32      output buckets
//  16  u32      floats per vector (the architecture's params())
//  20  u32      epochs done
//  24  u32      batch size
//  28  u32      input flags: 1 mirrored inputs, 0 plain (once reserved and 0)
//  32  u64      Adam's steps done
//  40  u64      records of the data set
//  48  u64      seed
// then the weights, Adam's first and second moments, params() floats each.
// The checkpoints of the trainer before output buckets ("ORLOTRN1", a 48-byte
// header: magic, hidden, floats per vector, epochs, batch, Adam's steps,
// records, seed) are read too, as 256 neurons and one output.
#pragma once
#include <cstdint>
#include <string>

#include "train/model.h"

namespace train {

struct CheckpointInfo {
    uint32_t epoch = 0;
    uint32_t batch = 0;
    uint64_t adam_steps = 0;
    uint64_t records = 0;
    uint64_t seed = 0;
};

// Writes through path.tmp and a rename; false with the reason.
bool write_checkpoint(const std::string& path, const Architecture& arch, const CheckpointInfo& info,
                      const float* w, const float* m, const float* v, std::string& error);
// Reads a checkpoint of architecture arch into info, w, m and v (params()
// floats each); false with the reason (a checkpoint of another architecture,
// or of the other inputs, says which), the vectors then unspecified.
bool read_checkpoint(const std::string& path, const Architecture& arch, CheckpointInfo& info,
                     float* w, float* m, float* v, std::string& error);

} // namespace train
