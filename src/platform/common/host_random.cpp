/*
 * Forwards each call to the C library's random or rand generator.
 */
#include "platform/common/host_random.h"

#include <cstdlib>

void host_srandom(unsigned seed) { ::srandom(seed); }

long host_random() { return ::random(); }

void host_srand(unsigned seed) { std::srand(seed); }

int host_rand() { return std::rand(); }
