// A run's checkpoint after an epoch: the float weights and Adam's state, so
// that an interrupted run can be continued (-resume) and go on as it would
// have.  Little-endian, 48-byte header:
//   0  8 bytes  magic "ORLOTRN1"
//   8  u32      hidden neurons a side
//  12  u32      floats per vector (PARAMS)
//  16  u32      epochs done
//  20  u32      batch size
//  24  u64      Adam's steps done
//  32  u64      records of the data set
//  40  u64      seed
// then the weights, Adam's first and second moments, PARAMS floats each.
#pragma once
#include <cstdint>
#include <string>

namespace train {

struct CheckpointInfo {
    uint32_t epoch = 0;
    uint32_t batch = 0;
    uint64_t adam_steps = 0;
    uint64_t records = 0;
    uint64_t seed = 0;
};

// Writes through path.tmp and a rename; false with the reason.
bool write_checkpoint(const std::string& path, const CheckpointInfo& info, const float* w,
                      const float* m, const float* v, std::string& error);
// Reads a checkpoint of this trainer's architecture into info, w, m and v
// (PARAMS floats each); false with the reason, the vectors then unspecified.
bool read_checkpoint(const std::string& path, CheckpointInfo& info, float* w, float* m, float* v,
                     std::string& error);

} // namespace train
