// Writes the seed books of the book fuzz target into the directory given as the
// only argument.  A fuzzer that mutates random bytes never hits the key of a
// real position, so the seeds carry records of real positions for it to vary:
// short lines from the start, a cycle of knight moves, a full table.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/move.h"
#include "book/book.h"
#include "gen/movetext.h"
#include "harness.h"

namespace {

constexpr int RECORDS = 256;
book::BookEntry table[RECORDS];

// Key of the position after the moves of line (blank-separated) from the start.
uint64_t key_after(const char* line) {
    static board::Position game[64];
    board::read_fen(game[0], "");
    int ply = 0;
    char copy[256];
    snprintf(copy, sizeof copy, "%s", line);
    for (char* w = strtok(copy, " "); w; w = strtok(nullptr, " ")) {
        if (!gen::text_to_move(game[ply], game[ply + 1], w)) {
            fprintf(stderr, "book_seeds: bad move %s\n", w);
            exit(1);
        }
        ++ply;
    }
    return game[ply].key;
}

// Places the record where a lookup finds it: at key_lo & mask or the next free
// slot after it.
void put(const char* line, int score, int searched) {
    uint64_t key = key_after(line);
    int i = int(uint32_t(key)) & (RECORDS - 1);
    while (table[i].in_book && (table[i].key_lo != uint32_t(key) || table[i].key_hi != key >> 32))
        i = (i + 1) & (RECORDS - 1);
    table[i] = {uint32_t(key), uint32_t(key >> 32), int16_t(score), uint16_t(searched), 1, 0};
}

void write(const char* dir, const char* name, const void* data, size_t size) {
    char path[4096];
    snprintf(path, sizeof path, "%s/%s", dir, name);
    FILE* f = fopen(path, "wb");
    if (!f || fwrite(data, 1, size, f) != size) {
        fprintf(stderr, "book_seeds: cannot write %s\n", path);
        exit(1);
    }
    fclose(f);
}

void write_table(const char* dir, const char* name) {
    write(dir, name, table, sizeof table);
    memset(table, 0, sizeof table);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: fuzz_book_seeds DIR\n");
        return 2;
    }
    fuzz::start_engine();
    const char* dir = argv[1];

    put("", 20, 5);
    put("e2e4", 30, 4);
    put("d2d4", 10, 4);
    put("e2e4 e7e5", -20, 3);
    put("e2e4 c7c5", -50, 3);
    put("d2d4 d7d5", 0, 0);
    write_table(dir, "lines");

    // g1f3 g8f6 f3g1 f6g8 leads back to the start position.
    put("", 0, 5);
    put("g1f3", 5, 5);
    put("g1f3 g8f6", -5, 5);
    put("g1f3 g8f6 f3g1", 5, 5);
    write_table(dir, "cycle");

    // Every record occupied, none by a position of the game.
    for (int i = 0; i < 16; ++i) table[i] = {uint32_t(i), 0xDEADBEEFu, 0, 1, 1, 0};
    write(dir, "full", table, 16 * sizeof(book::BookEntry));
    memset(table, 0, sizeof table);

    uint64_t start = key_after("");
    table[0] = {uint32_t(start), uint32_t(start >> 32), 0, 1, 1, 0};
    write(dir, "one-record", table, sizeof(book::BookEntry));
    write(dir, "three-records", table, 3 * sizeof(book::BookEntry));
    write(dir, "one-byte", "\x01", 1);
    return 0;
}
