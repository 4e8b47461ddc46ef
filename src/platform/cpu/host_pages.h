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

#endif
