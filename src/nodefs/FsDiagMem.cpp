/*
 * Points the diagnostics allocation and release hooks at the platform memory calls.
 */
#include "nodefs/FsDiag.h"

#include "platform/xapi/xapi_memory.h"

std::uint32_t (*fsdiag_alloc)(const char*, std::uint32_t, std::size_t, void**) = xm_alloc;
std::uint32_t (*fsdiag_free)(void*) = xm_dealloc;
