// Line input from standard input.  Standard input is non-blocking, so a read may
// deliver half a line, several lines, or nothing; the bytes are kept here until a
// whole line is there to hand out.  The same buffer serves a test text.
#include "shell/input.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace shell {

namespace {

// Room for one longest line and a good read after it.
constexpr int BUFFER_SIZE = 2 * MAX_LINE + 4096;

char buffer[BUFFER_SIZE];
int buffered = 0; // bytes held in buffer
int at_end = 0;   // the source has nothing more to give

const char* test_text = nullptr; // when set, the source instead of fd 0
size_t test_offset = 0;

// Length of the line at the front of the buffer, 0 when none is complete yet.
// A line longer than MAX_LINE - 1 characters is cut there; its rest becomes the
// next line.  At the end of the source an unterminated last line is complete.
int complete_line_length() {
    const void* lf = memchr(buffer, '\n', buffered);
    if (lf) {
        int n = int(static_cast<const char*>(lf) - buffer) + 1;
        return n < MAX_LINE ? n : MAX_LINE - 1;
    }
    if (buffered >= MAX_LINE - 1) return MAX_LINE - 1;
    if (at_end) return buffered;
    return 0;
}

// Takes whatever the source has ready right now, without waiting.
void fill() {
    if (at_end || buffered == BUFFER_SIZE) return;
    int room = BUFFER_SIZE - buffered;
    if (test_text) {
        size_t left = strlen(test_text + test_offset);
        int n = left < size_t(room) ? int(left) : room;
        memcpy(buffer + buffered, test_text + test_offset, n);
        buffered += n;
        test_offset += n;
        if (test_text[test_offset] == '\0') at_end = 1;
        return;
    }
    for (;;) {
        ssize_t n = read(0, buffer + buffered, room);
        if (n > 0) {
            buffered += int(n);
            return;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        // End of file, or a descriptor that can no longer be read: the front end
        // is gone either way.
        at_end = 1;
        return;
    }
}

} // namespace

int input_init() {
    int flags = fcntl(0, F_GETFL);
    if (flags == -1) return 0;
    if (fcntl(0, F_SETFL, flags | O_NONBLOCK) == -1) return 0;
    return 1;
}

int input_line(char* out) {
    int n = complete_line_length();
    if (n == 0) {
        fill();
        n = complete_line_length();
        if (n == 0) return 0;
    }
    memcpy(out, buffer, n);
    out[n] = '\0';
    buffered -= n;
    memmove(buffer, buffer + n, buffered);
    return 1;
}

int input_closed() {
    return at_end && buffered == 0 ? 1 : 0;
}

void input_wait(int timeout_ms) {
    if (test_text || at_end || complete_line_length() > 0) return;
    pollfd fd = {0, POLLIN, 0};
    while (poll(&fd, 1, timeout_ms) < 0 && errno == EINTR) {}
}

void input_set_text(const char* text) {
    test_text = text;
    test_offset = 0;
    buffered = 0;
    at_end = 0;
}

} // namespace shell
