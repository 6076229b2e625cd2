// Writing and reading checkpoints.
#include "train/checkpoint.h"

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "train/model.h"

namespace train {

namespace {

static_assert(std::endian::native == std::endian::little,
              "checkpoints are written as the machine's floats, little-endian");

constexpr char MAGIC[8] = {'O', 'R', 'L', 'O', 'T', 'R', 'N', '1'};
constexpr size_t HEADER = 48;
constexpr size_t FILE_BYTES = HEADER + 3 * PARAMS * sizeof(float);

void put(unsigned char* at, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = uint8_t(v >> (8 * i));
}
uint64_t get(const unsigned char* at, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= uint64_t(at[i]) << (8 * i);
    return v;
}

} // namespace

bool write_checkpoint(const std::string& path, const CheckpointInfo& info, const float* w,
                      const float* m, const float* v, std::string& error) {
    unsigned char head[HEADER] = {};
    memcpy(head, MAGIC, sizeof MAGIC);
    put(head + 8, HIDDEN, 4);
    put(head + 12, PARAMS, 4);
    put(head + 16, info.epoch, 4);
    put(head + 20, info.batch, 4);
    put(head + 24, info.adam_steps, 8);
    put(head + 32, info.records, 8);
    put(head + 40, info.seed, 8);
    const std::string tmp = path + ".tmp";
    FILE* f = fopen(tmp.c_str(), "wb");
    if (!f) {
        error = tmp + ": " + strerror(errno);
        return false;
    }
    bool ok = fwrite(head, 1, HEADER, f) == HEADER;
    for (const float* vec : {w, m, v}) ok = ok && fwrite(vec, sizeof(float), PARAMS, f) == PARAMS;
    ok = fclose(f) == 0 && ok;
    if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
        error = path + ": " + (ok ? strerror(errno) : "write failed");
        remove(tmp.c_str());
        return false;
    }
    return true;
}

bool read_checkpoint(const std::string& path, CheckpointInfo& info, float* w, float* m, float* v,
                     std::string& error) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        error = path + ": " + strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode) || size_t(st.st_size) != FILE_BYTES) {
        error = path + ": not a checkpoint of this trainer (" + std::to_string(st.st_size) +
                " bytes, one has " + std::to_string(FILE_BYTES) + ")";
        return false;
    }
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) {
        error = path + ": " + strerror(errno);
        return false;
    }
    unsigned char head[HEADER];
    bool ok = fread(head, 1, HEADER, f) == HEADER;
    if (ok && (memcmp(head, MAGIC, sizeof MAGIC) != 0 || get(head + 8, 4) != uint64_t(HIDDEN) ||
               get(head + 12, 4) != PARAMS)) {
        fclose(f);
        error = path + ": not a checkpoint of this trainer (magic or architecture differ)";
        return false;
    }
    for (float* vec : {w, m, v}) ok = ok && fread(vec, sizeof(float), PARAMS, f) == PARAMS;
    fclose(f);
    if (!ok) {
        error = path + ": read error";
        return false;
    }
    for (size_t i = 0; i < PARAMS; ++i)
        if (!std::isfinite(w[i]) || !std::isfinite(m[i]) || !(v[i] >= 0) || std::isinf(v[i])) {
            error = path + ": not a checkpoint of this trainer (a weight or moment is not finite)";
            return false;
        }
    info.epoch = uint32_t(get(head + 16, 4));
    info.batch = uint32_t(get(head + 20, 4));
    info.adam_steps = get(head + 24, 8);
    info.records = get(head + 32, 8);
    info.seed = get(head + 40, 8);
    return true;
}

} // namespace train
