// Checking datagen's records and reading record files.
#include "train/records.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

namespace train {

namespace {

// A piece code has the type, 1 to 6, in its low three bits and the colour in bit 3, so the kings
// are 6 and 14.
constexpr int WHITE_KING = 6, BLACK_KING = 8 + 6;
constexpr uintptr_t HUGE_PAGE = uintptr_t(2) << 20;

// Checks the 32 bytes at b and unpacks them into r; returns false with the
// reason in why (cap bytes) when datagen never writes such a record.
bool unpack(const unsigned char* b, Record& r, char* why, size_t cap) {
    // One bit a square, the first byte holding squares 0 to 7.
    uint64_t occ = 0;
    for (int i = 0; i < 8; ++i) occ |= uint64_t(b[i]) << (8 * i);
    const int count = __builtin_popcountll(occ);
    // This must come before the loop below: the codes fill 16 bytes, two to a byte, so more pieces
    // than that would read on into the score.
    if (count > MAX_PIECES) {
        snprintf(why, cap, "%d occupied squares, at most %d", count, MAX_PIECES);
        return false;
    }
    int kings[2] = {0, 0};
    int k = 0;
    // rest &= rest - 1 clears the lowest set bit, so nibble k belongs to the k-th occupied square
    // counted upwards. With pieces on squares 4 and 60 only, nibble 0 is the one on 4 and nibble 1
    // the one on 60.
    for (uint64_t rest = occ; rest; rest &= rest - 1, ++k) {
        // Even k is the low half of a byte, odd k the high half: k = 5 reads the high half of
        // b[10].
        const int code = (b[8 + k / 2] >> ((k & 1) * 4)) & 15;
        const int type = code & 7;
        // Refuses the codes 0, 7, 8 and 15.
        if (type < 1 || type > 6) {
            snprintf(why, cap, "piece code %d on square %d is no colour and type", code,
                     __builtin_ctzll(rest));
            return false;
        }
        if (code == WHITE_KING) ++kings[0];
        if (code == BLACK_KING) ++kings[1];
    }
    // k goes on from the piece count, so each unused nibble has to be 0.
    for (; k < 2 * 16; ++k)
        if ((b[8 + k / 2] >> ((k & 1) * 4)) & 15) {
            snprintf(why, cap, "a piece code in nibble %d, beyond its %d occupied squares", k,
                     count);
            return false;
        }
    if (kings[0] != 1 || kings[1] != 1) {
        snprintf(why, cap, "%d white and %d black kings, not one each", kings[0], kings[1]);
        return false;
    }
    if (b[26] > 2) {
        snprintf(why, cap, "result %d, not 0 (loss), 1 (draw) or 2 (win)", b[26]);
        return false;
    }
    if (b[27] > 1) {
        snprintf(why, cap, "side to move %d, not 0 (white) or 1 (black)", b[27]);
        return false;
    }
    // r is written only once every check has passed; a refused record leaves it unchanged.
    r.occ = occ;
    memcpy(r.nibbles, b + 8, 16);
    // Joined as unsigned and then reinterpreted as signed: the bytes 9C FF give 0xFF9C, which is
    // -100.
    r.score = int16_t(uint16_t(b[24] | b[25] << 8));
    r.result = b[26];
    r.stm = b[27];
    r.ply = uint16_t(b[28] | b[29] << 8);
    r.flags = b[30];
    r.pieces = uint8_t(count);
    return true;
}

} // namespace

// out needs room for n / RECORD_BYTES records. Parsing stops at the first bad one, with those
// before it already unpacked; bytes after the last whole record are only counted, so 100 bytes
// give 3 records and 4 torn bytes.
ParseReport parse_records(const unsigned char* bytes, size_t n, Record* out) {
    ParseReport rep;
    const size_t whole = n / RECORD_BYTES;
    rep.torn_bytes = n % RECORD_BYTES;
    for (size_t i = 0; i < whole; ++i) {
        if (!unpack(bytes + i * RECORD_BYTES, out[i], rep.why, sizeof rep.why)) {
            rep.ok = false;
            rep.bad_record = i;
            return rep;
        }
        rep.records = i + 1;
    }
    return rep;
}

namespace {

struct FileCloser {
    void operator()(FILE* f) const { fclose(f); }
};

} // namespace

// max_records 0 means no limit; otherwise the first records in the order of paths are taken: of
// two files of 100 each, a limit of 150 takes 100 and 50. out is to be used only after true, since
// a later failure leaves it sized but partly filled.
bool read_record_files(const std::vector<std::string>& paths, size_t max_records,
                       std::vector<Record>& out, std::string& error, FILE* warnings) {
    char text[512];
    // The sizes first: one allocation for everything, and a missing file is
    // found before any reading.
    std::vector<size_t> counts;
    size_t total = 0;
    for (const std::string& p : paths) {
        struct stat st;
        if (stat(p.c_str(), &st) != 0) {
            error = p + ": " + strerror(errno);
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            error = p + ": not a regular file";
            return false;
        }
        const size_t size = size_t(st.st_size);
        // A torn end is no error, and a null warnings only silences the message; the division
        // below leaves those bytes out.
        if (size % RECORD_BYTES && warnings) {
            fprintf(warnings,
                    "warning: %s: %zu bytes is not a whole number of %zu-byte records: the last "
                    "%zu bytes (a record torn by an interrupted write) are skipped\n",
                    p.c_str(), size, RECORD_BYTES, size % RECORD_BYTES);
        }
        counts.push_back(size / RECORD_BYTES);
        total += size / RECORD_BYTES;
    }
    // The limit is applied before the index check, so a data set too large to index can still be
    // used in part.
    if (max_records && total > max_records) total = max_records;
    if (total == 0) {
        error = "no training records in";
        for (const std::string& p : paths) error += " " + p;
        return false;
    }
    // Records are addressed by uint32_t indices elsewhere in the trainer.
    if (total > size_t(UINT32_MAX)) {
        snprintf(text, sizeof text, "%zu records, more than the %u the trainer indexes", total,
                 UINT32_MAX);
        error = text;
        return false;
    }
    try {
        out.clear();
        // reserve only obtains the memory. The advice has to come before resize, which writes to
        // the pages for the first time and so is when they are really allocated.
        out.reserve(total);
        // The trainer reads the records in random order: huge pages spare it
        // most of the address translation misses (a hint; nothing depends on
        // it being taken).
        const uintptr_t from = (uintptr_t(out.data()) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
        // The start is rounded up and the end down, so that only whole 2 MB pages inside the array
        // are advised: from 3 MB to 9 MB that is 4 to 8. A small array has none, and the call is
        // left out.
        const uintptr_t to = (uintptr_t(out.data() + total)) & ~(HUGE_PAGE - 1);
        if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
        out.resize(total);
    } catch (const std::bad_alloc&) {
        snprintf(text, sizeof text, "no memory for %zu records (%zu MB)", total,
                 total * sizeof(Record) >> 20);
        error = text;
        return false;
    }

    constexpr size_t CHUNK = size_t(1) << 16; // records read at a time
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[CHUNK * RECORD_BYTES]);
    size_t at = 0;
    for (size_t f = 0; f < paths.size() && at < total; ++f) {
        const std::string& p = paths[f];
        // The last file used may be cut short by the limit; at is the number of records the files
        // before it have filled.
        const size_t want = counts[f] < total - at ? counts[f] : total - at;
        if (want == 0) continue;
        std::unique_ptr<FILE, FileCloser> file(fopen(p.c_str(), "rb"));
        if (!file) {
            error = p + ": " + strerror(errno);
            return false;
        }
        for (size_t done = 0; done < want;) {
            const size_t n = want - done < CHUNK ? want - done : CHUNK;
            // Only whole records are asked for, never more than the file held
            // when it was measured.
            const size_t got = fread(buffer.get(), 1, n * RECORD_BYTES, file.get());
            // The file can have shrunk since stat; going on would leave records in out that were
            // never read.
            if (got != n * RECORD_BYTES) {
                snprintf(text, sizeof text,
                         "%s: %s after %zu records (the file is shorter than it was)", p.c_str(),
                         ferror(file.get()) ? "read error" : "ends", done + got / RECORD_BYTES);
                error = text;
                return false;
            }
            const ParseReport rep = parse_records(buffer.get(), got, out.data() + at + done);
            if (!rep.ok) {
                // bad_record counts within the chunk, so done is added to give the record's place
                // in the file, from 0: the sixth of the second chunk is 65536 + 5 = 65541.
                snprintf(text, sizeof text, "%s: record %zu is not a training record: %s",
                         p.c_str(), done + rep.bad_record, rep.why);
                error = text;
                return false;
            }
            done += n;
        }
        at += want;
    }
    return true;
}

} // namespace train
