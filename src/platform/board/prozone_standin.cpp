#include "platform/board/prozone_standin.h"

// STAND-IN: no zone, no file.
std::uint32_t prozone_init(kword, std::uint32_t, std::uint32_t, kword, const char*) { return 0; }
