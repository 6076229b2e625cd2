// The training records: a position comes back from its 32 bytes as it went
// in, a file's records become White-view samples with its games told apart, a
// torn last record is skipped with a warning, and a file with a record
// datagen could not have written is refused whole, with the record and why.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "board/position.h"
#include "support/engine.h"
#include "tune/records.h"

namespace {

class RecordsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { test_support::init_engine(); }
};

using Bytes = std::vector<uint8_t>;

std::string board_of(const board::Position& p) {
    char fen[96];
    board::write_fen(p, fen);
    return fen;
}

// The record of a FEN, appended to out.
void add_record(Bytes& out, const char* fen, int score, int result, int ply, bool chess960) {
    board::Position p;
    EXPECT_EQ(board::read_fen(p, fen, true), nullptr) << fen;
    const size_t at = out.size();
    out.resize(at + tune::RECORD_BYTES);
    tune::encode_record(p, score, result, ply, chess960, out.data() + at);
}

struct Read {
    tune::RecordSummary summary;
    std::vector<tune::Sample> samples;
    std::vector<uint8_t> starts;
    std::string err;
};

// Reads bytes as a file of exactly that length (reading past it would be an
// error the sanitizer builds report).
Read read_bytes(const Bytes& bytes, size_t kept_before = 0) {
    Read r;
    r.samples.resize(kept_before);
    r.starts.resize(kept_before);
    FILE* in = bytes.empty() ? fopen("/dev/null", "rb")
                             : fmemopen(const_cast<uint8_t*>(bytes.data()), bytes.size(), "rb");
    FILE* err = tmpfile();
    r.summary = tune::read_records(in, "data.bin", r.samples, &r.starts, err);
    fclose(in);
    rewind(err);
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, err)) > 0) r.err.append(buf, n);
    fclose(err);
    return r;
}

TEST_F(RecordsTest, APositionComesBackAsItWentIn) {
    const struct {
        const char* fen;
        int score, result, ply;
        bool chess960;
    } cases[] = {
        // Castling rights and the en-passant square are not kept.
        {"rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w - - 0 2", 31, 1, 2, false},
        {"4k3/8/8/8/8/8/4P3/4K3 b - - 0 1", -29000, 0, 399, false},
        {"bqnrkrnb/pppppppp/8/8/8/8/PPPPPPPP/BQNRKRNB b - - 0 1", 29000, 2, 300, true},
        // Every nibble used: 32 men, a promoted queen among them.
        {"rnbqkbnr/pppppppp/8/8/8/Q7/PPPPPPP1/RNBQKBNR w - - 0 1", -1, 2, 65535, false},
        {"8/8/8/3k4/8/8/8/K7 w - - 0 1", 0, 1, 0, false},
    };
    for (const auto& c : cases) {
        Bytes bytes;
        add_record(bytes, c.fen, c.score, c.result, c.ply, c.chess960);
        tune::Record r;
        ASSERT_EQ(tune::decode_record(bytes.data(), r), nullptr) << c.fen;
        board::Position want;
        board::read_fen(want, c.fen);
        EXPECT_EQ(board_of(r.pos), board_of(want)) << c.fen;
        EXPECT_EQ(r.pos.incheck, want.incheck) << c.fen;
        EXPECT_EQ(r.score, c.score) << c.fen;
        EXPECT_EQ(r.result, c.result) << c.fen;
        EXPECT_EQ(r.ply, c.ply) << c.fen;
        EXPECT_EQ(r.chess960, c.chess960) << c.fen;
    }
}

// Two games: one of three records, White to move first, then one of one.
Bytes two_games() {
    Bytes b;
    add_record(b, "4k3/8/8/8/8/8/4PP2/4K3 w - - 0 1", 150, 2, 10, false);
    add_record(b, "4k3/8/8/8/8/5P2/4P3/4K3 b - - 0 1", -160, 0, 11, false);
    add_record(b, "4k3/8/8/8/8/5P2/4P3/4K3 w - - 0 1", 140, 2, 14, false);
    add_record(b, "4k3/8/8/8/8/5P2/4P3/4K3 b - - 0 1", 0, 1, 12, false); // ply back down
    return b;
}

TEST_F(RecordsTest, ReadsSamplesFromWhitesViewAndTellsTheGamesApart) {
    Read r = read_bytes(two_games());
    EXPECT_EQ(r.summary.fault, nullptr);
    EXPECT_EQ(r.summary.records, 4);
    EXPECT_EQ(r.summary.torn_bytes, 0);
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(r.samples.size(), 4u);
    const float white[] = {1.0f, 1.0f, 1.0f, 0.5f};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r.samples[size_t(i)].result, white[i]) << i;
    EXPECT_EQ(r.samples[1].pos.ctm & 1, 1);
    EXPECT_EQ(r.starts, (std::vector<uint8_t>{1, 0, 0, 1}));

    // A game starts where the ply does not grow, the men grow or the setup
    // changes.
    tune::Record a{}, b{};
    board::read_fen(a.pos, "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    b.pos = a.pos;
    a.ply = 20;
    const struct {
        int ply;
        const char* fen;
        bool chess960, starts;
    } next[] = {{21, nullptr, false, false}, {20, nullptr, false, true},
                {5, nullptr, false, true},   {21, "4k3/8/8/8/8/8/3PP3/4K3 w - - 0 1", false, true},
                {21, nullptr, true, true},   {30, "4k3/8/8/8/8/8/8/4K3 w - - 0 1", false, false}};
    for (const auto& c : next) {
        if (c.fen) board::read_fen(b.pos, c.fen);
        b.ply = c.ply;
        b.chess960 = c.chess960;
        EXPECT_EQ(tune::starts_game(a, b), c.starts) << c.ply << " " << (c.fen ? c.fen : "");
        b.pos = a.pos;
    }
}

