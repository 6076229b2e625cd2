// The signals the front end sends a running search: stop, and the end of
// pondering.  Set from the UCI thread, read by every search thread at its
// node polls and after every child it searched.
#pragma once
#include <atomic>

namespace search {

struct Signals {
    std::atomic<int> stop;      // the search must end (or, while pondering, end once told)
    std::atomic<int> pondering; // the search is a ponder search: no clock, no early stop
    // The front end is gone: the search ends within 65,536 node entries, as a
    // ponder search turned normal, so that a short search piped in with its
    // input (`echo "go depth 5" | orlo`) still finishes.
    std::atomic<int> end_at_poll;
};

extern Signals signals;

// Before a search starts: no stop yet, and pondering as the search was asked for.
inline void reset_signals(bool ponder) {
    signals.stop.store(0, std::memory_order_relaxed);
    signals.pondering.store(ponder ? 1 : 0, std::memory_order_relaxed);
    signals.end_at_poll.store(0, std::memory_order_relaxed);
}
inline bool stop_requested() {
    return signals.stop.load(std::memory_order_relaxed) != 0;
}
inline bool pondering() {
    return signals.pondering.load(std::memory_order_relaxed) != 0;
}
inline bool end_requested() {
    return signals.end_at_poll.load(std::memory_order_relaxed) != 0;
}
inline void request_stop() {
    signals.stop.store(1, std::memory_order_relaxed);
}

} // namespace search
