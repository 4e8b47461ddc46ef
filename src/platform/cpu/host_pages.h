// Host pages about to be written from end to end (a task stack's fill, the
// first fill of never-used heap): mapped ahead in one host call, which costs
// a fraction of taking a page fault for each of them.
#ifndef KELDO_PLATFORM_CPU_HOST_PAGES_H
#define KELDO_PLATFORM_CPU_HOST_PAGES_H

#include <cstddef>

// Maps the whole pages inside [start, start + length) writable. A hint: a
// host that cannot do it leaves the pages to their faults.
void host_pages_populate(void* start, std::size_t length);

#endif
