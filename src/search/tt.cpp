// The transposition table.  One bucket is one 64-byte block, so a probe reads a
// single cache line; the bucket count is a power of two so the index is a mask.
#include "search/tt.h"

#include <cstdlib>
#include <cstring>

#include "shell/services.h"

namespace search {

HashTable tt = {0, 0, 0, nullptr};

namespace {

constexpr int MATE_BOUND = 31799;  // scores beyond this carry a mate distance
constexpr int STORE_LIMIT = 32500; // converted scores beyond this are never stored

inline HashEntry* bucket_of(const HashTable& t, uint64_t key) {
    uint32_t lo = uint32_t(key);
    return t.data + size_t(lo & uint32_t(t.mask)) * 4;
}

inline bool holds(const HashEntry& e, uint64_t key) {
    return e.key_lo == uint32_t(key) && e.key_hi == uint32_t(key >> 32);
}

} // namespace

uint64_t tt_bucket_count(int megabytes) {
    if (megabytes < 1) return 0;
    // 64-bit arithmetic: the largest Hash value the protocol allows, 4096 MB, is
    // 2^26 buckets and 2^32 bytes.
    uint64_t requested = uint64_t(megabytes) * 16384;
    uint64_t n = uint64_t(double(requested) * 0.51);
    if (n < 1) n = 1;
    uint64_t x = n - 1;
    x |= x >> 1;
    x |= x >> 2;
    x |= x >> 4;
    x |= x >> 8;
    x |= x >> 16;
    x |= x >> 32;
    return x + 1;
}

bool tt_alloc(HashTable& t, int megabytes) {
    t.data = nullptr;
    t.buckets = 0;
    t.mask = 0;
    t.generation = 0;
    uint64_t buckets = tt_bucket_count(megabytes);
    // The bucket count must fit the table's 32-bit fields.
    if (buckets == 0 || buckets > (uint64_t(1) << 30)) return false;
    void* mem = std::aligned_alloc(64, size_t(buckets) * 64);
    if (!mem) return false;
    t.data = static_cast<HashEntry*>(mem);
    t.buckets = int32_t(buckets);
    t.mask = int32_t(buckets - 1);
    shell::log_write("Total hash entries: %d\n", t.buckets);
    shell::log_write("Total size used: %lld\n", (long long)buckets * 64);
    return true;
}

void tt_free(HashTable& t) {
    std::free(t.data);
    t.data = nullptr;
    t.buckets = 0;
    t.mask = 0;
}

void tt_clear(HashTable& t) {
    if (!t.data) return;
    std::memset(static_cast<void*>(t.data), 0, size_t(t.buckets) * 64);
    t.generation = 0;
}

void tt_new_search(HashTable& t) {
    t.generation = (t.generation + 1) & 255;
}

const HashEntry* tt_probe(const HashTable& t, uint64_t key) {
    if (!t.data) return nullptr;
    const HashEntry* b = bucket_of(t, key);
    for (int i = 0; i < 4; i++)
        if (holds(b[i], key)) return &b[i];
    return nullptr;
}

void tt_store(HashTable& t, uint64_t key, int depth, int score, int flags, int move) {
    if (!t.data) return;
    if (score < -STORE_LIMIT || score > STORE_LIMIT) return;
    HashEntry* b = bucket_of(t, key);
    const int g = t.generation;
    HashEntry* victim = &b[0];
    for (int i = 0; i < 4; i++) {
        HashEntry& e = b[i];
        if ((e.key_lo == 0 && e.key_hi == 0) || holds(e, key)) {
            e.key_lo = uint32_t(key);
            e.key_hi = uint32_t(key >> 32);
            e.depth = int16_t(depth);
            e.score = int16_t(score);
            e.flags = int8_t(flags);
            e.generation = uint8_t(g);
            if (move) e.move = int16_t(move);
            return;
        }
        if (i == 0) continue;
        // Entries from earlier searches go first; among equals, the shallowest.
        int v = (e.depth < victim->depth ? 1 : 0) + (victim->generation == g ? 2 : 0) -
                (e.generation == g ? 2 : 0);
        if (v > 0) victim = &e;
    }
    victim->key_lo = uint32_t(key);
    victim->key_hi = uint32_t(key >> 32);
    victim->depth = int16_t(depth);
    victim->score = int16_t(score);
    victim->flags = int8_t(flags);
    victim->generation = uint8_t(g);
    victim->move = int16_t(move);
}

int score_to_tt(int score, int ply) {
    if (score > MATE_BOUND) return score + ply;
    if (score < -MATE_BOUND) return score - ply;
    return score;
}

int score_from_tt(int score, int ply) {
    if (score > MATE_BOUND) return score - ply;
    if (score < -MATE_BOUND) return score + ply;
    return score;
}

} // namespace search
