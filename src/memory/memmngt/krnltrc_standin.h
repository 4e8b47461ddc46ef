// The kernel trace tool's owner and context calls as the memory manager's
// strategies and controller tracking use them. Until the tool is set up they
// behave as the tool before its initialisation: no context id is given (the
// caller's id stays as it was), nothing is freed, the owner index is 0 and
// nothing is charged. User ids are one pointer wide: they are the addresses
// of chunk heads and controllers.
#ifndef KELDO_MEMORY_MEMMNGT_KRNLTRC_STANDIN_H
#define KELDO_MEMORY_MEMMNGT_KRNLTRC_STANDIN_H

#include <cstdint>

#include "exec/kword.h"

void trctool_alloc_context(kword userId, std::uint32_t skipCount, std::uint32_t* id);
void trctool_free_context(kword userId, std::uint32_t id);
std::uint32_t rsc_get_owner(std::uint32_t skipCount, std::int32_t count, std::uint32_t chunkSize);
void rsc_update_counter(std::uint32_t index, std::int32_t resource_count, std::uint32_t chunkSize);

#endif
