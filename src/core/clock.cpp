/*
 * Reads elapsed time from the system, cut to whole milliseconds and returned as seconds.
 */
#include "core/clock.h"

#include <sys/resource.h>
#include <sys/time.h>

namespace core {

static long long to_ms(long long sec, long long usec) {
    return sec * 1000 + usec / 1000;
}

double now_seconds(int cpu) {
    if (cpu) {
        rusage ru;
        getrusage(RUSAGE_SELF, &ru);
        // User and system time are truncated separately: 1900 us of each give 1 + 1 = 2 ms, not 3.
        long long ms = to_ms(ru.ru_utime.tv_sec, 0) + ru.ru_utime.tv_usec / 1000 +
                       to_ms(ru.ru_stime.tv_sec, 0) + ru.ru_stime.tv_usec / 1000;
        return double(ms) * 0.001;
    }
    timeval tv;
    gettimeofday(&tv, nullptr);
    return double(to_ms(tv.tv_sec, tv.tv_usec)) * 0.001;
}

} // namespace core
