/*
 * Copies the memory manager's reset-safe data out of the zone before the zone's class layer
 * rebuilds it. The proxy finds the name server at the aligned start of the first reset-safe area
 * and rebuilds from it the allocator named "_rsAlloc". It then finds the named buffer and follows
 * the buffer's two words to an allocator object and one of its data blocks, checking each zone
 * pointer against the mapping first. ProzoneCopyOut lays these out on the heap as the header
 * length, then the buffer, then the block. recoverData and rsAreaLength reach the zone layer as
 * hooks.
 */
#include "memory/setup/prozone_copyout.h"

#include <cstring>

#include "exec/kword.h"
#include "memory/memmngt/allocatorctrl.h"
#include "memory/memmngt/allocatorpool.h"
#include "memory/memmngt/chunk.h"
#include "memory/memmngt/factory.h"
#include "memory/memmngt/memmngt_layout.h"
#include "memory/prozone/prozone_host.h"
#include "memory/prozone/prozone_manager.h"
#include "memory/prozone/prozone_tempdata.h"
#include "memory/setup/memory_setup.h"

using namespace MemMngt;

namespace {

constexpr char firstAllocatorName[] = "_rsAlloc";
constexpr std::uint32_t smallestPoolChunk = 8;
// Neither reported nor fatal: what the zone holds may be anything.
constexpr Options quiet = MemMngt_Option_No_ErrorHandling | MemMngt_Option_No_ErrorPrint;

// The length bytes from p lie inside the zone's mapping.
bool inZone(const void* p, std::size_t length) {
  const auto* first = static_cast<const unsigned char*>(p);
  // A length of 0 checks only the start; otherwise the first and last byte must both be mapped, so
  // p with length 16 checks p and p+15.
  return p != nullptr && prozone_contains(first) && (length == 0 || prozone_contains(first + length - 1));
}

// An object of the factory in the zone: its type word and the largest object it may be.
bool objectInZone(void* object) {
  // The check spans the type word plus the largest object the factory builds, so recovery cannot
  // read past the zone whatever type the word names.
  return inZone(getTypeInfoPtr(object), sizeof(ObjectType) + Factory::sizeofDynamic());
}

Allocator* recoverInZone(void* object) {
  return objectInZone(object) ? Factory::recoverAllocator(object, nullptr, nullptr) : nullptr;
}

std::uint32_t sizeThrough(Allocator* allocator, void* buffer) {
  // An unlocked controller with quiet options, so a buffer the recovered allocator rejects yields
  // 0 instead of an error report.
  AllocatorCtrl temporary(allocator, LockType_None);
  temporary.setDefaultOptions(quiet);
  std::size_t size = 0;
  if (temporary.getSize(buffer, size, 0) != Status_OK) return 0;
  return static_cast<std::uint32_t>(size);
}

}  // namespace

NameServer* ProzoneCopyOutMemMngtProxy::getRSMemoryManagementNameServer(const SysMemoryDescr& descr) {
  if (descr.nrOfEntries == 0) return nullptr;
  std::uint32_t size = 0;
  void* area = nullptr;
  // The first area's name gives the zone id; a non-zero result means the zone has no such area.
  if (prozone_get_info(prozone_make_id(descr.entry[0].name), &size, &area) != 0) return nullptr;
  void* object = getObjectPtr(alignUpA(area));
  if (!inZone(getTypeInfoPtr(object), sizeof(ObjectType) + sizeof(NameServer))) return nullptr;
  return Factory::recoverNameServer(object, nullptr, nullptr);
}

ProzoneCopyOutMemMngtProxy::ProzoneCopyOutMemMngtProxy(const char* name, std::uint32_t allocatorBytePosition,
                                                       std::uint32_t ctxtBytePosition)
    : nameServerAllocator_m(nullptr),
      refAreaAddress_m(nullptr),
      refAreaLength_m(0),
      allocatorBytePosition_m(allocatorBytePosition),
      ctxtBytePosition_m(ctxtBytePosition) {
  NameServer* nameServer = getRSMemoryManagementNameServer(*getRSMemoryDescription());
  if (nameServer == nullptr) return;
  void* first = nullptr;
  // The allocator under "_rsAlloc" is the one whose size reports give the named buffer's length.
  if (nameServer->find(firstAllocatorName, first) != Status_OK || !inZone(first, 1)) return;
  nameServerAllocator_m = recoverInZone(getObjectPtr(alignUpA(first)));
  if (nameServerAllocator_m == nullptr) return;
  void* buffer = nullptr;
  if (nameServer->find(name, buffer) != Status_OK || !inZone(buffer, 1)) return;
  refAreaAddress_m = static_cast<unsigned char*>(buffer);
  refAreaLength_m = sizeThrough(nameServerAllocator_m, buffer);
  // A buffer not wholly inside the zone leaves the proxy invalid.
  if (!inZone(refAreaAddress_m, refAreaLength_m)) refAreaAddress_m = nullptr;
}

