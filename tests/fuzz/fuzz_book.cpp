// The book reader and report on an arbitrary file.  A file the reader refuses
// must be refused cleanly; one it accepts must be reported without reading
// outside the table or walking a cycle of book moves for ever.
#include <unistd.h>

#include "book/book.h"
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::start_engine();
    fuzz::begin_capture();
    const char* path = fuzz::write_scratch("book", data, size);
    book::Book b;
    if (book::book_read(b, path) == 0) {
        book::BookEntry* e = book::book_lookup(b, 0xC639329148301B12ull);
        if (e && (e < b.data || e >= b.data + b.count)) fuzz::fail("lookup outside the table", "");
        book::book_free(b);
    }
    book::book_report(path);
    unlink(path);
    return 0;
}
