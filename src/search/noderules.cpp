// The node poll: what every 1,024th node entry looks at.
#include "search/noderules.h"

#include "core/clock.h"
#include "core/settings.h"

namespace search {

namespace {

// The end of input is taken at every 65,536th node entry only, so that a
// short search sent with its input still finishes.
constexpr uint32_t END_OF_INPUT_INTERVAL = 0x10000;

} // namespace

int node_poll(Worker& w) {
    w.published_nodes.store(w.nodes, std::memory_order_relaxed);
    w.published_tbhits.store(w.tbhits, std::memory_order_relaxed);
    // A helper answers to its main worker only: no clock, no front end.
    if (w.stop != &signals.stop) {
        if (w.shared_node_limit && published_total_nodes(*w.counted_with) >= w.shared_node_limit)
            w.stop->store(1, std::memory_order_relaxed);
        return aborted(w) ? 1 : 0;
    }
    if (w.helper_count && w.node_limit && total_nodes(w) >= w.node_limit) {
        request_stop();
        return 1;
    }
    if ((w.poll_counter & (END_OF_INPUT_INTERVAL - 1)) == 0 && end_requested()) {
        signals.pondering.store(0, std::memory_order_relaxed);
        request_stop();
    }
    if (stop_requested() && !pondering()) return 1;
    if (!pondering() && core::now_seconds(core::settings.cpu) >= w.hard_limit) {
        request_stop();
        return 1;
    }
    return 0;
}

} // namespace search
