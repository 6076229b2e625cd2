// Writing and reading checkpoints.
#include "train/checkpoint.h"

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace train {

namespace {

// The header goes through put and get a byte at a time and is the same on any machine; the three
// float vectors are written and read as raw memory, and it is they that need this.
static_assert(std::endian::native == std::endian::little,
              "checkpoints are written as the machine's floats, little-endian");

// Eight characters without a terminating zero: compare these with memcmp over 8 bytes, never as C
// strings.
constexpr char MAGIC[8] = {'O', 'R', 'L', 'O', 'T', 'R', 'N', '2'};
constexpr char MAGIC_SINGLE[8] = {'O', 'R', 'L', 'O', 'T', 'R', 'N', '1'};
constexpr size_t HEADER = 56, HEADER_SINGLE = 48;

// Lowest byte first: 0x0102 in 4 bytes becomes 02 01 00 00. Bits of v above the given width are
// dropped without notice, so the value must fit its field.
void put(unsigned char* at, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = uint8_t(v >> (8 * i));
}
// Each byte is widened before the shift, since an int could not be shifted by the 32 to 56 bits an
// 8-byte field needs.
uint64_t get(const unsigned char* at, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= uint64_t(at[i]) << (8 * i);
    return v;
}

// What a header says, whichever of the two it is.
struct Header {
    // Also the offset in the file at which the weights start.
    size_t bytes;
    uint64_t hidden, buckets, params, flags;
    CheckpointInfo info;
};

// Where each field lies in the two headers (both begin with the magic and
// the hidden width at 8); the older one has no bucket count (one bucket) and
// no input flags (plain inputs).
struct Layout {
    const char* magic;
    size_t bytes;
    int buckets, params, epoch, batch, flags, adam_steps, records, seed; // offsets; < 0: none
};
// The numbers follow the order of Layout's members. Without a bucket count the older header's
// fields from params to batch lie 4 bytes lower, and without flags as well its last three lie 8
// lower.
constexpr Layout LAYOUTS[] = {{MAGIC, HEADER, 12, 16, 20, 24, 28, 32, 40, 48},
                              {MAGIC_SINGLE, HEADER_SINGLE, -1, 12, 16, 20, -1, 24, 32, 40}};
constexpr uint64_t FLAG_MIRRORED = 1;

// n is the number of bytes really read, which may be less than the newer header. h is filled only
// when a magic matches; after false its contents must not be used.
bool parse_header(const unsigned char* head, size_t n, Header& h) {
    for (const Layout& l : LAYOUTS) {
        // The length is tested first, so neither memcmp nor the reads below touch bytes that fread
        // did not fill.
        if (n < l.bytes || memcmp(head, l.magic, 8) != 0) continue;
        h.bytes = l.bytes;
        h.hidden = get(head + 8, 4);
        h.buckets = l.buckets < 0 ? 1 : get(head + l.buckets, 4);
        h.params = get(head + l.params, 4);
        h.flags = l.flags < 0 ? 0 : get(head + l.flags, 4);
        h.info.epoch = uint32_t(get(head + l.epoch, 4));
        h.info.batch = uint32_t(get(head + l.batch, 4));
        h.info.adam_steps = get(head + l.adam_steps, 8);
        h.info.records = get(head + l.records, 8);
        h.info.seed = get(head + l.seed, 8);
        return true;
    }
    return false;
}

} // namespace

bool write_checkpoint(const std::string& path, const Architecture& arch, const CheckpointInfo& info,
                      const float* w, const float* m, const float* v, std::string& error) {
    const size_t params = arch.params();
    unsigned char head[HEADER] = {};
    memcpy(head, MAGIC, sizeof MAGIC);
    put(head + 8, uint64_t(arch.hidden), 4);
    put(head + 12, uint64_t(arch.buckets), 4);
    // Four bytes are ample: 512 neurons and 8 buckets make 393216 + 512 + 8192 + 8 = 401928
    // floats.
    put(head + 16, params, 4);
    put(head + 20, info.epoch, 4);
    put(head + 24, info.batch, 4);
    put(head + 28, arch.mirrored ? FLAG_MIRRORED : 0, 4);
    put(head + 32, info.adam_steps, 8);
    put(head + 40, info.records, 8);
    put(head + 48, info.seed, 8);
    // The temporary file lies beside the target, so the rename stays within one file system and
    // replaces an earlier checkpoint in one step; until then that one is untouched.
    const std::string tmp = path + ".tmp";
    FILE* f = fopen(tmp.c_str(), "wb");
    if (!f) {
        error = tmp + ": " + strerror(errno);
        return false;
    }
    bool ok = fwrite(head, 1, HEADER, f) == HEADER;
    for (const float* vec : {w, m, v}) ok = ok && fwrite(vec, sizeof(float), params, f) == params;
    // fclose stands before ok so that the file is closed even after a failed write. Its own result
    // counts too, because buffered data may first fail to reach the disk here.
    ok = fclose(f) == 0 && ok;
    if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
        // ok still true means that the rename failed and errno is its reason. The message is built
        // before remove, which can change errno.
        error = path + ": " + (ok ? strerror(errno) : "write failed");
        remove(tmp.c_str());
        return false;
    }
    return true;
}

