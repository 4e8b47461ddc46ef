#include "platform/common/owned_mem.h"

#include <cstdint>
#include <cstring>

namespace {

struct Range {
  std::uintptr_t start;
  std::uintptr_t end;  // one past the last byte
  unsigned kind;
};

// Sorted by start and never overlapping, so a look-up is a binary search;
// operator delete asks on every call. Room for every task stack besides the
// few blocks of the memory set-up.
constexpr std::size_t maxRanges = 1024;
Range ranges_g[maxRanges];
std::size_t rangeCount_g = 0;

// The index of the first range whose start lies above address.
std::size_t upperBound(std::uintptr_t address) {
  std::size_t low = 0, high = rangeCount_g;
  while (low < high) {
    std::size_t mid = (low + high) / 2;
    if (ranges_g[mid].start <= address) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low;
}

// The range found last: most look-ups are operator delete's, and its blocks
// come from a few large ranges. One word, checked before use, so an
// interrupt that moves the table under a look-up does no harm.
std::size_t lastHolder_g = 0;

// The range that holds address, or null.
const Range* holder(std::uintptr_t address) {
  const std::size_t last = lastHolder_g;
  if (last < rangeCount_g && ranges_g[last].start <= address && address < ranges_g[last].end) return &ranges_g[last];
  std::size_t above = upperBound(address);
  if (above == 0) return nullptr;
  const Range& r = ranges_g[above - 1];
  if (address >= r.end) return nullptr;
  lastHolder_g = above - 1;
  return &r;
}

}  // namespace

bool owned_mem_add(const void* start, std::size_t length, unsigned kind) {
  const auto first = reinterpret_cast<std::uintptr_t>(start);
  if (length == 0 || first + length < first) return false;
  const Range range{first, first + length, kind};
  std::size_t at = upperBound(first);
  if (at > 0) {
    const Range& before = ranges_g[at - 1];
    if (before.start == range.start && before.end == range.end && before.kind == kind) return true;
    if (before.end > first) return false;
  }
  if (at < rangeCount_g && ranges_g[at].start < range.end) return false;
  if (rangeCount_g == maxRanges) return false;
  std::memmove(ranges_g + at + 1, ranges_g + at, (rangeCount_g - at) * sizeof(Range));
  ranges_g[at] = range;
  ++rangeCount_g;
  return true;
}

bool owned_mem_remove(const void* start) {
  const auto first = reinterpret_cast<std::uintptr_t>(start);
  std::size_t above = upperBound(first);
  if (above == 0 || ranges_g[above - 1].start != first) return false;
  std::size_t at = above - 1;
  std::memmove(ranges_g + at, ranges_g + at + 1, (rangeCount_g - at - 1) * sizeof(Range));
  --rangeCount_g;
  return true;
}

bool owned_mem_contains(const void* start, std::size_t length, unsigned kinds) {
  const auto first = reinterpret_cast<std::uintptr_t>(start);
  if (length == 0) length = 1;
  if (first + length < first) return false;
  const Range* r = holder(first);
  return r != nullptr && (r->kind & kinds) != 0 && first + length <= r->end;
}
