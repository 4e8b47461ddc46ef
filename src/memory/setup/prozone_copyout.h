// Copy-out of the memory manager's reset-safe data before the zone's class
// layer rebuilds the zone: a buffer other node applications keep under a
// name in the ordinary reset-safe memory ("sysRS"), with the data block whose
// address it holds, copied to the heap as [32-bit h][h bytes of the
// buffer][the data block]. Every address read from the zone is used only
// when it lies inside the zone's mapping; otherwise the copy-out is invalid.
#ifndef KELDO_MEMORY_SETUP_PROZONE_COPYOUT_H
#define KELDO_MEMORY_SETUP_PROZONE_COPYOUT_H

#include <cstdint>

#include "memory/memmngt/memmngt.h"
#include "memory/memmngt/memmngt_builders.h"
#include "memory/memmngt/nameserver.h"

// The memory manager's view of one named buffer.
class ProzoneCopyOutMemMngtProxy {
 public:
  // The buffer of that name; the words at the two byte positions hold the
  // addresses of an allocator object and of a data block of it.
  ProzoneCopyOutMemMngtProxy(const char* name, std::uint32_t allocatorBytePosition, std::uint32_t ctxtBytePosition);
  // Both the reset-safe allocator and the buffer were found.
  bool isValid() const { return nameServerAllocator_m != nullptr && refAreaAddress_m != nullptr; }
  unsigned char* getRsZoneAddress() const { return refAreaAddress_m; }
  // The size the reset-safe allocator reports for the buffer (0 when none).
  std::uint32_t getHeaderLength();
  // 1 when the allocator named in the buffer could be rebuilt, with the data
  // block's size (0 for a pool of chunks of 8 bytes or less); else 0.
  int getDataLength(std::uint32_t& length);
  // The data block's address, null when the buffer holds none inside the zone.
  unsigned char* calcMemmngtDataPtr() const;
  // The name server at the start of the descriptor's first area, or null.
  static MemMngt::NameServer* getRSMemoryManagementNameServer(const MemMngt::SysMemoryDescr& descr);

 private:
  // The zone address held in the buffer's word at position, null when none.
  unsigned char* wordAt(std::uint32_t position) const;

  MemMngt::Allocator* nameServerAllocator_m;
  unsigned char* refAreaAddress_m;
  std::uint32_t refAreaLength_m;
  std::uint32_t allocatorBytePosition_m;
  std::uint32_t ctxtBytePosition_m;
};

class ProzoneCopyOut {
 public:
  ProzoneCopyOut(const char* name, std::uint32_t allocatorBytePosition, std::uint32_t ctxtBytePosition);
  virtual ~ProzoneCopyOut();
  ProzoneCopyOut(const ProzoneCopyOut&) = delete;
  ProzoneCopyOut& operator=(const ProzoneCopyOut&) = delete;
  // 1 when a copy was made.
  int extractDataFromMemmngt();
  unsigned char* getDataAddress() const { return data_m; }
  std::uint32_t getSizeOfData() const { return sizeOfData_m; }

 private:
  ProzoneCopyOutMemMngtProxy memMngtProxy_m;
  bool valid_m;
  unsigned char* data_m;
  std::uint32_t sizeOfData_m;
};

// Gives the zone's class layer the copy-out and the reset-safe descriptor.
void installProzoneMemMngtHooks();

#endif
