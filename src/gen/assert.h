// Internal consistency checks of the move machinery: a failed one names the
// module and the condition, then ends the program.
#pragma once
#include <cstdio>
#include <cstdlib>

#define GEN_ASSERT(cond, text)                                                                     \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            fprintf(stderr, "assertion failed in module gen: %s\n", text);                         \
            fflush(stderr);                                                                        \
            abort();                                                                               \
        }                                                                                          \
    } while (0)
