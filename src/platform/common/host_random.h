// The C library's generators, which the node's tests draw from: random (31-bit
// values, seeded with srandom) and rand (seeded with srand). The node's tests
// reproduce a run from a seed, so the sequence is the host library's own.
#ifndef KELDO_PLATFORM_COMMON_HOST_RANDOM_H
#define KELDO_PLATFORM_COMMON_HOST_RANDOM_H

void host_srandom(unsigned seed);
long host_random();
void host_srand(unsigned seed);
int host_rand();

#endif
