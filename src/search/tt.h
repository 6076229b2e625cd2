// The transposition table: buckets of four 16-byte entries, one 64-byte block
// each, shared by every search thread.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "search/scores.h"

namespace search {

// An entry as the search reads it.
struct HashEntry {
    int16_t score;
    int16_t move;
    int16_t depth;
    Bound bound;
    uint8_t generation;
};

// An entry as the table keeps it: two 64-bit words, each written whole.  The
// first is the key combined with the second, so an entry torn by two threads
// writing it at once (one word from each) fails its key check instead of
// pairing one position's key with another's move and score.
struct HashSlot {
    std::atomic<uint64_t> check; // key ^ data
    std::atomic<uint64_t> data;  // the HashEntry fields, packed
};

struct HashTable {
    int32_t buckets;
    int32_t mask;
    int32_t generation;
    HashSlot* data; // buckets * 4 slots; null when the table is off
};

// The engine's table: one for the process, shared by every worker.
extern HashTable tt;

// Buckets a table of the given size gets: the power of two at or above 51 % of
// the request (a power-of-two size is used exactly).  0 below 1 MB.
uint64_t tt_bucket_count(int megabytes);
// Returns false (and leaves the table off) when the memory cannot be had.
bool tt_alloc(HashTable& t, int megabytes);
void tt_free(HashTable& t);
// Empties the table; only while no search runs.
void tt_clear(HashTable& t);
void tt_new_search(HashTable& t);
std::optional<HashEntry> tt_probe(const HashTable& t, uint64_t key);
// The four slots of key's bucket, chosen by the low half of the key.
inline HashSlot* tt_bucket(const HashTable& t, uint64_t key) {
    return t.data + size_t(uint32_t(key) & uint32_t(t.mask)) * 4;
}
// Starts loading the bucket of key into the cache without waiting for it: a
// child's key is known at make move, well before its node probes the table,
// and the table is far larger than the caches.  The hint is the non-temporal
// one: many children are made only to be pruned, and their buckets must not
// push the evaluation caches out of the nearer cache levels (with the default
// hint the prefetch made the search slower, not faster).
inline void tt_prefetch(const HashTable& t, uint64_t key) {
    __builtin_prefetch(tt_bucket(t, key), 0, 0);
}
void tt_store(HashTable& t, uint64_t key, int depth, int score, Bound bound, int move);
// Per mille of the first 1,000 entries written in the current search.
int tt_hashfull(const HashTable& t);
int score_to_tt(int score, int ply);
int score_from_tt(int score, int ply);

// For tests of the replacement rule: the place of key within its bucket (0..3,
// -1 when absent) and the entry in a given slot of the table.
int tt_slot_of(const HashTable& t, uint64_t key);
HashEntry tt_entry_at(const HashTable& t, size_t slot);

} // namespace search
