// The transposition table: buckets of four 16-byte entries, one 64-byte block each.
#pragma once
#include <cstdint>

namespace search {

struct HashEntry {
    uint32_t key_lo;
    uint32_t key_hi;
    int16_t score;
    int16_t move;
    int16_t depth;
    int8_t flags; // 1 upper bound, 2 lower bound, 3 exact
    uint8_t generation;
};

struct HashTable {
    int32_t buckets;
    int32_t mask;
    int32_t generation;
    HashEntry* data; // buckets * 4 entries; null when the table is off
};

extern HashTable tt;

// Buckets a table of the given size gets: the power of two at or above 51 % of
// the request (a power-of-two size is used exactly).  0 below 1 MB.
uint64_t tt_bucket_count(int megabytes);
// Returns false (and leaves the table off) when the memory cannot be had.
bool tt_alloc(HashTable& t, int megabytes);
void tt_free(HashTable& t);
void tt_clear(HashTable& t);
void tt_new_search(HashTable& t);
const HashEntry* tt_probe(const HashTable& t, uint64_t key);
void tt_store(HashTable& t, uint64_t key, int depth, int score, int flags, int move);
int score_to_tt(int score, int ply);
int score_from_tt(int score, int ply);

} // namespace search
