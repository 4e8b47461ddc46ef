/*
 * Implements a boundary-tag heap over one memory area and the storage allocator built on it. Each
 * block carries a back tag and a front tag, both holding a block size with the low bit marking
 * use, so a block reaches both neighbours from its own tags. Free blocks are also doubly linked in
 * a list whose ends are two words of the Heap_Control itself. Allocation is first-fit and cuts
 * from the top of a free block, and freeing merges with free neighbours. When released writes are
 * checked, the never-used part of the area can be filled with the free pattern lazily, top down,
 * as allocations reach it. AllocatorDynamic takes the lock only around the heap calls and does
 * filling and marking outside it.
 */
#include "memory/memmngt/allocatordynamic.h"

#include <cstring>

#include "memory/memmngt/allocatorctrl.h"
#include "memory/memmngt/chunk.h"
#include "memory/memmngt/memmngt_layout.h"
#include "memory/memmngt/memmngt_port.h"
#include "memory/memmngt/protection.h"
#include "memory/memmngt/tracedebug.h"
#include "platform/common/err_service.h"
#include "platform/common/heap_marks.h"
#include "platform/cpu/host_pages.h"

namespace MemMngt {

namespace {

// Low bit of a size tag, set while the block is in use; sizeOf strips it.
constexpr std::uintptr_t inUse = 1;

// The sentinels are the control's own words: no block lives there, so
// their addresses only ever select a control word through the two accessors.
Heap_Block* frontSentinel(const Heap_Control* h) {
  return reinterpret_cast<Heap_Block*>(const_cast<Heap_Block**>(&h->start));
}
Heap_Block* backSentinel(const Heap_Control* h) {
  return reinterpret_cast<Heap_Block*>(const_cast<Heap_Block**>(&h->final));
}
// Returns the link to rewrite: the front sentinel's next is h->first, the back sentinel's previous
// is h->last, and the links no sentinel has go to permanent_null.
HEAP_UNCHECKED Heap_Block*& nextOf(Heap_Control* h, Heap_Block* b) {
  if (b == frontSentinel(h)) return h->first;
  if (b == backSentinel(h)) return h->permanent_null;
  return b->next;
}
HEAP_UNCHECKED Heap_Block*& prevOf(Heap_Control* h, Heap_Block* b) {
  if (b == frontSentinel(h)) return h->permanent_null;
  if (b == backSentinel(h)) return h->last;
  return b->previous;
}

// Through the accessors, unlinking the first or last free block updates h->first or h->last.
HEAP_UNCHECKED void unlink(Heap_Control* h, Heap_Block* b) {
  nextOf(h, b->previous) = b->next;
  prevOf(h, b->next) = b->previous;
}

std::uintptr_t sizeOf(std::uintptr_t flag) { return flag & ~inUse; }
// Address arithmetic on words, so that damaged tags give a wrong address to
// check rather than an overflowing pointer.
Heap_Block* at(const void* base, std::uintptr_t offset) {
  return reinterpret_cast<Heap_Block*>(reinterpret_cast<std::uintptr_t>(base) + offset);
}
HEAP_UNCHECKED Heap_Block* successor(const Heap_Block* b) { return at(b, sizeOf(b->front_flag)); }
// 0 - size wraps, so adding it steps back by the size in the back tag.
HEAP_UNCHECKED Heap_Block* predecessor(const Heap_Block* b) { return at(b, 0 - sizeOf(b->back_flag)); }
Heap_Block* blockOf(void* user) { return reinterpret_cast<Heap_Block*>(bytes(user) - heapBlockHeader); }
void* userOf(Heap_Block* b) { return bytes(b) + heapBlockHeader; }

// Accepts start through final inclusive, so the final block counts as in the heap; with no heap
// (start null) nothing does.
bool inHeap(const Heap_Control* h, const void* b) {
  auto a = reinterpret_cast<std::uintptr_t>(b);
  return h->start != nullptr && a % alignUnit == 0 && a >= reinterpret_cast<std::uintptr_t>(h->start) &&
         a <= reinterpret_cast<std::uintptr_t>(h->final);
}

// A used block whose tags agree with its successor's.
HEAP_UNCHECKED bool soundUsed(const Heap_Control* h, const Heap_Block* b) {
  if (!inHeap(h, b) || (b->front_flag & inUse) == 0) return false;
  Heap_Block* succ = successor(b);
  // The boundary tags must agree: a used block's front tag equals its successor's back tag, flag
  // included.
  return inHeap(h, succ) && succ->back_flag == b->front_flag;
}

void fillHeader(void* p, std::size_t words32) { memmngt_fillMemory(p, patternFree, words32); }

// The never-used range starts behind the first block's header and links.
std::uint8_t* unfilledStart(const Heap_Control* h) { return bytes(h->start) + heapMinBlock; }

// Fills the part of the never-used range at and above from (or only leaves
// it out of the range, for a block its taker lays out itself): the range
// keeps what lies below.
void fillFrom(Heap_Control* h, void* from, bool fill) {
  // h->unfilled is the byte length of the never-used range that starts at unfilledStart; 0 leaves
  // nothing to fill.
  if (h->unfilled == 0) return;
  std::uint8_t* low = unfilledStart(h);
  std::uint8_t* high = low + h->unfilled;
  std::uint8_t* begin = bytes(from) > low ? bytes(from) : low;
  // With unfilled 0x1000 and from at low + 0xC00, 0x400 bytes (0x100 words) are filled and
  // unfilled drops to 0xC00; a from at or above high changes nothing.
  if (begin >= high) return;
  if (fill) {
    // Never-used memory is written for the first time here, top down: the
    // last fill began at high.
    host_pages_populate_stretches(high, begin, high, low, high);
    memmngt_fillMemory(begin, patternFree, static_cast<unsigned long>((high - begin) / 4));
  }
  // The range shrinks even without filling, so memory that a taker laid out is never overwritten
  // later.
  h->unfilled = static_cast<std::uint32_t>(begin - low);
}

const char dynamicFile[] = "src/MEMMNGT/sources/allocatordynamic";

}  // namespace

HEAP_UNCHECKED std::uint32_t _Heap_Initialize(Heap_Control* heap, void* start, std::size_t size, std::uint32_t page_size) {
  // Rejects a page size of 0 or not a multiple of 4 and an area below heapMinArea, returning 0 and
  // leaving start as it was.
  if (page_size == 0 || page_size % 4 != 0 || size < heapMinArea) return 0;
  heap->page_size = page_size;
  auto* b = static_cast<Heap_Block*>(start);
  std::uintptr_t freeSize = size - heapFinalBlock;
  // The in-use back tag keeps the first block from ever merging with anything below it.
  b->back_flag = inUse;
  b->front_flag = freeSize;
  // The one free block is the whole list, linked to both sentinels.
  b->next = backSentinel(heap);
  b->previous = frontSentinel(heap);
  heap->start = heap->first = heap->last = b;
  heap->permanent_null = nullptr;
  heap->unfilled = 0;
  // The final block is a used block of size 0 whose back tag gives the free block's size; it stops
  // merges and walks at the top.
  Heap_Block* final = at(start, freeSize);
  final->back_flag = freeSize;
  final->front_flag = inUse;
  heap->final = final;
  // Usable bytes are the area less two block headers.
  return static_cast<std::uint32_t>(size - 2 * heapBlockHeader);
}

HEAP_UNCHECKED void* _Heap_Allocate(Heap_Control* heap, std::size_t size, int align_page, bool fill_new) {
  if (heap->start == nullptr) return nullptr;
  // Sizes round up to the heap's page size, plus one header, and never fall below the smallest
  // block.
  std::size_t need = roundUp(size, heap->page_size) + heapBlockHeader;
  if (need < heapMinBlock) need = heapMinBlock;
  std::size_t page = align_page ? ProtectionContext::getPageSize() : 0;
  for (Heap_Block* b = heap->first; b != backSentinel(heap); b = b->next) {
    std::uintptr_t bsize = b->front_flag;
    Heap_Block* succ = at(b, bsize);
    std::size_t here = need;
    // The used block ends at succ and its user area starts on a page boundary: page 0x1000, succ
    // at 0x5300 and size 0x1800 give here = 0x300 + 0x2000 + header, so the user area starts at
    // 0x5300 - 0x2300 = 0x3000.
    if (page != 0) here = reinterpret_cast<std::uintptr_t>(succ) % page + roundUp(size, page) + heapBlockHeader;
    if (bsize < here) continue;
    // A remainder of at least a minimum block stays free; a smaller remainder goes to the caller
    // with the whole block.
    if (bsize - here >= heapMinBlock) {
      // The free part stays in place at the bottom; the used block is the top.
      Heap_Block* used = at(b, bsize - here);
      // The fill runs before the new tags are written, so it cannot overwrite them.
      fillFrom(heap, used, fill_new);
      b->front_flag = bsize - here;
      used->back_flag = bsize - here;
      used->front_flag = here | inUse;
      succ->back_flag = here | inUse;
      return userOf(used);
    }
    fillFrom(heap, b, fill_new);
    b->front_flag = bsize | inUse;
    succ->back_flag = bsize | inUse;
    unlink(heap, b);
    return userOf(b);
  }
  return nullptr;
}

HEAP_UNCHECKED bool _Heap_Size_of_user_area(Heap_Control* heap, void* user_area, std::size_t& size) {
  Heap_Block* b = blockOf(user_area);
  if (!soundUsed(heap, b)) return false;
  // The user size is the block size less its header.
  size = sizeOf(b->front_flag) - heapBlockHeader;
  return true;
}

HEAP_UNCHECKED std::size_t _Heap_Size_of_user_area_fast(void* user_area) {
  // Unchecked, so it serves only chunks already known to be in use, as right after _Heap_Allocate.
  return sizeOf(blockOf(user_area)->front_flag) - heapBlockHeader;
}

HEAP_UNCHECKED bool _Heap_Free(Heap_Control* heap, void* user_area, Options options) {
  Heap_Block* b = blockOf(user_area);
  if (!soundUsed(heap, b)) return false;
  bool fill = fillsOn(options);
  std::uintptr_t bsize = sizeOf(b->front_flag);
  Heap_Block* succ = at(b, bsize);
  bool succFree = (succ->front_flag & inUse) == 0;
  std::uintptr_t ssize = sizeOf(succ->front_flag);
  // A free predecessor absorbs the block, and a free successor too; otherwise a free successor is
  // absorbed into the block; otherwise the block joins the list at its front.
  if ((b->back_flag & inUse) == 0) {
    Heap_Block* prev = predecessor(b);
    // A predecessor outside the heap refuses the free before anything changes.
    if (!inHeap(heap, prev)) return false;
    if (succFree) {
      prev->front_flag += bsize + ssize;
      at(succ, ssize)->back_flag = prev->front_flag;
      unlink(heap, succ);
      // With fills on, headers that no longer start a block get the free pattern like the rest of
      // free memory.
      if (fill) fillHeader(succ, sizeof(Heap_Block) / 4);
    } else {
      prev->front_flag += bsize;
      succ->back_flag = prev->front_flag;
    }
    if (fill) fillHeader(b, heapBlockHeader / 4);
    return true;
  }
  if (succFree) {
    b->front_flag = bsize + ssize;
    // The block takes the successor's place in the list, so the order of the other free blocks
    // stays as it was.
    b->next = succ->next;
    b->previous = succ->previous;
    nextOf(heap, b->previous) = b;
    prevOf(heap, b->next) = b;
    at(succ, ssize)->back_flag = b->front_flag;
    if (fill) fillHeader(succ, sizeof(Heap_Block) / 4);
    return true;
  }
  b->front_flag = bsize;
  succ->back_flag = bsize;
  // A block with no free neighbour is pushed at the front of the list, where the next first-fit
  // search meets it first.
  b->next = heap->first;
  b->previous = frontSentinel(heap);
  prevOf(heap, heap->first) = b;
  heap->first = b;
  return true;
}

void _Heap_Complete_fill(Heap_Control* heap) {
  if (heap->start != nullptr) fillFrom(heap, heap->start, true);
}

HEAP_UNCHECKED void _Heap_Walk(ChunkCb& cb, Heap_Control* heap) {
  if (heap->start == nullptr) return;
  // Finishes the lazy fill first, so callbacks see the free pattern in all free memory.
  _Heap_Complete_fill(heap);
  const Heap_Block* prev = nullptr;
  std::uintptr_t prevSize = 0xA0A0;
  for (const Heap_Block* b = heap->start;;) {
    auto addr = [](const void* p) { return reinterpret_cast<unsigned long>(p); };
    std::uintptr_t size = sizeOf(b->front_flag);
    std::uintptr_t userSize = 0;
    if ((b->front_flag & inUse) == 0) {
      // A free block's front tag is its plain size; anything under a header ends the walk with a
      // report.
      if (b->front_flag < heapBlockHeader) {
        err_printf(0x10007, ERR_CLASS_RECOV, "memm", dynamicFile, 693,
                   "size corrupt for block at 0x%lx, prev block 0x%lx, size 0x%lx", addr(b), addr(prev),
                   static_cast<unsigned long>(prevSize));
        return;
      }
      userSize = size - heapBlockHeader;
      cb.execute(const_cast<std::uint8_t*>(bytes(b)) + heapBlockHeader, static_cast<std::uint32_t>(userSize), 0);
    } else if (size >= heapBlockHeader) {
      userSize = size - heapBlockHeader;
      cb.execute(const_cast<std::uint8_t*>(bytes(b)) + heapBlockHeader, static_cast<std::uint32_t>(userSize), 1);
    } else if (b != heap->final) {
      err_printf(0x10007, ERR_CLASS_RECOV, "memm", dynamicFile, 704,
                 "size corrupt for block at 0x%lx, size is 0x%lx was [0x%lx,0x%lx]", addr(b),
                 static_cast<unsigned long>(size), addr(prev), static_cast<unsigned long>(prevSize));
      return;
    }
    // The final block's front tag is the bare in-use bit; reaching it ends the walk.
    if (b->front_flag == inUse) return;
    const Heap_Block* succ = at(b, size);
    // A successor outside the heap, or a zero user size, stops the walk with a report instead of
    // stepping on.
    if (!inHeap(heap, succ) || userSize == 0) {
      err_printf(0x10007, ERR_CLASS_RECOV, "memm", dynamicFile, 719,
                 "size corrupt block: 0x%lx, size : 0x%lx, prev block 0x%lx", addr(succ),
                 static_cast<unsigned long>(size), addr(b));
      return;
    }
    prev = b;
    prevSize = size;
    b = succ;
  }
}

AllocatorDynamic::AllocatorDynamic(ChunkType chunkType, void* memory, unsigned long totalSize)
    : StorageAllocator(chunkType) {
  // The area is aligned up, the skipped bytes are cut from its size and the rest is rounded down
  // to the alignment; an area too small for that gives size 0.
  unsigned char* start = alignUpA(memory);
  std::size_t skipped = static_cast<std::size_t>(start - bytes(memory));
  std::size_t size = totalSize > skipped ? roundDownA(totalSize - skipped) : 0;
  const bool fill = TraceDebug::checkReleasedWrites != 0;
  // What the first block's links and the final block leave of the area.
  const std::size_t neverUsed = size >= heapMinArea ? size - heapFinalBlock - heapMinBlock : 0;
  // The never-used part is filled lazily only when its length fits the 32-bit unfilled count;
  // otherwise the whole area is filled here.
  const bool late = fill && size >= heapMinArea && neverUsed <= 0xFFFFFFFFu;
  if (fill && !late) memmngt_fillMemory(start, patternFree, size / 4);
  // Zeroing the control first leaves start null when _Heap_Initialize rejects the area, and every
  // heap operation treats a null start as no heap.
  std::memset(&_heap, 0, sizeof _heap);
  _Heap_Initialize(&_heap, start, size, static_cast<std::uint32_t>(heapPageSize));
  if (late && _heap.start != nullptr) _heap.unfilled = static_cast<std::uint32_t>(neverUsed);
  // Only what a controller hands out becomes usable.
  if (_heap.start != nullptr) HEAP_MARK_UNUSABLE(start, size);
}

Status AllocatorDynamic::tryMalloc(LockHandle& lock, Options options, ChunkStrategy& cstrat, std::size_t& size,
                                   void*& chunk) {
  lock.lock();
  // When the caller lays out the chunk itself, the never-used range only shrinks and is not
  // filled.
  const bool takerLaysOut = isOptionOn(options, MemMngt_Option_NoFill) && isOptionOn(options, MemMngt::takerLaysOut);
  chunk = _Heap_Allocate(&_heap, size, isOptionOn(options, MemMngt_Option_AlignChunk), !takerLaysOut);
  // size becomes the chunk's whole user area, which can exceed the request after page rounding or
  // when a block is taken unsplit.
  if (chunk != nullptr) size = _Heap_Size_of_user_area_fast(chunk);
  lock.unlock();
  if (chunk == nullptr) return Status_Empty;
  // The chunk head and pattern are written after the lock is released, since the chunk already
  // belongs to the caller.
  cstrat.initialize(chunk, 0);
  if (fillsOn(options)) {
    std::size_t head = cstrat.getHeadSize();
    // The bytes after the chunk head get the used pattern: with a head of 8 and size 64, 14 words
    // are filled.
    memmngt_fillMemory(bytes(chunk) + head, patternUsed, (size - head) / 4);
  }
  return Status_OK;
}

int AllocatorDynamic::isElement(LockHandle& lock, ChunkStrategy&, void* chunk, std::size_t& size) {
  lock.lock();
  bool known = _Heap_Size_of_user_area(&_heap, chunk, size);
  lock.unlock();
  return known ? 1 : 0;
}

HEAP_UNCHECKED Status AllocatorDynamic::nextElement(LockHandle& lock, ChunkStrategy&, void*& chunk) {
  lock.lock();
  Heap_Block* b = blockOf(chunk);
  bool sound = soundUsed(&_heap, b);
  // A free predecessor must also lie in the heap, the same test _Heap_Free makes.
  if (sound && (b->back_flag & inUse) == 0) sound = inHeap(&_heap, predecessor(b));
  lock.unlock();
  chunk = nullptr;
  return sound ? Status_OK : Status_Error;
}

Status AllocatorDynamic::tryFree(LockHandle& lock, Options options, ChunkStrategy& cstrat, void* chunk,
                                 std::size_t& size) {
  // The chunk is checked and sized under one lock, then filled and marked unusable outside it;
  // _Heap_Free checks it again under a second lock.
  bool known = isElement(lock, cstrat, chunk, size) != 0;
  if (known && fillsOn(options)) memmngt_fillMemory(chunk, patternFree, size / 4);
  if (known) HEAP_MARK_UNUSABLE(chunk, size);
  lock.lock();
  bool released = _Heap_Free(&_heap, chunk, options);
  lock.unlock();
  // A chunk the heap refuses answers Status_NotAllowed.
  return released ? Status_OK : Status_NotAllowed;
}

void AllocatorDynamic::exec_on_chunks(ChunkCb& cb) const { _Heap_Walk(cb, &_heap); }

void AllocatorDynamic::exec_on_blocks(BlockCb& cb) const { cb.execute(const_cast<std::uint8_t*>(bytes(this)) - 4); }

HEAP_UNCHECKED unsigned long AllocatorDynamic::freeListLength() const {
  unsigned long n = 0;
  if (_heap.start == nullptr) return 0;
  // Counts the free blocks by following the list from _heap.first up to the back sentinel.
  for (const Heap_Block* b = _heap.first; b != backSentinel(&_heap); b = b->next) ++n;
  return n;
}

void AllocatorDynamic::print(Ostream& stream) const {
  Ostream* s = &stream;
  auto addr = [](const void* p) { return reinterpret_cast<unsigned long>(p); };
  streamPrintf(s, "AllocatorDynamic 0x%08lx\n", addr(this));
  streamPrintf(s, "rstart=0x%08lx final=0x%08lx first=0x%08lx last=0x%08lx\n", addr(_heap.start), addr(_heap.final),
               addr(_heap.first), addr(_heap.last));
}

Dynamic Dynamic::narrow(Allocator_ifc* alloc, unsigned long index) {
  return narrowView<Dynamic, AllocatorDynamic>(alloc, index, &Allocator::narrowDynamic);
}

}  // namespace MemMngt
