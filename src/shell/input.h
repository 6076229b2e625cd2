// Line input from standard input, buffered so that a read that finds half a
// line keeps it for later; a test can replace the source.
#pragma once

namespace shell {

constexpr int MAX_LINE = 30000; // a longer line is split

// Switches standard input to non-blocking; returns 0 on failure.
int input_init();
// Copies the next complete line (with its line feed, if any) into out, which
// holds MAX_LINE bytes; returns 1, or 0 when no complete line is waiting.
int input_line(char* out);
// 1 once the source is exhausted (the front end closed the pipe).
int input_closed();
// Waits until input is ready or timeout_ms passes (idle loop).
void input_wait(int timeout_ms);
// Test hook: read lines from the given text (kept by the caller) instead of
// standard input; its end counts as the end of input.  Null goes back to
// standard input.  Either way whatever was buffered is dropped.
void input_set_text(const char* text);

} // namespace shell
