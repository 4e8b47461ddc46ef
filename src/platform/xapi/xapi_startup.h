// XAPI's part of the root task's start-up.
#ifndef KELDO_PLATFORM_XAPI_XAPI_STARTUP_H
#define KELDO_PLATFORM_XAPI_XAPI_STARTUP_H

#include <cstdint>

// xapi_init (kc_ticks2sec, 1, 1, 1, 4, 130), xapi_init_notepads, xrtc_init,
// xfc_init (32) and xtm_inittimer (64, 0), stopping at the first non-zero
// result, which it returns. The timer tasks "ti00" and "ti01" start here.
// XAPI's memory must stand already (the memory set-up hands it over).
std::uint32_t xapi_startup();

#endif
