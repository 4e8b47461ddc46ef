// Marks on memory the tool hands out from blocks of its own. To the host's
// AddressSanitizer the node's pools and heaps are a few live host blocks
// (and the zone a mapping), so a write past a chunk or a read after its
// release would go unseen. In the sanitizer build the memory manager marks
// everything between the chunks it hands out (free chunks, chunk heads and
// trailers, heap tags, the unused rest of an area) unusable and marks usable
// what it hands out; the allocator's own reads and writes of those bytes (and
// the debug walks over them) run unchecked. The sanitizer build and the fuzz
// build carry the marks (KELDO_HEAP_MARKS); in every other build they are
// nothing and heap_copy is memcpy.
#ifndef KELDO_PLATFORM_COMMON_HEAP_MARKS_H
#define KELDO_PLATFORM_COMMON_HEAP_MARKS_H

#include <cstddef>
#include <cstring>

#if defined(KELDO_HEAP_MARKS)
#include <sanitizer/asan_interface.h>

// Bytes that no user may touch until they are handed out.
#define HEAP_MARK_UNUSABLE(addr, size) __asan_poison_memory_region((addr), (size))
// Bytes handed out, or given back whole to the one who lent them.
#define HEAP_MARK_USABLE(addr, size) __asan_unpoison_memory_region((addr), (size))
// A function that reads or writes marked memory as the allocator's own.
#define HEAP_UNCHECKED __attribute__((no_sanitize("address")))

// The allocator's own copy from or into marked memory. A library call would
// be checked even from an unchecked function: byte by byte here.
HEAP_UNCHECKED inline void heap_copy(void* to, const void* from, std::size_t n) {
  auto* d = static_cast<volatile unsigned char*>(to);
  const auto* s = static_cast<const volatile unsigned char*>(from);
  for (std::size_t i = 0; i < n; ++i) d[i] = s[i];
}
#else
#define HEAP_MARK_UNUSABLE(addr, size) ((void)(addr), (void)(size))
#define HEAP_MARK_USABLE(addr, size) ((void)(addr), (void)(size))
#define HEAP_UNCHECKED

inline void heap_copy(void* to, const void* from, std::size_t n) { std::memcpy(to, from, n); }
#endif

#endif
