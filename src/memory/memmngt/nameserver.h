// Names for allocators and for data in memory that outlives its builder.
// NameServer is a fixed table of (name, pointer) entries behind a CRC,
// built by the factory in allocator memory so that it can be taken over as
// found. Naming gives it a typed face, AllocatorNaming is the process-wide
// one for allocators, and AllocatorHandler hands out numeric handles that go
// stale when their allocator is deregistered.
//
// Record: the object's dispatch word, _crc32, _lockArg, _lockType and three
// fill bytes, _nrEntries, then the entries (a 64-byte name and a pointer).
// The CRC covers every byte of the record but the CRC word itself.
#ifndef KELDO_MEMORY_MEMMNGT_NAMESERVER_H
#define KELDO_MEMORY_MEMMNGT_NAMESERVER_H

#include <cstddef>
#include <cstdint>

#include "memory/memmngt/lock.h"
#include "memory/memmngt/memmngt.h"

namespace MemMngt {

class NameServer_ifc {
 public:
  virtual ~NameServer_ifc() = default;
  virtual Status bind(const char* name, const void* ptr, int duplicates) = 0;
  virtual Status tryBind(const char* name, void*& ptr) = 0;
  virtual Status unbind(const char* name) = 0;
  virtual Status find(const char* name, void*& ptr) const = 0;
  virtual Status find(const void* ptr, char* name) const = 0;
  virtual Status find(const char* name) const = 0;
  virtual Status find(const void* ptr) const = 0;
  virtual unsigned long getSize() = 0;
  virtual Status getEntry(unsigned long index, char* name, void*& ptr) = 0;
  virtual void print(Ostream& stream) const = 0;

 protected:
  virtual void* getController() = 0;
};

class NameServer : public NameServer_ifc {
 public:
  static constexpr unsigned nameLength = 64;
  struct Entry {
    char name[nameLength];  // zero-terminated within the 64 bytes
    const void* ptr;        // null: the entry is free
  };

  NameServer(int nrofentries, LockType lockType);
  // Keeps the record found; a new lock argument and a fresh CRC.
  NameServer(ReconstructObject, const NameServer& found);
  ~NameServer() override;

  // Bytes of the record with n entries.
  static std::size_t recordBytes(unsigned long n);
  static unsigned long getEntrySize() { return sizeof(Entry); }

  Status bind(const char* name, const void* ptr, int duplicates) override;
  Status tryBind(const char* name, void*& ptr) override;
  Status unbind(const char* name) override;
  Status find(const char* name, void*& ptr) const override;
  Status find(const void* ptr, char* name) const override;
  Status find(const char* name) const override;
  Status find(const void* ptr) const override;
  unsigned long getSize() override { return _nrEntries; }
  Status getEntry(unsigned long index, char* name, void*& ptr) override;
  void print(Ostream& stream) const override;

  // Record offsets of the CRC word and the entry count.
  static constexpr std::size_t crcOffset = sizeof(void*);
  static constexpr std::size_t countOffset = crcOffset + 12;
  // Whether the record at memory matches its stored CRC; reads bytes only,
  // so a record whose dispatch word was damaged is judged too.
  static bool recordSound(const void* record);
  int checkCRC() const { return recordSound(this); }
  void _updateCRC() { _crc32 = _calcCRC(); }
  std::uint32_t _calcCRC() const;

 protected:
  void* getController() override { return this; }

 private:
  LockHandle lockHandle() const;
  Entry* entries() const;
  const Entry* findName(const char* name) const;
  const Entry* findPtr(const void* ptr) const;
  Status _bind(LockHandle& lock, const char* name, const void* ptr);

  std::uint32_t _crc32;
  std::uint32_t _lockArg;
  LockType _lockType;
  std::uint8_t _fill[3];  // not written
  std::uint32_t _nrEntries;
  // _nrEntries entries follow.
};

// Copies up to and including the terminator, at most length bytes; without a
// terminator within length, byte length - 1 becomes one.
void string_copy(char* dest, const char* src, std::size_t length);

template <class T>
class Naming {
 public:
  explicit Naming(NameServer_ifc* ns) : _ns(ns) {}
  Status find(const char* name, T*& ptr) {
    void* p = nullptr;
    Status status = _ns->find(name, p);
    ptr = static_cast<T*>(p);
    return status;
  }
  Status bind(const char* name, const T* ptr, int duplicates) { return _ns->bind(name, ptr, duplicates); }
  Status unbind(const char* name) { return _ns->unbind(name); }
  NameServer_ifc* nameServer() const { return _ns; }

 protected:
  NameServer_ifc* _ns;
};

class AllocatorNaming : public Naming<Allocator_ifc> {
 public:
  explicit AllocatorNaming(NameServer_ifc* ns) : Naming<Allocator_ifc>(ns) {}
  static Status init(Allocator_ifc& alloc, LockType lockType, unsigned long nrofentries);
  static Status destroy(Allocator_ifc& alloc);
  static AllocatorNaming* getInstance() { return allocNS; }

  static AllocatorNaming* allocNS;
};

struct AH_entry {
  Allocator_ifc* allocPtr;  // null: free
  std::uint32_t id;         // bits 0..15 the index, 16..31 a generation

  static AH_entry* _allocArray;
  static unsigned long _nrOfEntries;
  static Lock* _lock;
  static unsigned long _lockArg;
};

class AllocatorHandler {
 public:
  static Status init(Allocator_ifc& alloc, LockType lockType, unsigned long nrofentries);
  static Status registerAlloc(Allocator_ifc& alloc, unsigned long& id);
  static Status deregisterAlloc(unsigned long id);
  static Status destroy(Allocator_ifc& alloc);

  explicit AllocatorHandler(unsigned long id) : _id(static_cast<std::uint32_t>(id)) {}
  // A stale handle is reported, which ends the tool.
  Allocator_ifc* operator->();
  // Null for a stale handle.
  operator Allocator_ifc*() { return lookUp(); }

 private:
  Allocator_ifc* lookUp() const;

  std::uint32_t _id;
};

}  // namespace MemMngt

#endif
