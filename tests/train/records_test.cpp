// The training-record reader: the records it accepts and unpacks, the reasons
// it gives for those it refuses, a torn last record, and the files it reads.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "train/check.h"
#include "train/records.h"
#include "train_support.h"

namespace {

using train_support::pack;
using train_support::Piece;

// The start position, White to move.
std::vector<Piece> start_position() {
    std::vector<Piece> p;
    // Piece types by file from a to h, in pack's numbering: 4 rook, 2 knight, 3 bishop, 5 queen, 6
    // king. Both sides use the same row, so the queens share the d-file and the kings the e-file.
    const int back[8] = {4, 2, 3, 5, 6, 3, 2, 4};
    for (int f = 0; f < 8; ++f) {
        // The pieces go in file by file, not in square order; pack sorts them by square before it
        // writes their codes, so the order here does not matter.
        p.push_back({0, back[f], f});
        p.push_back({0, 1, 8 + f});
        p.push_back({1, 1, 48 + f});
        p.push_back({1, back[f], 56 + f});
    }
    return p;
}

TEST(Records, UnpacksADatagenRecord) {
    // The score is negative so that a reader that lost the sign of the 16-bit field would fail,
    // and every field after the pieces but the side to move is nonzero.
    const std::vector<uint8_t> bytes = pack(start_position(), 0, -37, 2, 11);
    train::Record r;
    const train::ParseReport rep = train::parse_records(bytes.data(), bytes.size(), &r);
    ASSERT_TRUE(rep.ok) << rep.why;
    EXPECT_EQ(rep.records, 1u);
    EXPECT_EQ(rep.torn_bytes, 0u);
    EXPECT_EQ(r.pieces, 32);
    EXPECT_EQ(r.score, -37);
    EXPECT_EQ(r.result, 2);
    EXPECT_EQ(r.stm, 0);
    EXPECT_EQ(r.ply, 11);
    // The FEN shows no castling rights and the counters 0 1 although the ply is 11: the ply stays
    // in its own field and does not reach the text.
    EXPECT_EQ(train::record_fen(r), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1");

    uint16_t white[32], black[32];
    ASSERT_EQ(train::record_features(r, white, black), 32);
    // In square order: a1 (White's rook) first, e1 (its king) fifth, h8 last.
    EXPECT_EQ(white[0], 3 * 64 + 0);        // white rook a1, ours
    // A feature is 64 * (type - 1) + square, plus 384 for a piece of the other side. Black's view
    // flips the rank with square ^ 56, so a1 (0) becomes 56.
    EXPECT_EQ(black[0], 384 + 3 * 64 + 56); // theirs, mirrored to a8
    EXPECT_EQ(white[4], 5 * 64 + 4);        // white king e1
    // e1 is square 4 and 4 ^ 56 = 60, so White's king is 384 + 320 + 60 = 764 in Black's view.
    EXPECT_EQ(black[4], 384 + 5 * 64 + 60);
    EXPECT_EQ(white[31], 384 + 3 * 64 + 63); // black rook h8, theirs
    EXPECT_EQ(black[31], 3 * 64 + 7);        // ours, mirrored to h1
    for (int i = 0; i < 32; ++i) {
        EXPECT_LT(white[i], train::INPUTS);
        EXPECT_LT(black[i], train::INPUTS);
    }
}

// Mirrored inputs: a side whose own king is on files a-d sees every square
// mirrored left to right, whatever the other side's king does; the indices
// below are worked out by hand from the format's feature rule.
TEST(Records, MirroredFeaturesFollowEachSidesOwnKing) {
    struct Case {
        std::vector<Piece> pieces;
        std::vector<uint16_t> white, black; // in square order
        // The value XORed into every index of White's and of Black's list: 7 when that side is
        // mirrored, 0 when not. Each block of 64 starts at a multiple of 8, so ^ 7 turns only the
        // file and leaves piece and rank alone.
        uint16_t flip[2];                   // against the plain features
    };
    const Case cases[] = {
        // White king c1 (mirrored), pawn a2; Black knight b8, king g8 (not).
        {{{0, 6, 2}, {0, 1, 8}, {1, 2, 57}, {1, 6, 62}},
         {5 * 64 + 5, 0 * 64 + 15, 384 + 64 + 62, 384 + 5 * 64 + 57},
         {384 + 5 * 64 + 58, 384 + 48, 64 + 1, 5 * 64 + 6},
         {7, 0}},
        // White king f1 (not); Black pawn h7, king d8 (mirrored).
        {{{0, 6, 5}, {1, 1, 55}, {1, 6, 59}},
         {5 * 64 + 5, 384 + 55, 384 + 5 * 64 + 59},
         {384 + 5 * 64 + 58, 8, 5 * 64 + 4},
         {0, 7}},
    };
    for (const Case& c : cases) {
        // Black is to move in both cases, yet the lists are still expected by colour: white holds
        // White's view, not that of the side to move.
        const std::vector<uint8_t> bytes = pack(c.pieces, 1, 0, 1, 0);
        train::Record r;
        ASSERT_TRUE(train::parse_records(bytes.data(), bytes.size(), &r).ok);
        uint16_t white[32], black[32], plain_white[32], plain_black[32];
        const int n = int(c.pieces.size());
        // The template argument turns mirroring on; the call without it gives the plain indices
        // that serve as the base for flip.
        ASSERT_EQ(train::record_features<true>(r, white, black), n);
        ASSERT_EQ(train::record_features(r, plain_white, plain_black), n);
        EXPECT_EQ(std::vector<uint16_t>(white, white + n), c.white);
        EXPECT_EQ(std::vector<uint16_t>(black, black + n), c.black);
        for (int i = 0; i < n; ++i) {
            // Checks the hand-made lists a second way. In the first case the king on c1 has plain
            // index 320 + 2, and 322 ^ 7 = 325, which is 5 * 64 + 5.
            EXPECT_EQ(white[i], plain_white[i] ^ c.flip[0]);
            EXPECT_EQ(black[i], plain_black[i] ^ c.flip[1]);
        }
    }
}

TEST(Records, RefusesWhatDatagenNeverWrites) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        // A part of the expected message, looked up with strstr, so the text around it may change
        // without breaking the test.
        const char* reason;
    };
    std::vector<Case> cases;
    {
        std::vector<Piece> p = start_position();
        // pack sets all 33 occupancy bits but writes only the first 32 codes, so the record keeps
        // its 32 bytes and the count of squares is what gives it away.
        p.push_back({0, 5, 20}); // a 33rd piece
        cases.push_back({"33 pieces", pack(p, 0, 0, 1, 0), "33 occupied squares, at most 32"});
    }
    {
        std::vector<uint8_t> b = pack(start_position(), 0, 0, 1, 0);
        // Byte 8 holds the first two piece codes, the lower square in the low nibble. Masking with
        // 0xF0 keeps the knight on b1 and changes only a1.
        b[8] = uint8_t((b[8] & 0xF0) | 7); // type 7 on a1
        cases.push_back({"type 7", b, "piece code 7 on square 0 is no colour and type"});
        b = pack(start_position(), 0, 0, 1, 0);
        b[8] = uint8_t((b[8] & 0xF0) | 8); // black type 0
        cases.push_back({"type 0", b, "piece code 8 on square 0"});
    }
    {
        std::vector<uint8_t> b = pack({{0, 6, 4}, {1, 6, 60}}, 0, 0, 1, 0);
        // Two pieces fill nibbles 0 and 1, both in byte 8. The high nibble of byte 9 is nibble 3,
        // while nibble 2 stays zero.
        b[9] = 0x30; // a code beyond the two occupied squares
        cases.push_back({"stray nibble", b, "a piece code in nibble 3, beyond its 2 occupied"});
    }
    // Black's piece on e8 is a queen, so the codes themselves are valid and only the count of
    // kings is wrong.
    cases.push_back({"no black king", pack({{0, 6, 4}, {1, 5, 60}}, 0, 0, 1, 0),
                     "1 white and 0 black kings, not one each"});
    cases.push_back({"two white kings", pack({{0, 6, 4}, {0, 6, 5}, {1, 6, 60}}, 0, 0, 1, 0),
                     "2 white and 1 black kings"});
    cases.push_back({"result 3", pack(start_position(), 0, 0, 3, 0), "result 3, not 0"});
    cases.push_back({"side 2", pack(start_position(), 2, 0, 1, 0), "side to move 2"});

