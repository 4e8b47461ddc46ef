// The dynamic heap: first fit over one area, boundary tags, a doubly linked
// free list and merging of neighbours on release.
//
// Block (64-bit form): back_flag (the previous block's front_flag; 1 for the
// first block), front_flag (this block's size, header included, bit 0 = in
// use), then the user area; a free block keeps its list links in the user
// area (next at +16, previous at +24). Sizes are multiples of 16, a block
// takes at least 32 bytes and the final block (size 0, in use) the last 16
// bytes of the area. The two ends of the free list are the heap control's
// words read as blocks: the front sentinel's next is first, the back
// sentinel's previous is last.
//
// With the release check on, free memory carries the free pattern. Memory the
// heap never handed out gets it late: the range above the first block's links
// that no block has been carved from yet (the heap carves from the top of a
// free block, so that range is one piece at the bottom of the first block) is
// filled when a block is carved from it, or whole before a walk shows free
// memory to a reader.
#ifndef KELDO_MEMORY_MEMMNGT_ALLOCATORDYNAMIC_H
#define KELDO_MEMORY_MEMMNGT_ALLOCATORDYNAMIC_H

#include <cstddef>
#include <cstdint>

#include "memory/memmngt/memmngt.h"

namespace MemMngt {

struct Heap_Block {
  std::uintptr_t back_flag;
  std::uintptr_t front_flag;
  Heap_Block* next;      // free blocks only
  Heap_Block* previous;  // free blocks only
};

struct Heap_Control {
  Heap_Block* start;
  Heap_Block* final;
  Heap_Block* first;
  Heap_Block* permanent_null;
  Heap_Block* last;
  std::uint32_t page_size;
  std::uint32_t unfilled;  // bytes of never-used memory still without the free pattern
};

// The usable bytes (size - 32) of a heap over size bytes; 0 when it stays empty.
std::uint32_t _Heap_Initialize(Heap_Control* heap, void* start, std::size_t size, std::uint32_t page_size);
// fill_new: never-used memory the block takes gets the free pattern first
// (false for a taker that writes the whole block itself).
void* _Heap_Allocate(Heap_Control* heap, std::size_t size, int align_page, bool fill_new = true);
bool _Heap_Free(Heap_Control* heap, void* user_area, Options options);
bool _Heap_Size_of_user_area(Heap_Control* heap, void* user_area, std::size_t& size);
std::size_t _Heap_Size_of_user_area_fast(void* user_area);
// Gives the never-used memory its free pattern now.
void _Heap_Complete_fill(Heap_Control* heap);
// Completes the fill, then shows every block to cb.
void _Heap_Walk(ChunkCb& cb, Heap_Control* heap);

class AllocatorDynamic : public StorageAllocator {
 public:
  // The area starts aligned up to A and ends rounded down to A.
  AllocatorDynamic(ChunkType chunkType, void* memory, unsigned long totalSize);
  AllocatorDynamic(ReconstructObject, const AllocatorDynamic& found) : AllocatorDynamic(found) {}

  MEMMNGT_STORAGE_OPERATIONS(Dynamic, AllocType_Dynamic);

  const Heap_Control& heap() const { return _heap; }
  // Free blocks on the list.
  unsigned long freeListLength() const;

 private:
  // A walk is const to its reader, but completes the pending free fill.
  mutable Heap_Control _heap;
};

class Dynamic : public StorageView<AllocatorDynamic> {
 public:
  using StorageView::StorageView;
  static Dynamic narrow(Allocator_ifc* alloc, unsigned long index);
};

}  // namespace MemMngt

#endif
