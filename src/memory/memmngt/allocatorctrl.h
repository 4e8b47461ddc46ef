// The controller: turns one storage allocator into a full allocator
// interface. It owns the lock, picks the chunk strategy that matches the
// storage's chunk type, keeps the default options, rounds requests, lets
// callers wait for memory, records owners and protected regions, keeps the
// system-memory count, writes trace records and reports failures.
#ifndef KELDO_MEMORY_MEMMNGT_ALLOCATORCTRL_H
#define KELDO_MEMORY_MEMMNGT_ALLOCATORCTRL_H

#include <cstddef>
#include <cstdint>

#include "memory/memmngt/lock.h"
#include "memory/memmngt/memmngt.h"

namespace MemMngt {

class AllocatorCtrl : public Allocator_ifc {
 public:
  // Lives on the waiting caller's stack.
  struct WaitEntry {
    WaitEntry* next;
    std::uint32_t taskId;  // 0 once notified
    std::uint32_t eventMask;
  };

  // Request-size histogram: maxSize + 1 counters of step bytes each follow.
  struct SizeInfo {
    std::uint32_t maxSize;
    std::uint32_t step;
    std::uint32_t* count() { return reinterpret_cast<std::uint32_t*>(this + 1); }
    static std::size_t bytesFor(std::uint32_t maxSize) {
      return sizeof(SizeInfo) + (std::size_t{maxSize} + 1) * sizeof(std::uint32_t);
    }
  };

  AllocatorCtrl(Allocator* allocator, LockType lockType);
  ~AllocatorCtrl() override;

  Status malloc(std::size_t size, void*& buffer, Options options, Time timeout, ProtectionContext* protCtxt) override;
  Status free(void* buffer, Options options, ProtectionContext* protCtxt) override;
  Status sync(void* buffer, std::size_t size, int& update, Options options) override;
  Status getSize(void* buffer, std::size_t& size, Options options) override;
  void setDefaultOptions(Options options) override { _options = storeDefaults(_options, options); }
  Options getDefaultOptions() override { return readDefaults(_options); }
  void* getRecoverAddress() override;
  AllocatorCtrl* getController() override { return this; }
  void print(Ostream& stream) const override;

  void setLockType(LockType lockType);
  void setAllocator(Allocator* allocator);
  // A member of an AllocatorMultiple storage, else the storage for index 0.
  Allocator* getAllocator(unsigned long index);
  // The storage itself, a group's AllocatorMultiple included.
  Allocator* getStorage() const { return _alloc; }
  LockType getLockType() const { return _lockType; }
  ChunkType getChunkType() const { return _chunkType; }
  ChunkStrategy* getChunkStrategy() const { return _cstrat; }
  LockHandle getLockHandle() const { return LockHandle(_lock, _lockArg); }
  void handleError(const char* name, Status status, Options options);

  void setNoFree(std::uint16_t noFree) { _noFree = noFree; }
  std::uint16_t getNoFree() const { return _noFree; }
  void setSizeInfo(SizeInfo* info) { _sizeInfo = info; }
  SizeInfo* getSizeInfo() const { return _sizeInfo; }

 private:
  void takeAllocator(Allocator* allocator);
  Status attempt(Options opt, LockHandle& lock, std::size_t rounded, void*& buffer);
  void addInWaitQueue(WaitEntry& entry);
  Status waitFor(WaitEntry& entry, Time& timeout);
  void removeFromWaitQueue(WaitEntry& entry);
  void notifyWaitQueue();

  LockType _lockType;
  ChunkType _chunkType;
  std::uint16_t _options;
  std::uint16_t _noFree;
  std::uint32_t _lockArg;
  Lock* _lock;
  ChunkStrategy* _cstrat;
  Allocator* _alloc;
  WaitEntry* _waitQueue;
  SizeInfo* _sizeInfo;
};

// A view (pool, heap, semi-static, OS heap) over the controller behind alloc
// and its storage allocator number index, when narrowFn finds that kind there;
// else an empty view.
template <class View, class Storage>
View narrowView(Allocator_ifc* alloc, unsigned long index, Storage* (Allocator::*narrowFn)()) {
  AllocatorCtrl* ctrl = alloc != nullptr ? alloc->getController() : nullptr;
  Allocator* storage = ctrl != nullptr ? ctrl->getAllocator(index) : nullptr;
  Storage* found = storage != nullptr ? (storage->*narrowFn)() : nullptr;
  return found != nullptr ? View(ctrl, found) : View();
}

}  // namespace MemMngt

#endif