    for (const Case& c : cases) {
        // The bad record third, after two good ones.
        std::vector<uint8_t> bytes = pack(start_position(), 0, 0, 1, 0);
        const std::vector<uint8_t> more = pack(start_position(), 1, 5, 0, 1);
        bytes.insert(bytes.end(), more.begin(), more.end());
        bytes.insert(bytes.end(), c.bytes.begin(), c.bytes.end());
        train::Record out[3];
        const train::ParseReport rep = train::parse_records(bytes.data(), bytes.size(), out);
        EXPECT_FALSE(rep.ok) << c.what;
        // bad_record counts from 0, so the third record is 2. It equals records, the number of
        // good ones unpacked before it.
        EXPECT_EQ(rep.bad_record, 2u) << c.what;
        EXPECT_EQ(rep.records, 2u) << c.what;
        EXPECT_NE(strstr(rep.why, c.reason), nullptr) << c.what << ": " << rep.why;
    }
}

TEST(Records, CountsATornLastRecordAndReadsNothingOfIt) {
    std::vector<uint8_t> bytes = pack(start_position(), 0, 0, 1, 0);
    const std::vector<uint8_t> more = pack(start_position(), 1, 0, 1, 0);
    bytes.insert(bytes.end(), more.begin(), more.begin() + 13);
    // Room for one record only: the 13 bytes of the second must not be unpacked into a slot of
    // their own.
    train::Record out[1];
    const train::ParseReport rep = train::parse_records(bytes.data(), bytes.size(), out);
    EXPECT_TRUE(rep.ok);
    EXPECT_EQ(rep.records, 1u);
    EXPECT_EQ(rep.torn_bytes, 13u);
    // One byte short of a record, so there is nothing to unpack and a null output is enough. A
    // torn tail alone leaves ok true.
    const train::ParseReport none = train::parse_records(bytes.data(), 31, nullptr);
    EXPECT_TRUE(none.ok);
    EXPECT_EQ(none.records, 0u);
    EXPECT_EQ(none.torn_bytes, 31u);
}

