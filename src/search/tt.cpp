// The transposition table.  One bucket is one 64-byte block, so a probe reads a
// single cache line; the bucket count is a power of two so the index is a mask.
#include "search/tt.h"

#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "core/log.h"

namespace search {

HashTable tt = {0, 0, 0, nullptr};

namespace {

constexpr int STORE_LIMIT = 32500; // converted scores beyond this are never stored
constexpr size_t LARGE_PAGE = size_t(2) << 20;

inline uint64_t pack_entry(int score, int move, int depth, Bound bound, int generation) {
    return uint64_t(uint16_t(score)) | uint64_t(uint16_t(move)) << 16 |
           uint64_t(uint16_t(depth)) << 32 | uint64_t(uint8_t(bound)) << 48 |
           uint64_t(uint8_t(generation)) << 56;
}

inline HashEntry unpack_entry(uint64_t d) {
    return {int16_t(uint16_t(d)), int16_t(uint16_t(d >> 16)), int16_t(uint16_t(d >> 32)),
            Bound(int8_t(uint8_t(d >> 48))), uint8_t(d >> 56)};
}

// One slot read once: its key (0 for an empty slot) and its fields.
struct SlotView {
    uint64_t key;
    uint64_t data;
};

inline SlotView view(const HashSlot& s) {
    uint64_t c = s.check.load(std::memory_order_relaxed);
    uint64_t d = s.data.load(std::memory_order_relaxed);
    return {c ^ d, d};
}

inline void write(HashSlot& s, uint64_t key, uint64_t data) {
    s.check.store(key ^ data, std::memory_order_relaxed);
    s.data.store(data, std::memory_order_relaxed);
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
    static_assert(sizeof(HashSlot) == 16 && std::atomic<uint64_t>::is_always_lock_free);
    // A table of 2 MB or more lies on 2 MB boundaries and asks for large pages:
    // nearly every probe lands on a different page, and with small pages the
    // address translation misses as often as the cache does.
    const size_t bytes = size_t(buckets) * 64;
    const size_t align = bytes >= LARGE_PAGE ? LARGE_PAGE : 64;
    void* mem = std::aligned_alloc(align, bytes);
    if (!mem) return false;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (align == LARGE_PAGE) madvise(mem, bytes, MADV_HUGEPAGE);
#endif
    t.data = static_cast<HashSlot*>(mem);
    t.buckets = int32_t(buckets);
    t.mask = int32_t(buckets - 1);
    core::log_write("Total hash entries: %d\n", t.buckets);
    core::log_write("Total size used: %lld\n", (long long)buckets * 64);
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

std::optional<HashEntry> tt_probe(const HashTable& t, uint64_t key) {
    if (!t.data) return std::nullopt;
    const HashSlot* b = tt_bucket(t, key);
    for (int i = 0; i < 4; i++) {
        SlotView v = view(b[i]);
        if (v.key == key) return unpack_entry(v.data);
    }
    return std::nullopt;
}

void tt_store(HashTable& t, uint64_t key, int depth, int score, Bound bound, int move) {
    if (!t.data) return;
    if (score < -STORE_LIMIT || score > STORE_LIMIT) return;
    HashSlot* b = tt_bucket(t, key);
    const int g = t.generation;
    int victim = 0;
    HashEntry victim_entry = unpack_entry(view(b[0]).data);
    for (int i = 0; i < 4; i++) {
        SlotView v = view(b[i]);
        HashEntry e = unpack_entry(v.data);
        if (v.key == 0 || v.key == key) {
            // A store without a move keeps the move the entry had.
            int kept = move ? move : e.move;
            write(b[i], key, pack_entry(score, kept, depth, bound, g));
            return;
        }
        if (i == 0) continue;
        // Entries from earlier searches go first; among equals, the shallowest.
        int r = (e.depth < victim_entry.depth ? 1 : 0) + (victim_entry.generation == g ? 2 : 0) -
                (e.generation == g ? 2 : 0);
        if (r > 0) {
            victim = i;
            victim_entry = e;
        }
    }
    write(b[victim], key, pack_entry(score, move, depth, bound, g));
}

int tt_hashfull(const HashTable& t) {
    if (!t.data) return 0;
    const size_t sample = size_t(t.buckets) * 4 < 1000 ? size_t(t.buckets) * 4 : 1000;
    int used = 0;
    for (size_t i = 0; i < sample; i++) {
        SlotView v = view(t.data[i]);
        if (v.key != 0 && unpack_entry(v.data).generation == uint8_t(t.generation)) used++;
    }
    return sample ? int(used * 1000 / sample) : 0;
}

int tt_slot_of(const HashTable& t, uint64_t key) {
    if (!t.data) return -1;
    const HashSlot* b = tt_bucket(t, key);
    for (int i = 0; i < 4; i++)
        if (view(b[i]).key == key) return i;
    return -1;
}

HashEntry tt_entry_at(const HashTable& t, size_t slot) {
    return unpack_entry(view(t.data[slot]).data);
}

// Decided scores carry a distance from the node: the mate scores and the
// endgame tables' wins and losses.
int score_to_tt(int score, int ply) {
    if (score > DECIDED_SCORE) return score + ply;
    if (score < -DECIDED_SCORE) return score - ply;
    return score;
}

int score_from_tt(int score, int ply) {
    if (score > DECIDED_SCORE) return score - ply;
    if (score < -DECIDED_SCORE) return score + ply;
    return score;
}

} // namespace search
