// XAPI's part of the root task's start-up.
#ifndef KELDO_PLATFORM_XAPI_XAPI_STARTUP_H
#define KELDO_PLATFORM_XAPI_XAPI_STARTUP_H

#include <cstdint>

// The memory XAPI runs on until the tool's own memory set-up exists: general
// memory (whose address range it is told), the APPL, CHIP and semi-static
// allocators of named memory, and the buffer system with 40 user pools, each
// allocator a block of the host heap. 0, or why it failed.
std::uint32_t xapi_interim_memory_setup();

// xapi_init (kc_ticks2sec, 1, 1, 1, 4, 130), xapi_init_notepads, xrtc_init,
// xfc_init (32) and xtm_inittimer (64, 0), stopping at the first non-zero
// result, which it returns. The timer tasks "ti00" and "ti01" start here.
std::uint32_t xapi_startup();

#endif
