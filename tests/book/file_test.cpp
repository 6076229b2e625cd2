// The book file: its byte layout, the files that are refused, and the safe
// replacement of an old book.
#include <fstream>
#include <sys/stat.h>
#include <vector>

#include "book_fixture.h"

using namespace book_test;

namespace {

// Reads and writes files as raw bytes, so the tests can fix the exact layout on disk and plant
// unusable files without help from the book code. They follow a book through book_write and
// book_read, then check that a failed write leaves the old bytes in place and that files of
// unusable size are refused. Each test works in a scratch directory of its own.
std::vector<unsigned char> slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    // Stream buffer iterators keep whitespace bytes, which formatted reading would skip. A file
    // that cannot be opened gives an empty vector.
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(f), {});
}

void spit(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

} // namespace

TEST_F(BookTest, FileIsLittleEndianRecordsInFieldOrder) {
    ScratchDir dir;
    const std::string path = dir.file("orlo.book");
    // The fixture has already allocated 1024 records, so they are released before b gets its
    // smaller table.
    book::book_free(b);
    ASSERT_EQ(book::book_alloc(b, 2), 0);
    book::book_store(b, 0x8877665544332211ull, -2, 0x0160, 1); // lands at index 1
    ASSERT_EQ(book::book_write(b, path.c_str()), 0);
    // Each record takes 16 bytes, lowest byte first: the low key half 0x44332211 becomes 11 22 33
    // 44, and -2 in two's complement becomes FE FF. The key ends in 0x11, and 0x11 & 1 puts it in
    // the second record.
    const std::vector<unsigned char> want = {
        0,    0,    0,    0,    0,    0,    0,    0,
        0,    0,    0,    0,    0,    0,    0,    0,     // record 0 unoccupied
        0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,  // key_lo, key_hi
        0xFE, 0xFF, 0x60, 0x01, 0x01, 0x00, 0x00, 0x00}; // score -2, searched, in_book, spare
    EXPECT_EQ(slurp(path), want);

    // And read back field by field.
    book::Book r;
    ASSERT_EQ(book::book_read(r, path.c_str()), 0);
    EXPECT_EQ(r.count, 2);
    EXPECT_EQ(r.mask, 1);
    const book::BookEntry* e = book::book_find(r, 0x8877665544332211ull);
    // Comparing addresses shows that the record kept its slot. A null result stops the test here,
    // before e is dereferenced.
    ASSERT_EQ(e, &r.data[1]);
    EXPECT_EQ(e->score, -2);
    EXPECT_EQ(e->searched, 0x0160);
    EXPECT_EQ(e->in_book, 1);
    book::book_free(r);
}

TEST_F(BookTest, WriteReplacesTheBookAndLeavesNoTemporaryFile) {
    ScratchDir dir;
    const std::string path = dir.file("orlo.book");
    spit(path, std::vector<unsigned char>(32, 0xAB));
    book::book_store(b, key_after("e2e4"), 30, 60, 1);
    ASSERT_EQ(book::book_write(b, path.c_str()), 0);
    EXPECT_FALSE(exists(path + "_tmpX"));
    book::Book r;
    ASSERT_EQ(book::book_read(r, path.c_str()), 0);
    // Fatal, because the comparison below reads b.count records from both tables.
    ASSERT_EQ(r.count, b.count);
    EXPECT_EQ(0, memcmp(r.data, b.data, sizeof(book::BookEntry) * b.count));
    book::book_free(r);
}

TEST_F(BookTest, FailedWriteKeepsTheOldBook) {
    ScratchDir dir;
    const std::string path = dir.file("orlo.book");
    const std::vector<unsigned char> old(16, 0x5A);
    spit(path, old);
    // A directory where the temporary file should go makes its creation fail.
    ASSERT_EQ(mkdir((path + "_tmpX").c_str(), 0755), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(book::book_write(b, path.c_str()), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("old book is kept"), std::string::npos);
    // The old bytes must survive whole, so a write that failed after truncating the book would be
    // caught here.
    EXPECT_EQ(slurp(path), old);
    // A book in a directory that does not exist cannot be written either.
    testing::internal::CaptureStderr();
    EXPECT_EQ(book::book_write(b, dir.file("none/orlo.book").c_str()), -1);
    testing::internal::GetCapturedStderr();
}

TEST_F(BookTest, UnusableFilesAreRefused) {
    struct Case {
        const char* name;
        int bytes; // -1: no file at all
        const char* says;
    } cases[] = {
        {"missing", -1, "cannot open"},
        {"empty", 0, "no record"},
        {"one byte", 1, "no record"},
        {"a record and a half", 24, "not a whole number"},
        {"three records", 48, "not a power of two"},
        {"six records", 96, "not a power of two"},
    };
    // With 16-byte records, 24 bytes make one and a half, while 48 and 96 make 3 and 6: whole
    // numbers, but no use for a mask of count - 1.
    for (const Case& c : cases) {
        ScratchDir dir;
        const std::string path = dir.file("orlo.book");
        if (c.bytes >= 0) spit(path, std::vector<unsigned char>(size_t(c.bytes), 1));
        // Starts with a null data pointer, so the check below fails if a refused read leaves a
        // table behind.
        book::Book r{};
        testing::internal::CaptureStderr();
        EXPECT_EQ(book::book_read(r, path.c_str()), -1) << c.name;
        EXPECT_NE(testing::internal::GetCapturedStderr().find(c.says), std::string::npos) << c.name;
        EXPECT_EQ(r.data, nullptr) << c.name;

        // The report gives up before printing anything.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(book::book_report(path.c_str()), -1) << c.name;
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.name;
    }
}
