#include "platform/cpu/host_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace {

std::uintptr_t pageSize() {
  static const std::uintptr_t size = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  return size;
}

}  // namespace

void host_pages_populate(void* start, std::size_t length) {
  const std::uintptr_t page = pageSize();
  const auto from = reinterpret_cast<std::uintptr_t>(start);
  if (page == 0 || length < page || from > UINTPTR_MAX - length) return;
  const std::uintptr_t low = (from + page - 1) / page * page;
  const std::uintptr_t high = (from + length) / page * page;
  if (high <= low) return;
  // Older hosts answer EINVAL; the fill that follows takes its faults then.
  (void)madvise(reinterpret_cast<void*>(low), high - low, MADV_POPULATE_WRITE);
}

void host_pages_populate_stretches(const void* edge, const void* from, const void* to, const void* low,
                                   const void* high) {
  const auto at = [](const void* p) { return reinterpret_cast<std::uintptr_t>(p); };
  const auto stretchOf = [](std::uintptr_t a) { return a / host_pages_stretch; };
  if (at(to) <= at(from)) return;
  const std::uintptr_t reached = stretchOf(at(edge));
  if (stretchOf(at(from)) == reached && stretchOf(at(to) - 1) == reached) return;
  std::uintptr_t begin = stretchOf(at(from)) * host_pages_stretch;
  std::uintptr_t end = (stretchOf(at(to) - 1) + 1) * host_pages_stretch;
  if (begin < at(low)) begin = at(low);
  if (end > at(high)) end = at(high);
  if (end > begin) host_pages_populate(reinterpret_cast<void*>(begin), end - begin);
}
