/*
 * Empty bodies: no context id is written, nothing is freed or charged, and the owner index is 0.
 */
#include "memory/memmngt/krnltrc_standin.h"

void trctool_alloc_context(kword, std::uint32_t, std::uint32_t*) {}
void trctool_free_context(kword, std::uint32_t) {}
std::uint32_t rsc_get_owner(std::uint32_t, std::int32_t, std::uint32_t) { return 0; }
void rsc_update_counter(std::uint32_t, std::int32_t, std::uint32_t) {}
