#include "platform/fshost/fs_extmem.h"

#include <cstddef>

#include "exec/kword.h"
#include "platform/common/heap_marks.h"
#include "platform/fshost/fs_nodefs.h"

namespace {

// Every block and the free position carry this head; prev chains the blocks
// so that a free can check it gets the last one.
struct ExtMemHead {
  ExtMemHead* prev;
  kword caller;  // 0: the host does not record callers
};

constexpr std::size_t HEAD = sizeof(ExtMemHead);
constexpr std::size_t ALIGN = alignof(std::max_align_t);

constexpr std::size_t roundUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

// Room for every byte the free count hands out, with the head of the free
// position behind the last block.
alignas(std::max_align_t) unsigned char extra_memory[roundUp(EXTRA_MEMORY_FREE + HEAD, ALIGN)];
unsigned char* free_extra_mem = extra_memory;

ExtMemHead* headAt(unsigned char* p) { return reinterpret_cast<ExtMemHead*>(p); }

// Where the memory carries marks (platform/common/heap_marks.h), only the
// blocks handed out are usable, up to the size asked: the heads and the free
// room are read and written as the allocator's own.
ExtMemHead* prevAt(unsigned char* p) {
  ExtMemHead head;
  heap_copy(&head, p, HEAD);
  return head.prev;
}

void setHeadAt(unsigned char* p, unsigned char* prev) {
  const ExtMemHead head{headAt(prev), 0};
  heap_copy(p, &head, HEAD);
}

void markUnusableOnce() {
  static bool marked = false;
  if (marked) return;
  marked = true;
  HEAP_MARK_UNUSABLE(extra_memory, sizeof extra_memory);
}

}  // namespace

int extra_memory_size = EXTRA_MEMORY_FREE;
int extra_memory_size_min = EXTRA_MEMORY_FREE;

void* fs_alloc(unsigned size) {
  std::size_t need = roundUp(size, ALIGN) + HEAD;
  if (need > static_cast<std::size_t>(extra_memory_size)) {
    static_cast<void>(fsPrint("Too less extra memory (%d)\r\n", static_cast<int>(need - extra_memory_size)));
    return nullptr;
  }
  markUnusableOnce();
  unsigned char* block = free_extra_mem;
  free_extra_mem += need;
  setHeadAt(free_extra_mem, block);
  extra_memory_size -= static_cast<int>(need);
  if (extra_memory_size < extra_memory_size_min) extra_memory_size_min = extra_memory_size;
  HEAP_MARK_USABLE(block + HEAD, size);
  return block + HEAD;
}

void fs_free(void* block) {
  unsigned char* start = block ? static_cast<unsigned char*>(block) - HEAD : nullptr;
  if (!start || prevAt(free_extra_mem) != headAt(start)) {
    static_cast<void>(
        fsPrint("%s:%d: memory is freed in wrong order at 0x%08X\r\n", "src/FSHOST/FSKRNL/ext_mem", 167, 0));
    return;
  }
  extra_memory_size += static_cast<int>(free_extra_mem - start);
  HEAP_MARK_UNUSABLE(start, static_cast<std::size_t>(free_extra_mem - start));
  free_extra_mem = start;
}

void fsExtraMemPrint() {
  static_cast<void>(fsPrint("total extra memory : %d \r\nfree extra memory : %d \r\nmin free extra memory : %d \r\n",
                            EXTRA_MEMORY_TOTAL, extra_memory_size, extra_memory_size_min));
}