std::uint32_t ProzoneCopyOutMemMngtProxy::getHeaderLength() { return refAreaAddress_m != nullptr ? refAreaLength_m : 0; }

unsigned char* ProzoneCopyOutMemMngtProxy::wordAt(std::uint32_t position) const {
  // Written as a subtraction so position plus the word size cannot overflow; with a 4-byte kword,
  // a 16-byte buffer accepts positions up to 12.
  if (!isValid() || position > refAreaLength_m || refAreaLength_m - position < sizeof(kword)) return nullptr;
  kword word = 0;
  // The word is copied out because the position need not be aligned for a kword.
  std::memcpy(&word, refAreaAddress_m + position, sizeof word);
  auto* address = reinterpret_cast<unsigned char*>(word);
  return inZone(address, 1) ? address : nullptr;
}

unsigned char* ProzoneCopyOutMemMngtProxy::calcMemmngtDataPtr() const { return wordAt(ctxtBytePosition_m); }

int ProzoneCopyOutMemMngtProxy::getDataLength(std::uint32_t& length) {
  length = 0;
  unsigned char* object = wordAt(allocatorBytePosition_m);
  Allocator* allocator = object != nullptr ? recoverInZone(object) : nullptr;
  if (allocator == nullptr) return 0;
  // A pool of chunks of 8 bytes or less: its chunk holds no more than the element.
  if (AllocatorPool* pool = allocator->narrowPool()) {
    // Element size is the chunk size minus the chunk head; this case returns 1 with length 0,
    // which extractDataFromMemmngt treats as nothing to copy.
    const std::size_t element = pool->getChunkSize(nullptr) - ChunkManager::headSize(pool->getChunkType());
    if (element <= AllocatorPool::elementBytes(smallestPoolChunk)) return 1;
  }
  unsigned char* data = calcMemmngtDataPtr();
  if (data == nullptr) return 0;
  // The block's size comes from the allocator named in the buffer, and the whole block must lie in
  // the zone.
  length = sizeThrough(allocator, data);
  if (!inZone(data, length)) {
    length = 0;
    return 0;
  }
  return 1;
}

ProzoneCopyOut::ProzoneCopyOut(const char* name, std::uint32_t allocatorBytePosition, std::uint32_t ctxtBytePosition)
    : memMngtProxy_m(name, allocatorBytePosition, ctxtBytePosition),
      valid_m(memMngtProxy_m.isValid()),
      data_m(nullptr),
      sizeOfData_m(0) {}

ProzoneCopyOut::~ProzoneCopyOut() { delete[] data_m; }

int ProzoneCopyOut::extractDataFromMemmngt() {
  std::uint32_t length = 0;
  if (!valid_m || memMngtProxy_m.getDataLength(length) == 0 || length == 0) return 0;
  const std::uint32_t header = memMngtProxy_m.getHeaderLength();
  // The header length is a 32-bit prefix, so a 64-byte buffer and a 200-byte block give 4 + 64 +
  // 200 = 268 bytes.
  const std::uint32_t size = static_cast<std::uint32_t>(sizeof header) + header + length;
  // A second extraction replaces the earlier copy; the destructor frees the last one.
  delete[] data_m;
  data_m = new unsigned char[size];
  std::memcpy(data_m, &header, sizeof header);
  std::memcpy(data_m + sizeof header, memMngtProxy_m.getRsZoneAddress(), header);
  std::memcpy(data_m + sizeof header + header, memMngtProxy_m.calcMemmngtDataPtr(), length);
  sizeOfData_m = size;
  return 1;
}

namespace {

int recoverData(const resetSafeMemDataAttributes& attributes, std::uint32_t clientId) {
  ProzoneCopyOut copy(attributes.getRsName(), attributes.getAllocatorBytePosition(),
                      attributes.getCtxtBytePosition());
  // Nothing copied means no list element and a 0 result.
  if (copy.extractDataFromMemmngt() == 0) return 0;
  TempProzoneDataListHandler().add(
      new TempProzoneDataListElement(copy.getDataAddress(), copy.getSizeOfData(), clientId));
  return 1;
}

// Matches each reset-safe entry's name by its zone id; false when no entry has that id.
bool rsAreaLength(std::uint32_t id, std::uint32_t& length) {
  const SysMemoryDescr& rs = *getRSMemoryDescription();
  for (std::uint32_t i = 0; i < rs.nrOfEntries; ++i) {
    if (prozone_make_id(rs.entry[i].name) == id) {
      length = rs.entry[i].length;
      return true;
    }
  }
  return false;
}

}  // namespace

// Registers the copy-out and the area-length lookup with the zone's class layer.
void installProzoneMemMngtHooks() { prozone_set_memmngt_hooks(ProzoneMemMngtHooks{recoverData, rsAreaLength}); }
