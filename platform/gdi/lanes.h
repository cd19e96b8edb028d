// Rows of pixels combined a vector at a time, for the stretching blits: eight
// pixels a step on x86-64 machines with AVX2 (chosen when the program
// starts), four on the others (SSE2, NEON, or plain code).
#pragma once

#include <cstdint>

namespace platform::lanes {

enum class Op { or_, and_ };

// out[k] = a[k] op b[k] for k < n. out may be a, or lie before b in the same
// row (windows doubled in place): each step loads before it stores, and never
// stores where a later step loads.
void combine(uint32_t* out, const uint32_t* a, const uint32_t* b, int n, Op op);

// d[i] |= from[at[i]] for i < n.
void or_gathered(uint32_t* d, const uint32_t* from, const int* at, int n);

// Writes each page that d[0, n) lies on, changing nothing, before a loop
// that reads them first: a fresh page of calloc'd memory is then mapped once
// for writing, not first as the shared zero page for the read and then
// again, copied, for the write (two faults and a flush of other processors'
// TLBs instead of one fault).
void touch_for_write(uint32_t* d, int n);

// For tests: takes the wide loops when asked and the machine has them, else
// the narrow ones; whether the wide ones are in use.
bool choose_wide(bool wide);

}  // namespace platform::lanes
