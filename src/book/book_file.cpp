// Reading and writing the book file.  Records are encoded field by field in
// little-endian order, so the file is the same on every machine, and a new file
// replaces the old one only once it is safely on disk.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "book/book.h"

namespace book {

namespace {

constexpr int CHUNK_RECORDS = 4096;
unsigned char chunk[CHUNK_RECORDS * BOOK_RECORD_BYTES];

// The largest table an int count and mask can address.
constexpr long long MAX_RECORDS = 1LL << 30;

void put16(unsigned char* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void put32(unsigned char* p, uint32_t v) {
    put16(p, uint16_t(v));
    put16(p + 2, uint16_t(v >> 16));
}
uint16_t get16(const unsigned char* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
uint32_t get32(const unsigned char* p) {
    return get16(p) | (uint32_t(get16(p + 2)) << 16);
}

void encode(const BookEntry& e, unsigned char* p) {
    put32(p, e.key_lo);
    put32(p + 4, e.key_hi);
    put16(p + 8, uint16_t(e.score));
    put16(p + 10, e.searched);
    put16(p + 12, e.in_book);
    put16(p + 14, e.spare);
}

void decode(const unsigned char* p, BookEntry& e) {
    e.key_lo = get32(p);
    e.key_hi = get32(p + 4);
    e.score = int16_t(get16(p + 8));
    e.searched = get16(p + 10);
    e.in_book = get16(p + 12);
    e.spare = get16(p + 14);
}

// Full read or write of n bytes, retried over short transfers and signals.
bool read_all(int fd, unsigned char* p, size_t n) {
    while (n > 0) {
        ssize_t r = read(fd, p, n);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= size_t(r);
    }
    return true;
}

bool write_all(int fd, const unsigned char* p, size_t n) {
    while (n > 0) {
        ssize_t r = write(fd, p, n);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= size_t(r);
    }
    return true;
}

// The directory entry of a rename is only durable once its directory is synced.
void sync_directory(const char* path) {
    char dir[4096];
    const char* slash = strrchr(path, '/');
    if (!slash) {
        strcpy(dir, ".");
    } else {
        size_t n = size_t(slash - path);
        if (n >= sizeof dir) return;
        if (n == 0) n = 1; // the root directory
        memcpy(dir, path, n);
        dir[n] = '\0';
    }
    int fd = open(dir, O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// A refusal of book_read: into why when the caller gave room for it, else on
// standard error.
void refuse(char* why, size_t cap, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
void refuse(char* why, size_t cap, const char* fmt, ...) {
    char text[4096 + 200];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    if (why && cap > 0)
        snprintf(why, cap, "%s", text);
    else
        fprintf(stderr, "book: %s\n", text);
}

} // namespace

int book_read(Book& b, const char* path) {
    return book_read(b, path, nullptr, 0);
}

int book_read(Book& b, const char* path, char* why, size_t cap) {
    b.count = 0;
    b.mask = 0;
    b.data = nullptr;
    // Without O_NONBLOCK a FIFO would wait here for a writer; it is refused
    // below like every other file that is not a regular one.
    int fd = open(path, O_RDONLY | O_NONBLOCK);
    if (fd < 0) {
        refuse(why, cap, "cannot open %s: %s", path, strerror(errno));
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        refuse(why, cap, "%s is not a regular file", path);
        close(fd);
        return -1;
    }
    long long count = (long long)st.st_size / BOOK_RECORD_BYTES;
    if (count == 0) {
        refuse(why, cap, "%s holds no record (%lld bytes)", path, (long long)st.st_size);
        close(fd);
        return -1;
    }
    // A cut record means the file is not a book (or not all of one).
    if (st.st_size % BOOK_RECORD_BYTES != 0) {
        refuse(why, cap, "%s is not a whole number of %d-byte records (%lld bytes)", path,
               BOOK_RECORD_BYTES, (long long)st.st_size);
        close(fd);
        return -1;
    }
    // The table is addressed with key_lo & (count - 1); any other count would
    // send lookups to records past the end.
    if ((count & (count - 1)) != 0 || count > MAX_RECORDS) {
        refuse(why, cap, "%s holds %lld records, not a power of two up to 2^30", path, count);
        close(fd);
        return -1;
    }
    if (book_alloc(b, int(count)) != 0) {
        // book_alloc has said so on standard error; a caller with room hears it too.
        if (why) refuse(why, cap, "no memory for the %lld records of %s", count, path);
        close(fd);
        return -1;
    }
    for (int i = 0; i < b.count; i += CHUNK_RECORDS) {
        int n = b.count - i < CHUNK_RECORDS ? b.count - i : CHUNK_RECORDS;
        if (!read_all(fd, chunk, size_t(n) * BOOK_RECORD_BYTES)) {
            refuse(why, cap, "%s could not be read in full", path);
            close(fd);
            book_free(b);
            return -1;
        }
        for (int k = 0; k < n; ++k) decode(chunk + k * BOOK_RECORD_BYTES, b.data[i + k]);
    }
    close(fd);
    return 0;
}

int book_write(const Book& b, const char* path) {
    char tmp[4096];
    if (snprintf(tmp, sizeof tmp, "%s_tmpX", path) >= int(sizeof tmp)) {
        fprintf(stderr, "book: path %s is too long\n", path);
        return -1;
    }
    int fd = open(tmp, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        fprintf(stderr, "book: cannot create %s (%s); the old book is kept\n", tmp,
                strerror(errno));
        return -1;
    }
    bool ok = true;
    for (int i = 0; ok && i < b.count; i += CHUNK_RECORDS) {
        int n = b.count - i < CHUNK_RECORDS ? b.count - i : CHUNK_RECORDS;
        for (int k = 0; k < n; ++k) encode(b.data[i + k], chunk + k * BOOK_RECORD_BYTES);
        ok = write_all(fd, chunk, size_t(n) * BOOK_RECORD_BYTES);
    }
    // The new book must be on disk before it replaces the old one, so that a
    // crash leaves one complete book or the other.
    if (ok) ok = fsync(fd) == 0;
    int err = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && rename(tmp, path) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        fprintf(stderr, "book: writing %s failed (%s); the old book is kept\n", path,
                strerror(err));
        unlink(tmp);
        return -1;
    }
    sync_directory(path);
    return 0;
}

} // namespace book
