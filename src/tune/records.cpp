// The training records: packing a position into 32 bytes, and reading them
// back with every field checked, since a file of another form (a text data
// set, a cut or shifted copy) would otherwise decode into nonsense positions.
#include "tune/records.h"

#include <cstring>

#include "board/general/bitboard.h"

namespace tune {

namespace {

constexpr int MAX_MEN = 32; // the nibbles of 16 bytes
// Records read at a time: the buffer is the only allocation of a read.
constexpr size_t CHUNK_RECORDS = 4096;

// Even n is the low half of its byte, odd n the high half: n = 5 reads the upper four bits of
// in[10].
int nibble(const uint8_t* in, int n) {
    return (in[8 + n / 2] >> (4 * (n & 1))) & 15;
}

int men(const board::Position& p) {
    return board::popcount(board::occupied(p));
}

// The board field of a FEN from one letter (or 0) per square.
void board_field(const char* squares, char* out) {
    // A FEN starts at the eighth rank while square 0 is a1, so the ranks run downwards. A rank
    // with only a white king on its fifth file becomes "4K3".
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const char c = squares[8 * rank + file];
            if (!c) {
                ++empty;
                continue;
            }
            if (empty) *out++ = char('0' + empty), empty = 0;
            *out++ = c;
        }
        if (empty) *out++ = char('0' + empty);
        if (rank) *out++ = '/';
    }
    *out = '\0';
}

} // namespace

// The caller keeps to at most 32 men, a score within RECORD_SCORE_LIMIT and a result of 0 to 2:
// decode_record refuses anything else, and the nibble of a 33rd man would land in byte 24, the
// score.
void encode_record(const board::Position& p, int score, int result, int ply, bool chess960,
                   uint8_t* out) {
    // The nibbles are ORed in below, and decode_record insists on zeros in the unused ones and in
    // byte 31.
    memset(out, 0, RECORD_BYTES);
    const board::Bitboard occ = board::occupied(p);
    for (int i = 0; i < 8; ++i) out[i] = uint8_t(occ >> (8 * i));
    int n = 0;
    for (board::Bitboard b = occ; b; ++n) {
        const int s = board::pop_lowest(b);
        const int colour = (p.pieces[board::WHITE][0] & board::bit(s)) ? 0 : 1;
        const int code = colour * 8 + board::piece_on(p, colour, s);
        out[8 + n / 2] |= uint8_t(n & 1 ? code << 4 : code);
    }
    // Negative scores are kept in two's complement: -2 is 0xFFFE, stored as FE FF, and the int16_t
    // cast in decode_record brings the sign back.
    const uint16_t s16 = uint16_t(int16_t(score));
    out[24] = uint8_t(s16);
    out[25] = uint8_t(s16 >> 8);
    out[26] = uint8_t(result);
    out[27] = uint8_t(p.ctm & 1);
    out[28] = uint8_t(ply);
    out[29] = uint8_t(ply >> 8);
    out[30] = chess960 ? 1 : 0;
}

