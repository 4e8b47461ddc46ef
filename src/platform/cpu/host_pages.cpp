#include "platform/cpu/host_pages.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/common/heap_marks.h"

#if defined(KELDO_SANITIZE)
#include <sanitizer/lsan_interface.h>
#endif

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace {

std::uintptr_t pageSize() {
  static const std::uintptr_t size = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  return size;
}

// The marks the allocators laid on a block outlive it: whatever the host puts
// at its address next would read as unusable.
void clearMarks(void* block, std::size_t length) { HEAP_MARK_USABLE(block, length); }

}  // namespace

void host_pages_populate(void* start, std::size_t length) {
  const std::uintptr_t page = pageSize();
  const auto from = reinterpret_cast<std::uintptr_t>(start);
  if (page == 0 || length < page || from > UINTPTR_MAX - length) return;
  const std::uintptr_t low = (from + page - 1) / page * page;
  const std::uintptr_t high = (from + length) / page * page;
  if (high <= low) return;
  // Older hosts answer EINVAL; the fill that follows takes its faults then.
  static_cast<void>(madvise(reinterpret_cast<void*>(low), high - low, MADV_POPULATE_WRITE));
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

#if defined(KELDO_SANITIZE)

namespace {

struct HostBlock {
  void* start;
  std::size_t length;
};
constexpr std::size_t maxHostBlocks = 16;
HostBlock hostBlocks_g[maxHostBlocks];
std::size_t hostBlockCount_g = 0;

// A written page is present or swapped out (/proc/self/pagemap); a gap of at
// most this many unwritten pages is read with the pages around it, so that
// the check gets few regions.
constexpr std::uint64_t pageWritten = 3ull << 62;
constexpr std::uintptr_t joinedGap = 64;
constexpr std::size_t entriesPerRead = 512;

void registerPages(const HostBlock& b, std::uintptr_t from, std::uintptr_t to) {
  const std::uintptr_t page = pageSize();
  const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(b.start);
  const std::uintptr_t end = base + b.length;
  const std::uintptr_t low = base + from * page;
  const std::uintptr_t high = base + to * page < end ? base + to * page : end;
  __lsan_register_root_region(reinterpret_cast<void*>(low), high - low);
}

// The block's written stretches as root regions; the whole block when its
// page map cannot be read.
void registerWritten(int pagemap, const HostBlock& b) {
  const std::uintptr_t page = pageSize();
  const std::uintptr_t pages = (b.length + page - 1) / page;
  const std::uintptr_t firstPage = reinterpret_cast<std::uintptr_t>(b.start) / page;
  std::uint64_t entries[entriesPerRead];
  std::uintptr_t runStart = 0;
  std::uintptr_t runEnd = 0;
  bool inRun = false;
  for (std::uintptr_t at = 0; at < pages; at += entriesPerRead) {
    const std::uintptr_t n = pages - at < entriesPerRead ? pages - at : entriesPerRead;
    const auto bytes = static_cast<ssize_t>(n * sizeof entries[0]);
    if (pagemap < 0 || pread(pagemap, entries, static_cast<std::size_t>(bytes),
                             static_cast<off_t>((firstPage + at) * sizeof entries[0])) != bytes) {
      registerPages(b, 0, pages);
      return;
    }
    for (std::uintptr_t i = 0; i < n; ++i) {
      if ((entries[i] & pageWritten) == 0) continue;
      const std::uintptr_t p = at + i;
      if (!inRun || p - runEnd > joinedGap) {
        if (inRun) registerPages(b, runStart, runEnd);
        runStart = p;
        inRun = true;
      }
      runEnd = p + 1;
    }
  }
  if (inRun) registerPages(b, runStart, runEnd);
}

// Runs at exit before the leak check, which was installed first.
void registerWrittenBlocks() {
  const int pagemap = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
  for (std::size_t i = 0; i < hostBlockCount_g; ++i) registerWritten(pagemap, hostBlocks_g[i]);
  if (pagemap >= 0) close(pagemap);
}

}  // namespace

// A mapping of its own, not the process heap: the leak check would read a
// heap block whole.
void* host_block_take(std::size_t length) {
  void* block = mmap(nullptr, length != 0 ? length : 1, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) return nullptr;
  if (hostBlockCount_g == maxHostBlocks) {
    __lsan_register_root_region(block, length);
    return block;
  }
  if (hostBlockCount_g == 0) std::atexit(registerWrittenBlocks);
  hostBlocks_g[hostBlockCount_g++] = HostBlock{block, length};
  return block;
}

void host_block_give(void* block, std::size_t length) {
  if (block == nullptr) return;
  HostBlock* end = hostBlocks_g + hostBlockCount_g;
  HostBlock* kept = std::remove_if(hostBlocks_g, end, [block](const HostBlock& b) { return b.start == block; });
  if (kept == end) __lsan_unregister_root_region(block, length);
  hostBlockCount_g = static_cast<std::size_t>(kept - hostBlocks_g);
  clearMarks(block, length);
  munmap(block, length != 0 ? length : 1);
}

#else

void* host_block_take(std::size_t length) {
  constexpr std::size_t alignment = 16;
  // aligned_alloc takes whole multiples of the alignment only.
  return std::aligned_alloc(alignment, (length + alignment - 1) / alignment * alignment);
}

void host_block_give(void* block, std::size_t length) {
  if (block != nullptr) clearMarks(block, length);
  std::free(block);
}

#endif
