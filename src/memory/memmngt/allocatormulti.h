// Allocators in a row. AllocatorMulti is a complete allocator interface over
// other interfaces (usually controllers): a request goes to the members in
// order until one serves it, with optional interceptors before and after
// every member call. AllocatorMultiple is a storage allocator over storage
// allocators under one controller; AllocatorGroup wraps one and admits only
// members of its chunk type.
#ifndef KELDO_MEMORY_MEMMNGT_ALLOCATORMULTI_H
#define KELDO_MEMORY_MEMMNGT_ALLOCATORMULTI_H

#include <cstddef>
#include <cstdint>

#include "memory/memmngt/memmngt.h"
#include "memory/memmngt/poolblocks.h"

namespace MemMngt {

// Every argument may be changed. As pre-interceptor the answer says whether
// the member is called (not 0: call it); as post-interceptor whether the
// search goes on (0: stop).
class AllocatorMultiInterceptor {
 public:
  virtual ~AllocatorMultiInterceptor() = default;
  virtual int malloc(unsigned long& /*index*/, Status& /*status*/, std::size_t& /*size*/, void*& /*buffer*/,
                     Options& /*options*/) {
    return 1;
  }
  virtual int free(unsigned long& /*index*/, Status& /*status*/, void*& /*buffer*/, Options& /*options*/) {
    return 1;
  }
  virtual int sync(unsigned long& /*index*/, Status& /*status*/, void*& /*buffer*/, std::size_t& /*size*/,
                   int& /*update*/, Options& /*options*/) {
    return 1;
  }
  virtual int getSize(unsigned long& /*index*/, Status& /*status*/, void*& /*buffer*/, std::size_t& /*size*/,
                      Options& /*options*/) {
    return 1;
  }
  virtual void print(Ostream& /*stream*/) const {}
};

class AllocatorMulti : public Allocator_ifc {
 public:
  AllocatorMulti(Allocator_ifc** alloc, unsigned long size);

  Status malloc(std::size_t size, void*& buffer, Options options, Time timeout, ProtectionContext* protCtxt) override;
  Status free(void* buffer, Options options, ProtectionContext* protCtxt) override;
  Status sync(void* buffer, std::size_t size, int& update, Options options) override;
  Status getSize(void* buffer, std::size_t& size, Options options) override;
  void setDefaultOptions(Options options) override { _options = storeDefaults(_options, options); }
  Options getDefaultOptions() override { return readDefaults(_options); }
  void* getRecoverAddress() override { return nullptr; }
  AllocatorMulti* narrowToAllocatorMulti() override { return this; }
  void print(Ostream& stream) const override;

  Allocator_ifc* getIndex(unsigned long index) const { return index < _size ? _alloc[index] : nullptr; }
  void setIndex(unsigned long index, Allocator_ifc* alloc);
  unsigned long getSize() const { return _size; }
  AllocatorMultiInterceptor* registerPre(AllocatorMultiInterceptor* interceptor);
  AllocatorMultiInterceptor* registerPost(AllocatorMultiInterceptor* interceptor);
  // Reports with defaults 0: callers pass options already combined.
  void handleError(const char* name, Status status, Options options);

 private:
  // The members in order until one answers other than NotAllowed; call is
  // one member's operation with its interceptors' counterparts.
  template <class Call>
  Status findMember(Options memberOpt, Call call);
  Options memberOptions(Options options) const;

  Allocator_ifc** _alloc;
  std::uint32_t _size;
  std::uint16_t _options;
  AllocatorMultiInterceptor* _pre;
  AllocatorMultiInterceptor* _post;
};

// A multi allocator carrying its own N slots, all empty when built.
template <unsigned N>
class AllocatorMulti_Templ : public AllocatorMulti {
 public:
  AllocatorMulti_Templ() : AllocatorMulti(slots_m, N), slots_m() {}

 private:
  Allocator_ifc* slots_m[N];
};

class AllocatorMultiple : public Allocator {
 public:
  AllocatorMultiple(Allocator** alloc, unsigned long size) : _alloc(alloc), _size(static_cast<std::uint32_t>(size)) {}

  Status tryMalloc(LockHandle& lock, Options options, ChunkStrategy& cstrat, std::size_t& size,
                   void*& chunk) override;
  Status tryFree(LockHandle& lock, Options options, ChunkStrategy& cstrat, void* chunk, std::size_t& size) override;
  int isElement(LockHandle& lock, ChunkStrategy& cstrat, void* chunk, std::size_t& size) override;
  Status nextElement(LockHandle& lock, ChunkStrategy& cstrat, void*& chunk) override;
  void* getStartAddress() override { return nullptr; }
  ChunkType getChunkType() override;
  AllocatorType getAllocatorType() override { return AllocType_None; }
  AllocatorMultiple* narrowMultiple() override { return this; }
  void exec_on_chunks(ChunkCb&) const override {}
  void exec_on_blocks(BlockCb&) const override {}
  void print(Ostream& stream) const override;

  Allocator* getAllocator(unsigned long index) const { return index < _size ? _alloc[index] : nullptr; }
  void setSlot(unsigned long index, Allocator* alloc) {
    _alloc[index] = alloc;
    _fitKnown = false;
  }
  void setSize(unsigned long size) {
    _size = static_cast<std::uint32_t>(size);
    _fitKnown = false;
  }
  unsigned long getSize() const { return _size; }

 private:
  // A request of up to fitClasses × fitUnit bytes starts at the slot its
  // class names: the slots before it hold pools too small for any request
  // of the class, which would only answer TooBig.
  static constexpr std::size_t fitUnit = 16;
  static constexpr std::size_t fitClasses = 80;
  struct Fit {
    std::uint8_t from;
    bool skipsPool;
  };
  void learnFits();
  // The member whose registered pool block this is, null when none is.
  Allocator* poolMemberOf(const PoolBlocks::Block& block) const;
  // The first member that knows chunk, null when none does.
  Allocator* knowing(LockHandle& lock, ChunkStrategy& cstrat, void* chunk, std::size_t& size);

  Allocator** _alloc;
  std::uint32_t _size;
  bool _fitKnown = false;
  Fit _fits[fitClasses];
};

class AllocatorGroup {
 public:
  AllocatorGroup(Allocator** alloc, unsigned long size, ChunkType chunkType, MemoryType memType);
  // Null empties the slot; a member of another chunk type is reported and left out.
  void setIndex(int index, Allocator* alloc);
  void setSize(unsigned long size);
  void destroy(Allocator_ifc& memSource);
  operator Allocator*() { return &_group; }

 private:
  AllocatorMultiple _group;
  std::uint32_t _size;
  ChunkType _chunkType;
};

}  // namespace MemMngt

#endif
