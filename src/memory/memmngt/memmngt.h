// The memory manager's common ground: the status values, the option word and
// the abstract allocator interface every node-side allocator offers. The
// allocators themselves come later; until then the stand-ins of
// memmngt_flat.h serve XAPI memory.
#ifndef KELDO_MEMORY_MEMMNGT_MEMMNGT_H
#define KELDO_MEMORY_MEMMNGT_MEMMNGT_H

#include <cstddef>
#include <cstdint>

class Ostream;

namespace MemMngt {

enum Status {
  Status_OK = 0,
  Status_Error = 1,           // stale handle, name not bound, broken neighbour
  Status_Empty = 2,           // no memory or no free slot left
  Status_NotAllowed = 3,      // not this allocator's pointer, refused operation
  Status_Failed_Check = 4,    // damaged guard or size word
  Status_Chunk_NotInUse = 5,  // release or size query of a free chunk
  Status_TooBig = 6,          // larger than a pool's chunks
  Status_NotSupported = 7,
  Status_Timeout = 8,
  Status_ReleasedTwice = 9
};

// Bits 16..31 are a mask, bits 0..15 settings; setting bit i belongs to mask bit i + 16.
typedef std::uint32_t Options;
typedef std::uint32_t Time;  // milliseconds

// The call's settings replace the defaults where its mask bits are set; a
// setting given without its mask bit is added.
inline Options combineOptions(Options opt, Options extra) { return extra | (opt & ~(extra >> 16)); }

class ProtectionContext;
class AllocatorCtrl;
class AllocatorMulti;

// Slot order is fixed: allocators built elsewhere are reached through it.
class Allocator_ifc {
 public:
  virtual Status malloc(std::size_t size, void*& buffer, Options options, Time timeout,
                        ProtectionContext* protCtxt) = 0;
  virtual Status free(void* buffer, Options options, ProtectionContext* protCtxt) = 0;
  virtual Status sync(void* buffer, std::size_t size, int& update, Options options) = 0;
  virtual Status getSize(void* buffer, std::size_t& size, Options options) = 0;
  virtual void setDefaultOptions(Options options) = 0;
  virtual Options getDefaultOptions() = 0;
  virtual void* getRecoverAddress() = 0;
  virtual AllocatorCtrl* getController() { return nullptr; }
  virtual AllocatorMulti* narrowToAllocatorMulti() { return nullptr; }
  virtual void print(Ostream& stream) const = 0;
  virtual ~Allocator_ifc() = default;
};

}  // namespace MemMngt

#endif
