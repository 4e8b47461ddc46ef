// The registry of memory the tool owns: address ranges, each of one kind.
// The layers that take memory from the host register it (the node RAM block,
// the memory manager's blocks and the zone mapping, the usable part of every
// task stack) and withdraw what they give back. The debug commands that read
// or write memory at an address the operator typed ask here first, and
// operator delete asks whether a block belongs to the node's allocators.
#ifndef KELDO_PLATFORM_COMMON_OWNED_MEM_H
#define KELDO_PLATFORM_COMMON_OWNED_MEM_H

#include <cstddef>

// Kinds of owned memory, as bits so that a query can name several.
enum : unsigned {
  OWNED_NODE_RAM = 1,    // the node RAM block (region 0)
  OWNED_ALLOCATOR = 2,   // served by the memory manager's allocators
  OWNED_TASK_STACK = 4,  // the usable part of a task stack
  OWNED_ANY = 7
};

// Registers [start, start + length). An identical range registered again is
// accepted; a range that overlaps another, an empty one or one past the
// registry's room is refused (false).
bool owned_mem_add(const void* start, std::size_t length, unsigned kind);
// Withdraws the range that begins at start; false when there is none.
bool owned_mem_remove(const void* start);
// Whether [start, start + length) lies wholly inside one registered range of
// one of the kinds (length 0 counts as 1).
bool owned_mem_contains(const void* start, std::size_t length, unsigned kinds = OWNED_ANY);

#endif
