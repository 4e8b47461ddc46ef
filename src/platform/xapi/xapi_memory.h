// XAPI general and named memory, handed out by the memory manager's
// allocators that the memory set-up gives to xm_initmem and xm_init.
#ifndef KELDO_PLATFORM_XAPI_XAPI_MEMORY_H
#define KELDO_PLATFORM_XAPI_XAPI_MEMORY_H

#include <cstddef>
#include <cstdint>

#include "memory/memmngt/memmngt.h"

// XAPI memory types (2 is none of its own).
enum : std::uint32_t {
  XM_TYPE_CHIP = 0,
  XM_TYPE_APPL = 1,
  XM_TYPE_SEMI = 3,            // semi-static: never given back
  XM_TYPE_APPL_OR_CHIP = 4     // APPL with CHIP as fall-back
};

// General memory.
std::uint32_t xm_initmem(MemMngt::Allocator_ifc* pool);
std::uint32_t xm_getmem(std::size_t size, void** bufaddr);
std::uint32_t xm_retmem(void* buffer);
std::size_t xm_getmemsize(void* buffer);
// Whether general memory has been set up (xm_initmem ran), and its allocator.
bool xm_initialised();
MemMngt::Allocator_ifc* xm_general_allocator();
// The memory set-up tells general memory which address ranges its allocators
// serve, so that a block can be routed back by its address alone; they join
// the registry of owned memory (platform/common/owned_mem.h) as allocator memory.
bool xm_addmemrange(const void* start, std::size_t length);
bool xm_ismem(const void* p);

// Named memory: a header with the allocator that takes the block back and a
// four-character owner name sits in front of the caller's part.
struct T_segment_header {
  MemMngt::Allocator_ifc* alloc_ifc;
  char name[4];
};

extern MemMngt::Allocator_ifc* appl_mem_ifc;
extern MemMngt::Allocator_ifc* chip_mem_ifc;
extern MemMngt::Allocator_ifc* semi_mem_ifc;

std::uint32_t xm_init(MemMngt::Allocator_ifc* appl_mem, MemMngt::Allocator_ifc* chip_mem,
                      MemMngt::Allocator_ifc* semi_mem);
std::uint32_t xm_alloc(const char* name, std::uint32_t mem_type, std::size_t size, void** mem_ptr);
// As xm_alloc, the caller's part cleared to zero in place of the fill pattern.
std::uint32_t xm_alloc_cleared(const char* name, std::uint32_t mem_type, std::size_t size, void** mem_ptr);
std::uint32_t xm_dealloc(void* mem_ptr);

// Exactly four characters.
void namecopy(char* dest, const char* src);
bool namecompare(const char* a, const char* b);
void clear_mem(void* body, std::size_t size);
void copy_mem(void* dest, const void* src, std::size_t size);

#endif
