// Three simpler allocators. AllocatorSemi takes chunks one after the other
// from an area and never takes them back; AllocatorOSHeap takes each chunk
// from an executive region; AllocatorWrapper bumps a pointer through a raw
// block and refuses everything else.
//
// Semi-static area: an A-byte slot before each chunk whose last 4 bytes (the
// word before the chunk) hold the distance to the next chunk, the chunk's
// size + A; a spare chunk head always sits at the next chunk's place.
// OS-heap segment: A-byte header (region id at chunk - 8, size n at
// chunk - 4), the chunk, then n again at chunk + n rounded down to 4.
#ifndef KELDO_MEMORY_MEMMNGT_ALLOCATORSEMI_H
#define KELDO_MEMORY_MEMMNGT_ALLOCATORSEMI_H

#include <cstddef>
#include <cstdint>

#include "memory/memmngt/memmngt.h"

namespace MemMngt {

class AllocatorSemi : public StorageAllocator {
 public:
  AllocatorSemi(ChunkType chunkType, void* memory, unsigned long totalSize);
  AllocatorSemi(ReconstructObject, const AllocatorSemi& found) : AllocatorSemi(found) {}

  MEMMNGT_STORAGE_OPERATIONS(Semi, AllocType_SemiStatic);

  unsigned long getTotalSize() const { return static_cast<unsigned long>(_end - _begin); }
  unsigned long getFreeSpace() const { return static_cast<unsigned long>(_end - _currentPos); }

 private:
  unsigned char* _begin;
  unsigned char* _end;
  unsigned char* _currentPos;
};

class AllocatorOSHeap : public StorageAllocator {
 public:
  AllocatorOSHeap(ChunkType chunkType, unsigned long osID)
      : StorageAllocator(chunkType), _osID(static_cast<std::uint32_t>(osID)) {}

  MEMMNGT_STORAGE_OPERATIONS(OSHeap, AllocType_OSHeap);
  unsigned long getOSID() const { return _osID; }

 private:
  std::uint32_t _osID;
};

class AllocatorWrapper : public Allocator_ifc {
 public:
  // Requests are rounded up to A from a position aligned up to A.
  AllocatorWrapper(void* memory, unsigned int size);

  Status malloc(std::size_t size, void*& buffer, Options options, Time timeout, ProtectionContext* protCtxt) override;
  Status free(void* buffer, Options options, ProtectionContext* protCtxt) override;
  Status sync(void* buffer, std::size_t size, int& update, Options options) override;
  Status getSize(void* buffer, std::size_t& size, Options options) override;
  void setDefaultOptions(Options options) override { _options = storeDefaults(_options, options); }
  Options getDefaultOptions() override { return readDefaults(_options); }
  void* getRecoverAddress() override;
  void print(Ostream&) const override {}
  unsigned long getFreeSpace() const { return static_cast<unsigned long>(_end - _currentPos); }

 private:
  Status refuse();

  unsigned char* _begin;
  unsigned char* _end;
  unsigned char* _currentPos;
  std::uint16_t _options;
};

class SemiStatic : public StorageView<AllocatorSemi> {
 public:
  using StorageView::StorageView;
  static SemiStatic narrow(Allocator_ifc* alloc, unsigned long index);
  unsigned long getTotalSize();
  unsigned long getFreeSpace();
};

class OSHeap : public StorageView<AllocatorOSHeap> {
 public:
  using StorageView::StorageView;
  static OSHeap narrow(Allocator_ifc* alloc, unsigned long index);
  unsigned long getOSID();
};

}  // namespace MemMngt

#endif
