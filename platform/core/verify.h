// Loud invariant checks inside the platform. A failed check is a bug of the
// layer, never of outside input, so it stops the process with where and what.
#pragma once

#include <cstdio>
#include <cstdlib>

#define PLATFORM_VERIFY(cond)                                                                    \
    do {                                                                                         \
        if (!(cond)) {                                                                           \
            std::fprintf(stderr, "tolvane: internal error at %s:%d: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                        \
        }                                                                                        \
    } while (0)
