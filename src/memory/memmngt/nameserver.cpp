/*
 * Lays a NameServer over a raw record: its header fields come first, and the entry table starts
 * right after them at entriesOffset(). The entries are reached by pointer arithmetic from this.
 * Each change recomputes a CRC over the whole record, and recordSound checks it from the raw bytes
 * alone. Each public operation takes the table's lock and then searches the table from the start.
 * The file also sets up the process-wide AllocatorNaming and the AllocatorHandler slot table,
 * whose ids carry a generation so that handles go stale.
 */
#include "memory/memmngt/nameserver.h"

#include <cstring>
#include <new>

#include "memory/memmngt/factory.h"
#include "memory/memmngt/memmngt_layout.h"
#include "memory/memmngt/memmngt_port.h"
#include "platform/common/crc.h"

namespace MemMngt {

namespace {

constexpr std::uint32_t maxEntries = 9999;
constexpr std::uint32_t crcStart = 0xFFFF;

// The entry table starts at the first position after the header that meets Entry's alignment.
std::size_t entriesOffset() { return roundUp(sizeof(NameServer), alignof(NameServer::Entry)); }

// Names are compared up to 64 bytes only.
bool sameName(const char* a, const char* b) { return std::strncmp(a, b, NameServer::nameLength) == 0; }

}  // namespace

void string_copy(char* dest, const char* src, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    dest[i] = src[i];
    if (src[i] == '\0') return;
  }
  // If no terminator is found within length, the last byte copied becomes the terminator, so a
  // 70-character name keeps 63 characters.
  if (length != 0) dest[length - 1] = '\0';
}

// A count of zero is treated as one, as the constructor does. With 8-byte pointers an Entry is 72
// bytes, so three entries take entriesOffset() plus 216 bytes.
std::size_t NameServer::recordBytes(unsigned long n) { return entriesOffset() + (n != 0 ? n : 1) * sizeof(Entry); }

// This holds only where pointers take 8 bytes: 8 + 12 = 20.
static_assert(NameServer::countOffset == 20, "dispatch word, CRC, lock argument, lock type with fill");

NameServer::NameServer(int nrofentries, LockType lockType)
    : _crc32(0),
      _lockArg(static_cast<std::uint32_t>(LockFactory::createLock(lockType))),
      _lockType(lockType),
      _nrEntries(nrofentries != 0 ? static_cast<std::uint32_t>(nrofentries) : 1) {
  // Zeroing leaves every entry free (null pointer, empty name). The CRC is computed last, once
  // every field has its value.
  std::memset(entries(), 0, _nrEntries * sizeof(Entry));
  _updateCRC();
}

// The entries are kept as found. Only the lock argument is created anew, and the fill bytes are
// copied because the CRC covers them too.
NameServer::NameServer(ReconstructObject, const NameServer& found)
    : _crc32(0),
      _lockArg(static_cast<std::uint32_t>(LockFactory::createLock(found._lockType))),
      _lockType(found._lockType),
      _fill{found._fill[0], found._fill[1], found._fill[2]},
      _nrEntries(found._nrEntries) {
  _updateCRC();
}

NameServer::~NameServer() { LockFactory::destroyLock(_lockType, _lockArg); }

NameServer::Entry* NameServer::entries() const {
  return reinterpret_cast<Entry*>(const_cast<unsigned char*>(bytes(this)) + entriesOffset());
}

LockHandle NameServer::lockHandle() const { return LockHandle(LockFactory::getLock(_lockType), _lockArg); }

namespace {

std::uint32_t recordCRC(const void* record) {
  std::uint32_t count = load32(record, NameServer::countOffset);
  // A count that cannot be right gives the stored CRC plus one, so the check fails without reading
  // past a plausible record.
  if (count > maxEntries) return load32(record, NameServer::crcOffset) + 1;
  const unsigned char* start = bytes(record);
  const unsigned char* after = start + NameServer::crcOffset + 4;
  const unsigned char* end = start + NameServer::recordBytes(count);
  // The CRC runs over the bytes before the CRC word and then carries on over the rest of the
  // record.
  std::uint32_t crc = buf_crc32(start, NameServer::crcOffset, crcStart);
  return buf_crc32(after, static_cast<std::size_t>(end - after), crc);
}

}  // namespace

std::uint32_t NameServer::_calcCRC() const { return recordCRC(this); }

bool NameServer::recordSound(const void* record) {
  return recordCRC(record) == load32(record, crcOffset);
}

const NameServer::Entry* NameServer::findName(const char* name) const {
  for (std::uint32_t i = 0; i < _nrEntries; ++i) {
    if (sameName(entries()[i].name, name)) return &entries()[i];
  }
  return nullptr;
}

