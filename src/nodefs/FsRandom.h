// A small deterministic generator of 32-bit words: a subtractive lagged-
// Fibonacci register of 55 words selects and refreshes an entry of a
// 256-word shuffle table, and the chosen word passes one of 16 byte
// permutations. The same seed yields the same sequence on every build: the
// random-operation file test regenerates file contents from it.
#ifndef KELDO_NODEFS_FSRANDOM_H
#define KELDO_NODEFS_FSRANDOM_H

#include <cstdint>

// Sets the whole state from the seed.
void rnd_init(std::uint32_t seed);
// The next word of the sequence.
std::uint32_t rnd_u();
// The same word as a signed integer.
std::int32_t rnd();

#endif
