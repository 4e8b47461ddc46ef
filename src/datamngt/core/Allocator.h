// The database's allocator set-up: fixed-block pools for attribute objects
// and table objects, made once per process by the first engine.
//
// Stand-in: until the memory manager's "sysHeap", factory and name server are
// set up for the database, each pool is a CDmBlockPool below (one host block
// of fixed blocks), not bound under "DMMP", without a group control. A pool
// block is the size of the object it holds.
#ifndef KELDO_DATAMNGT_CORE_ALLOCATOR_H
#define KELDO_DATAMNGT_CORE_ALLOCATOR_H

#include <cstddef>
#include <cstdint>

#include "datamngt/core/InitValues.h"
#include "memory/memmngt/memmngt.h"

class Ostream;

// Stand-in fixed-block pool: count blocks of one size, handed out and taken
// back in any order; full, it answers Status_Empty.
class CDmBlockPool : public MemMngt::Allocator_ifc {
 public:
  CDmBlockPool(std::size_t blockSize, std::uint32_t count);
  CDmBlockPool(const CDmBlockPool&) = delete;
  CDmBlockPool& operator=(const CDmBlockPool&) = delete;
  ~CDmBlockPool() override;

  MemMngt::Status malloc(std::size_t size, void*& buffer, MemMngt::Options options, MemMngt::Time timeout,
                         MemMngt::ProtectionContext* protCtxt) override;
  MemMngt::Status free(void* buffer, MemMngt::Options options, MemMngt::ProtectionContext* protCtxt) override;
  MemMngt::Status sync(void*, std::size_t, int&, MemMngt::Options) override { return MemMngt::Status_NotSupported; }
  MemMngt::Status getSize(void* buffer, std::size_t& size, MemMngt::Options options) override;
  void setDefaultOptions(MemMngt::Options options) override { options_m = options; }
  MemMngt::Options getDefaultOptions() override { return options_m; }
  void* getRecoverAddress() override { return nullptr; }
  void print(Ostream& stream) const override;

  std::uint32_t inUse() const { return inUse_m; }

 private:
  // The block's index, or count_m when the address is no block of this pool.
  std::uint32_t indexOf(const void* buffer) const;

  std::size_t blockSize_m;
  std::uint32_t count_m;
  std::uint32_t inUse_m = 0;
  unsigned char* blocks_m;
  std::uint32_t* freeList_m;   // indexes of the free blocks, a stack
  std::uint32_t freeCount_m;
  bool* used_m;
  MemMngt::Options options_m = 0;
};

class CAllocator {
 public:
  static CAllocator* getInstance();
  // Only the first call of the process has an effect.
  void init(const T_InitValues& values);

  MemMngt::Allocator_ifc* getAttributePool() const { return allocators_m[attributeSlot]; }
  MemMngt::Allocator_ifc* getFileTablePool() const { return allocators_m[fileTableSlot]; }
  // Never created: no index object is constructed in this system.
  MemMngt::Allocator_ifc* getTableIndexPool() const { return allocators_m[tableIndexSlot]; }

  friend Ostream& operator<<(Ostream& stream, const CAllocator& allocator);

 private:
  enum { attributeSlot = 0, fileTableSlot = 1, tableIndexSlot = 2, slots = 3 };
  CAllocator() = default;

  bool initDone_m = false;
  MemMngt::Allocator_ifc* allocators_m[slots] = {};
};

#endif