const NameServer::Entry* NameServer::findPtr(const void* ptr) const {
  for (std::uint32_t i = 0; i < _nrEntries; ++i) {
    if (entries()[i].ptr == ptr) return &entries()[i];
  }
  return nullptr;
}

// The caller already holds the lock, so it is taken a second time here; the lock type must allow
// that. The first free slot is used, and a full table gives Status_Empty.
Status NameServer::_bind(LockHandle& lock, const char* name, const void* ptr) {
  lock.lock();
  Status status = Status_Empty;
  for (std::uint32_t i = 0; i < _nrEntries; ++i) {
    Entry& e = entries()[i];
    if (e.ptr != nullptr) continue;
    string_copy(e.name, name, nameLength);
    e.ptr = ptr;
    _updateCRC();
    status = Status_OK;
    break;
  }
  lock.unlock();
  return status;
}

Status NameServer::bind(const char* name, const void* ptr, int duplicates) {
  LockHandle lock = lockHandle();
  lock.lock();
  // With duplicates nonzero, a second entry of the same name can be added. Lookups then return the
  // one in the lowest slot.
  Status status = duplicates == 0 && findName(name) != nullptr ? Status_Error : _bind(lock, name, ptr);
  lock.unlock();
  return status;
}

Status NameServer::tryBind(const char* name, void*& ptr) {
  LockHandle lock = lockHandle();
  lock.lock();
  Status status;
  // If the name is already bound, its pointer comes back through ptr with Status_Error, and
  // nothing is bound.
  if (const Entry* e = findName(name)) {
    ptr = const_cast<void*>(e->ptr);
    status = Status_Error;
  } else {
    status = _bind(lock, name, ptr);
  }
  lock.unlock();
  return status;
}

Status NameServer::unbind(const char* name) {
  LockHandle lock = lockHandle();
  lock.lock();
  Status status = Status_Error;
  if (const Entry* e = findName(name)) {
    // Zeroing the entry frees it. Only the first entry with that name is removed.
    std::memset(const_cast<Entry*>(e), 0, sizeof(Entry));
    _updateCRC();
    status = Status_OK;
  }
  lock.unlock();
  return status;
}

Status NameServer::find(const char* name, void*& ptr) const {
  LockHandle lock = lockHandle();
  lock.lock();
  ptr = nullptr;
  const Entry* e = findName(name);
  if (e != nullptr) ptr = const_cast<void*>(e->ptr);
  lock.unlock();
  return e != nullptr ? Status_OK : Status_Error;
}

Status NameServer::find(const void* ptr, char* name) const {
  LockHandle lock = lockHandle();
  lock.lock();
  // name must hold nameLength bytes. It stays empty when no entry holds ptr.
  name[0] = '\0';
  const Entry* e = findPtr(ptr);
  if (e != nullptr) string_copy(name, e->name, nameLength);
  lock.unlock();
  return e != nullptr ? Status_OK : Status_Error;
}

Status NameServer::find(const char* name) const {
  void* ptr = nullptr;
  return find(name, ptr);
}

Status NameServer::find(const void* ptr) const {
  char name[nameLength];
  return find(ptr, name);
}

Status NameServer::getEntry(unsigned long index, char* name, void*& ptr) {
  // The index is checked before the lock is taken. A free slot is not an error: it comes back with
  // a null pointer and an empty name.
  if (index >= _nrEntries) return Status_TooBig;
  LockHandle lock = lockHandle();
  lock.lock();
  ptr = const_cast<void*>(entries()[index].ptr);
  string_copy(name, entries()[index].name, nameLength);
  lock.unlock();
  return Status_OK;
}

void NameServer::print(Ostream& stream) const {
  Ostream* s = &stream;
  streamPrintf(s, "NameServer\n");
  streamIndent(s, 2);
  for (std::uint32_t i = 0; i < _nrEntries; ++i) {
    const Entry& e = entries()[i];
    if (e.ptr == nullptr) continue;
    char name[nameLength + 1];
    // The copy buffer has one spare byte, so a 64-byte name without a terminator is still printed
    // in full. %18s pads short names and never cuts long ones.
    string_copy(name, e.name, sizeof name);
    name[nameLength] = '\0';
    streamPrintf(s, "%18s 0x%08lx\n", name, reinterpret_cast<unsigned long>(e.ptr));
  }
  streamPrintf(s, "done\n");
  streamIndent(s, -2);
}

// ---- allocator naming -----------------------------------------------------

AllocatorNaming* AllocatorNaming::allocNS = nullptr;

