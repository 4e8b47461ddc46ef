// Host pages about to be written from end to end (a task stack's fill, the
// first fill of never-used heap): mapped ahead in one host call, which costs
// a fraction of taking a page fault for each of them.
#ifndef KELDO_PLATFORM_CPU_HOST_PAGES_H
#define KELDO_PLATFORM_CPU_HOST_PAGES_H

#include <cstddef>

// Maps the whole pages inside [start, start + length) writable. A hint: a
// host that cannot do it leaves the pages to their faults.
void host_pages_populate(void* start, std::size_t length);

// A walk that writes fresh memory [low, high) piece by piece, up or down,
// maps it a stretch of host_pages_stretch bytes at a time: given the piece
// [from, to) it is about to write and a byte it already reached (edge), the
// stretches the piece touches, within [low, high), once it reaches beyond
// the stretch of edge.
constexpr std::size_t host_pages_stretch = 64 * 1024;
void host_pages_populate_stretches(const void* edge, const void* from, const void* to, const void* low,
                                   const void* high);

// A block of host memory for the node's own allocators (its RAM, the memory
// manager's areas), 16-aligned and kept until the process ends; null when the
// host has none. Most of it is never written. In the sanitizer build it is a
// mapping of its own, which the leak check at exit reads for pointers only
// where it was ever written: the rest holds zeros, and reading those pages
// would cost more than the check itself.
void* host_block_take(std::size_t length);
// A block taken and no longer used (the node's never are; a test's are),
// given back without the marks laid on it (platform/common/heap_marks.h).
void host_block_give(void* block, std::size_t length);

#endif
