// Configuration words of the process entry, read by the platform layers.
#ifndef KELDO_PLATFORM_COMMON_CONFIG_WORDS_H
#define KELDO_PLATFORM_COMMON_CONFIG_WORDS_H

#include <cstdint>

// Non-zero: the idle task sleeps 1000 microseconds per pass. 0 in the tool.
extern std::uint32_t _Idle_Sleeps;

#endif