const char* decode_record(const uint8_t* in, Record& out) {
    board::Bitboard occ = 0;
    for (int i = 0; i < 8; ++i) occ |= board::Bitboard(in[i]) << (8 * i);
    // Checked before any nibble is read, as a 33rd would be taken from the score's bytes.
    if (board::popcount(occ) > MAX_MEN) return "more than 32 occupied squares";
    char squares[64] = {};
    int n = 0;
    for (board::Bitboard b = occ; b; ++n) {
        const int s = board::pop_lowest(b);
        const int code = nibble(in, n), type = code & 7;
        // Keeps the index into the piece letters below to real piece types.
        if (type < board::PAWN || type > board::KING)
            return "an occupied square's code names no piece";
        squares[s] = (code & 8 ? board::fen_black : board::fen_white)[type];
    }
    // n goes on from the count of occupied squares.
    for (; n < MAX_MEN; ++n)
        if (nibble(in, n)) return "a nibble past the last occupied square is not 0";
    const int score = int16_t(uint16_t(in[24] | in[25] << 8));
    if (score > RECORD_SCORE_LIMIT || score < -RECORD_SCORE_LIMIT)
        return "the score is beyond 29000 in magnitude";
    if (in[26] > 2) return "the result is not 0, 1 or 2";
    if (in[27] > 1) return "the side to move is not 0 or 1";
    if (in[30] & ~1) return "unknown flags";
    if (in[31]) return "the reserved byte is not 0";

    // The board field takes at most 71 characters (64 squares, 7 slashes) and the tail 10, so 82
    // bytes with the terminator.
    char fen[96];
    board_field(squares, fen);
    strcat(fen, in[27] ? " b - - 0 1" : " w - - 0 1");
    if (const char* fault = board::read_fen(out.pos, fen)) return fault;
    if (const char* fault = position_fault(out.pos)) return fault;
    out.score = score;
    out.result = in[26];
    out.ply = in[28] | in[29] << 8;
    out.chess960 = (in[30] & 1) != 0;
    return nullptr;
}

// Captures only remove men and plies rise within a game, so an equal ply also means a new one; a
// gap in the plies does not.
bool starts_game(const Record& a, const Record& b) {
    return b.ply <= a.ply || men(b.pos) > men(a.pos) || b.chess960 != a.chess960;
}

RecordSummary read_records(FILE* in, const char* name, std::vector<Sample>& out,
                           std::vector<uint8_t>* game_starts, FILE* err) {
    RecordSummary sum{0, 0, nullptr};
    // The caller's vectors may already hold entries: a refused file is undone by cutting back to
    // these sizes.
    const size_t kept = out.size(), kept_starts = game_starts ? game_starts->size() : 0;
    std::vector<uint8_t> buffer(CHUNK_RECORDS * RECORD_BYTES);
    size_t have = 0; // bytes in the buffer, less than one record between reads
    Record last{}, r;
    for (;;) {
        const size_t got = fread(buffer.data() + have, 1, buffer.size() - have, in);
        have += got;
        const size_t whole = have / RECORD_BYTES;
        for (size_t i = 0; i < whole; ++i) {
            if (const char* why = decode_record(buffer.data() + i * RECORD_BYTES, r)) {
                fprintf(err, "%s: record %ld (byte %ld): %s: not a file of %zu-byte records\n",
                        name, sum.records, sum.records * long(RECORD_BYTES), why, RECORD_BYTES);
                sum.fault = why;
                break;
            }
            // Turned to White's view: with Black to move, a result of 2 (a win for Black) gives 2
            // - 2 = 0, stored as 0.0.
            const int white = (r.pos.ctm & 1) ? 2 - r.result : r.result;
            out.push_back({r.pos, 0.5f * float(white)});
            // The first record is tested for before starts_game, since last holds no record yet.
            if (game_starts) game_starts->push_back(sum.records == 0 || starts_game(last, r));
            last = r;
            ++sum.records;
        }
        if (sum.fault) break;
        // Moves a partial record to the front for the next fread to complete: of 100 bytes, three
        // records are decoded and 4 bytes carried over.
        memmove(buffer.data(), buffer.data() + whole * RECORD_BYTES, have - whole * RECORD_BYTES);
        have -= whole * RECORD_BYTES;
        // Only an empty read ends the loop, not a short one; have is below RECORD_BYTES here, so
        // fread is always asked for something.
        if (got == 0) break;
    }
    if (!sum.fault && ferror(in)) {
        sum.fault = "read error";
        fprintf(err, "%s: read error after %ld records\n", name, sum.records);
    }
    if (sum.fault) {
        out.resize(kept);
        if (game_starts) game_starts->resize(kept_starts);
        return sum;
    }
    sum.torn_bytes = long(have);
    if (have)
        fprintf(err,
                "%s: the last %zu bytes are not a whole record (a record cut short, as an "
                "interrupted datagen leaves): skipped\n",
                name, have);
    return sum;
}

} // namespace tune