// Gives each test a fresh directory under /tmp and removes it afterwards, with the files the test
// has listed.
class RecordFiles : public ::testing::Test {
  protected:
    std::string dir;
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char t[] = "/tmp/orlo-records-XXXXXX";
        ASSERT_NE(mkdtemp(t), nullptr);
        dir = t;
    }
    void TearDown() override {
        // The files go first because rmdir removes only an empty directory.
        for (const std::string& f : files) unlink(f.c_str());
        rmdir(dir.c_str());
    }
    // Paths to delete in TearDown. write adds its own; a test that creates a file another way must
    // add it here, or the directory stays behind.
    std::vector<std::string> files;
    // Writes the bytes to a file of that name in the test's directory and returns its full path.
    // An empty vector gives a file of length zero.
    std::string write(const char* name, const std::vector<uint8_t>& bytes) {
        const std::string path = dir + "/" + name;
        FILE* f = fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
        files.push_back(path);
        return path;
    }
};

TEST_F(RecordFiles, SkipsATornRecordWithAWarningAndUsesTheRest) {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 5; ++i) {
        // The ply is the record's number, which lets the checks below tell which record landed
        // where.
        const std::vector<uint8_t> r = pack(start_position(), i & 1, int16_t(i), 1, uint16_t(i));
        bytes.insert(bytes.end(), r.begin(), r.end());
    }
    const std::string whole = write("whole.bin", bytes);
    // 160 - 9 = 151 bytes: four whole records take 128 and leave the 23 that the warning names.
    bytes.resize(bytes.size() - 9); // the last record torn
    const std::string torn = write("torn.bin", bytes);
    const std::string warnings_path = dir + "/warnings";
    files.push_back(warnings_path);
    // Opened for reading too, so that the warning can be read back through the same stream after
    // rewind.
    FILE* warnings = fopen(warnings_path.c_str(), "w+");
    std::vector<train::Record> out;
    std::string error;
    ASSERT_TRUE(train::read_record_files({whole, torn}, 0, out, error, warnings)) << error;
    // Five records from the whole file and four from the torn one, in the order the files are
    // given: out[4] ends the first and out[8] is the second's fourth. The limit of 0 means no
    // limit.
    EXPECT_EQ(out.size(), 9u);
    EXPECT_EQ(out[4].ply, 4);
    EXPECT_EQ(out[8].ply, 3);
    rewind(warnings);
    char line[512] = "";
    ASSERT_NE(fgets(line, sizeof line, warnings), nullptr);
    fclose(warnings);
    EXPECT_NE(strstr(line, "torn.bin: 151 bytes is not a whole number of 32-byte records: the last "
                           "23 bytes"),
              nullptr)
        << line;

    // The first N records only.
    ASSERT_TRUE(train::read_record_files({whole, torn}, 7, out, error, nullptr));
    // The vector held nine records from the call before, so a size of 7 also shows that it is
    // refilled, not appended to. Five come from the first file, and out[6] is the second file's
    // record 1.
    EXPECT_EQ(out.size(), 7u);
    EXPECT_EQ(out[6].ply, 1);
}

TEST_F(RecordFiles, RefusesAFileItCannotUseAndSaysWhy) {
    std::vector<train::Record> out;
    std::string error;
    const std::string empty = write("empty.bin", {});
    EXPECT_FALSE(train::read_record_files({empty}, 0, out, error, nullptr));
    EXPECT_EQ(error, "no training records in " + empty);

    EXPECT_FALSE(train::read_record_files({dir + "/missing.bin"}, 0, out, error, nullptr));
    // The part after the path is the system's own text for a file that does not exist.
    EXPECT_EQ(error, dir + "/missing.bin: No such file or directory");

    EXPECT_FALSE(train::read_record_files({dir}, 0, out, error, nullptr));
    EXPECT_EQ(error, dir + ": not a regular file");

    std::vector<uint8_t> bytes;
    for (int i = 0; i < 4; ++i) {
        // Only the last of the four records is bad, with a result of 9.
        const std::vector<uint8_t> r = pack(start_position(), 0, 0, i == 3 ? 9 : 1, 0);
        bytes.insert(bytes.end(), r.begin(), r.end());
    }
    const std::string bad = write("bad.bin", bytes);
    EXPECT_FALSE(train::read_record_files({bad}, 0, out, error, nullptr));
    // The message counts records from 0, so the fourth is record 3, and it carries the parser's
    // reason after the path.
    EXPECT_EQ(error, bad + ": record 3 is not a training record: result 9, not 0 (loss), 1 "
                           "(draw) or 2 (win)");
}

} // namespace