Status AllocatorNaming::init(Allocator_ifc& alloc, LockType lockType, unsigned long nrofentries) {
  // Only one instance can be set up. Status_Empty means the factory could not create the name
  // server.
  if (allocNS != nullptr) return Status_NotAllowed;
  NameServer* ns = Factory::createNameServer(alloc, lockType, nrofentries, nullptr);
  if (ns == nullptr) return Status_Empty;
  void* mem = nullptr;
  Status status = alloc.malloc(sizeof(AllocatorNaming), mem, 0, 0, nullptr);
  if (status != Status_OK) return status;
  allocNS = new (mem) AllocatorNaming(ns);
  return Status_OK;
}

Status AllocatorNaming::destroy(Allocator_ifc& alloc) {
  if (allocNS == nullptr) return Status_NotAllowed;
  // allocNS stays set, so a later init answers Status_NotAllowed.
  return Factory::destroyNameServer(alloc, allocNS->_ns, nullptr);
}

// ---- allocator handler ----------------------------------------------------

AH_entry* AH_entry::_allocArray = nullptr;
unsigned long AH_entry::_nrOfEntries = 0;
Lock* AH_entry::_lock = nullptr;
unsigned long AH_entry::_lockArg = 0;

namespace {

constexpr std::uint32_t generationStep = 0x10000;

}  // namespace

Status AllocatorHandler::init(Allocator_ifc& alloc, LockType lockType, unsigned long nrofentries) {
  void* mem = nullptr;
  Status status = alloc.malloc(nrofentries * sizeof(AH_entry), mem, 0x00020000, 0, nullptr);
  if (status != Status_OK) return status;
  AH_entry::_allocArray = static_cast<AH_entry*>(mem);
  AH_entry::_nrOfEntries = nrofentries;
  for (unsigned long i = 0; i < nrofentries; ++i) {
    // Each slot starts with its index in both halves: slot 3 gets 0x00030003. The index only fits
    // in the low 16 bits if there are at most 65536 entries.
    AH_entry::_allocArray[i] = AH_entry{nullptr, static_cast<std::uint32_t>(i * 0x10001)};
  }
  AH_entry::_lockArg = LockFactory::createLock(lockType);
  AH_entry::_lock = LockFactory::getLock(lockType);
  return Status_OK;
}

Status AllocatorHandler::registerAlloc(Allocator_ifc& alloc, unsigned long& id) {
  for (unsigned long i = 0; i < AH_entry::_nrOfEntries; ++i) {
    AH_entry& e = AH_entry::_allocArray[i];
    if (e.allocPtr != nullptr) continue;
    // The generation is raised before the id is handed out, so the new id differs from any earlier
    // one for that slot until 16 bits wrap. Slot 3 goes from 0x00030003 to 0x00040003.
    e.id += generationStep;
    e.allocPtr = &alloc;
    id = e.id;
    return Status_OK;
  }
  return Status_Empty;
}

Status AllocatorHandler::deregisterAlloc(unsigned long id) {
  unsigned long index = id & 0xFFFF;
  // Only the id currently in the slot can be deregistered.
  if (index >= AH_entry::_nrOfEntries || AH_entry::_allocArray[index].id != id) return Status_NotAllowed;
  AH_entry& e = AH_entry::_allocArray[index];
  // The generation is raised again, so handles holding the old id stop matching. Deregistering
  // 0x00040003 leaves 0x00050003, and a lookUp with 0x00040003 gets null.
  e.id += generationStep;
  e.allocPtr = nullptr;
  return Status_OK;
}

Allocator_ifc* AllocatorHandler::lookUp() const {
  unsigned long index = _id & 0xFFFF;
  // The bound is checked before locking, so a damaged id never indexes outside the array.
  if (index >= AH_entry::_nrOfEntries) return nullptr;
  LockHandle lock(AH_entry::_lock, AH_entry::_lockArg);
  lock.lock();
  const AH_entry& e = AH_entry::_allocArray[index];
  Allocator_ifc* alloc = e.id == _id ? e.allocPtr : nullptr;
  lock.unlock();
  return alloc;
}

Allocator_ifc* AllocatorHandler::operator->() {
  Allocator_ifc* alloc = lookUp();
  if (alloc == nullptr) Main::handleError("HDLR", Status_Error, 0x00020002, 0x00020002);
  return alloc;
}

Status AllocatorHandler::destroy(Allocator_ifc& alloc) {
  // The lock type is taken from the stored lock, because the handler keeps no LockType of its own.
  LockFactory::destroyLock(AH_entry::_lock->getType(), AH_entry::_lockArg);
  alloc.free(AH_entry::_allocArray, 0, nullptr);
  return Status_OK;
}

}  // namespace MemMngt