bool read_checkpoint(const std::string& path, const Architecture& arch, CheckpointInfo& info,
                     float* w, float* m, float* v, std::string& error) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        error = path + ": " + strerror(errno);
        return false;
    }
    // Opening a pipe could block, and st_size, which is compared below, is the content's length
    // only for a regular file.
    if (!S_ISREG(st.st_mode)) {
        error = path + ": not a checkpoint of this trainer (not a regular file)";
        return false;
    }
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) {
        error = path + ": " + strerror(errno);
        return false;
    }
    unsigned char head[HEADER];
    Header h;
    // The longer header is asked for in both cases. With the older format the last 8 of these
    // bytes are already weights, which the fseek below goes back to.
    const size_t got = fread(head, 1, HEADER, f);
    if (!parse_header(head, got, h)) {
        fclose(f);
        error = path + ": not a checkpoint of this trainer (no checkpoint magic)";
        return false;
    }
    // Tested before the size, so that a checkpoint of another width or bucket count is reported as
    // that and not as a file of the wrong length.
    if (h.hidden != uint64_t(arch.hidden) || h.buckets != uint64_t(arch.buckets)) {
        fclose(f);
        error = path + ": a checkpoint of " + std::to_string(h.hidden) + " hidden and " +
                std::to_string(h.buckets) + " output buckets, this run trains " +
                std::to_string(arch.hidden) + " and " + std::to_string(arch.buckets) +
                " (-hidden, -buckets)";
        return false;
    }
    // From here on flags is 0 or 1, which the comparison and the message below rely on.
    if (h.flags > FLAG_MIRRORED) {
        fclose(f);
        error = path + ": not a checkpoint of this trainer (input flags " +
                std::to_string(h.flags) + ")";
        return false;
    }
    if ((h.flags == FLAG_MIRRORED) != arch.mirrored) {
        fclose(f);
        error = path + ": a checkpoint of " + (h.flags ? "mirrored" : "plain") +
                " inputs, this run trains " + (arch.mirrored ? "mirrored" : "plain") +
                " ones (-mirror)";
        return false;
    }
    const size_t params = arch.params();
    // For 256 neurons and one bucket params is 197377, so a file has 56 + 12 * 197377 = 2368580
    // bytes, or 2368572 with the older header. The exact match refuses both cut-off files and ones
    // with bytes left over.
    const size_t want = h.bytes + 3 * params * sizeof(float);
    if (h.params != params || size_t(st.st_size) != want) {
        fclose(f);
        error = path + ": not a checkpoint of this trainer (" + std::to_string(st.st_size) +
                " bytes, one has " + std::to_string(want) + ")";
        return false;
    }
    bool ok = fseek(f, long(h.bytes), SEEK_SET) == 0;
    for (float* vec : {w, m, v}) ok = ok && fread(vec, sizeof(float), params, f) == params;
    fclose(f);
    if (!ok) {
        error = path + ": read error";
        return false;
    }
    // Adam's second moments are averages of squares and cannot be negative. The test is !(v >= 0)
    // rather than v < 0 because a NaN fails every comparison and so is caught too; infinity would
    // pass it and needs its own test.
    for (size_t i = 0; i < params; ++i)
        if (!std::isfinite(w[i]) || !std::isfinite(m[i]) || !(v[i] >= 0) || std::isinf(v[i])) {
            error = path + ": not a checkpoint of this trainer (a weight or moment is not finite)";
            return false;
        }
    // Assigned last, so a failed read leaves the caller's info as it was, even when the vectors
    // are already overwritten.
    info = h.info;
    return true;
}

} // namespace train