TEST_F(RecordsTest, ATornLastRecordIsSkippedWithAWarning) {
    for (size_t torn : {1, 17, 31}) {
        Bytes bytes = two_games();
        bytes.resize(bytes.size() + torn, 0xAB);
        Read r = read_bytes(bytes);
        EXPECT_EQ(r.summary.fault, nullptr) << torn;
        EXPECT_EQ(r.summary.records, 4) << torn;
        EXPECT_EQ(r.summary.torn_bytes, long(torn));
        EXPECT_EQ(r.samples.size(), 4u) << torn;
        EXPECT_NE(r.err.find("data.bin: the last " + std::to_string(torn) +
                             " bytes are not a whole record"),
                  std::string::npos)
            << r.err;
    }
    // A file longer than the reader's buffer, torn: one game of 10,000
    // positions, read whole across the buffer's refills.
    Bytes record, many;
    add_record(record, "4k3/8/8/8/8/8/4P3/4K3 b - - 0 1", 5, 0, 0, false);
    for (int ply = 0; ply < 10000; ++ply) {
        record[28] = uint8_t(ply), record[29] = uint8_t(ply >> 8);
        many.insert(many.end(), record.begin(), record.end());
    }
    many.resize(many.size() + 7, 0);
    Read long_file = read_bytes(many);
    EXPECT_EQ(long_file.summary.fault, nullptr);
    EXPECT_EQ(long_file.summary.records, 10000);
    EXPECT_EQ(long_file.summary.torn_bytes, 7);
    ASSERT_EQ(long_file.samples.size(), 10000u);
    EXPECT_EQ(long_file.samples.back().result, 1.0f);
    long starts = 0;
    for (uint8_t start : long_file.starts) starts += start;
    EXPECT_EQ(starts, 1);

    // Nothing but a torn record, and nothing at all.
    Read part = read_bytes(Bytes(20, 0));
    EXPECT_EQ(part.summary.fault, nullptr);
    EXPECT_EQ(part.summary.records, 0);
    EXPECT_EQ(part.summary.torn_bytes, 20);
    Read none = read_bytes(Bytes());
    EXPECT_EQ(none.summary.fault, nullptr);
    EXPECT_EQ(none.summary.records + none.summary.torn_bytes, 0);
    EXPECT_EQ(none.err, "");
}

TEST_F(RecordsTest, ARecordDatagenCouldNotHaveWrittenRefusesTheFile) {
    // Changes to the third record of two_games(): White to move, a white king
    // on e1, pawns on e2 and f3, the black king on e8 (nibbles 6 1 1 14).
    struct Byte {
        int offset;
        uint8_t value;
    };
    const struct {
        std::vector<Byte> bytes;
        const char* why;
    } cases[] = {
        {{{8, 0x17}}, "an occupied square's code names no piece"}, // e2: type 7
        {{{9, 0xE0}}, "an occupied square's code names no piece"}, // f3: code 0
        {{{9, 0x81}}, "an occupied square's code names no piece"}, // e8: black, type 0
        {{{0, 0xFF}}, "an occupied square's code names no piece"}, // more men than codes
        {{{10, 0x01}}, "a nibble past the last occupied square is not 0"},
        {{{23, 0x10}}, "a nibble past the last occupied square is not 0"},
        {{{0, 0xFF}, {1, 0xFF}, {2, 0xFF}, {3, 0xFF}, {4, 0xFF}}, "more than 32 occupied squares"},
        {{{24, 0x49}, {25, 0x71}}, "the score is beyond 29000 in magnitude"}, // 29001
        {{{25, 0x80}}, "the score is beyond 29000 in magnitude"},             // -32628
        {{{26, 3}}, "the result is not 0, 1 or 2"},
        {{{27, 2}}, "the side to move is not 0 or 1"},
        {{{30, 2}}, "unknown flags"},
        {{{31, 1}}, "the reserved byte is not 0"},
        {{{9, 0xD1}}, "each side needs exactly one king"},            // e8 a black queen
        {{{8, 0x66}}, "each side needs exactly one king"},            // e2 a second white king
        {{{0, 0x30}, {2, 0x00}}, "a pawn on the first or last rank"}, // f3 to f1
        {{{2, 0x00}, {6, 0x20}}, "the side not to move is in check"}, // f3 to f7
    };
    for (const auto& c : cases) {
        Bytes bytes = two_games();
        for (const Byte& b : c.bytes) bytes[2 * tune::RECORD_BYTES + size_t(b.offset)] = b.value;
        Read r = read_bytes(bytes, 2);
        EXPECT_STREQ(r.summary.fault, c.why) << c.bytes[0].offset;
        EXPECT_EQ(r.err, std::string("data.bin: record 2 (byte 64): ") + c.why +
                             ": not a file of 32-byte records\n")
            << c.bytes[0].offset;
        // What the caller had is kept, and nothing of the file is added.
        EXPECT_EQ(r.samples.size(), 2u);
        EXPECT_EQ(r.starts.size(), 2u);
    }
    // The first bad record is the one named, wherever it is.
    Bytes late = two_games();
    late[3 * tune::RECORD_BYTES + 26] = 9;
    EXPECT_NE(read_bytes(late).err.find("record 3 (byte 96)"), std::string::npos);
}

} // namespace
