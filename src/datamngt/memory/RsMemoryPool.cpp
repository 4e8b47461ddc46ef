/*
 * Manages a reset-safe zone laid out by init from a list of pools: a header with a buffer count
 * and a CRC, then one descriptor per buffer, then the buffers themselves. getMem hands out the
 * first free buffer that is large enough and tags it with a name, and retMem frees it again. After
 * a restart, recoverMem checks the CRC so that named buffers can be found again with
 * getBufferByName, or walked with getFirstBuffer and getNextBuffer. Each change to a descriptor is
 * followed by updateCRC, and setZone must be called before anything else.
 */
#include "datamngt/memory/RsMemoryPool.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "datamngt/error/Error.h"
#include "datamngt/error/dm_types.h"
#include "platform/common/crc.h"
#include "platform/trace/Ostream.h"
#include "platform/xapi/xapi_memory.h"

namespace {

const char poolSource[] = "src/DATAMNGT/sources/core/RsMemoryPool";
const char notUsed[] = "not_used";
// Seed handed to buf_crc32; calcCRC32 always uses it, so the stored and recomputed CRCs stay
// comparable.
constexpr std::uint32_t crcStart = 0x04C11DB7;
constexpr std::uint32_t flagInUse = 1;
// Longest buffer name; the name field holds it plus a terminator.
constexpr std::size_t maxNameLen = 15;

std::string addressText(const void* address) {
  char text[24];
  std::snprintf(text, sizeof text, "%lx", static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(address)));
  return text;
}

// Longer names are cut to 15 characters, and the 16th byte is always set to a terminator, which
// dm_copyField alone does not do for a full-length text.
void setName(T_BufDescript& d, const char* name) {
  dm_copyField(d.name, name, maxNameLen);
  d.name[maxNameLen] = '\0';
}

// The "not_used" name marks a buffer without an owner; recoverMem and retMem rely on it.
bool isNamed(const T_BufDescript& d) { return std::strcmp(d.name, notUsed) != 0; }

}  // namespace

CRsMemoryPool::~CRsMemoryPool() { freeOwnZone(); }

void CRsMemoryPool::freeOwnZone() {
  if (ownZone_m != nullptr) xm_dealloc(ownZone_m);
  ownZone_m = nullptr;
}

void CRsMemoryPool::setZone(void* address, std::uint32_t length) {
  // A zone this object took earlier is released before it is replaced.
  freeOwnZone();
  // A caller-supplied zone is not recorded in ownZone_m, so the destructor leaves it to the
  // caller.
  if (address == nullptr) {
    if (xm_alloc_cleared("RSZN", XM_TYPE_APPL, length, &address) != 0 || address == nullptr) {
      // NRecError ends the run.
      CError::NRecError(DM_ERR_RESOURCE, "CreateResetSafeMemory failure", poolSource, __LINE__);
      return;
    }
    // Taken cleared: the zone starts as zeros, not as the pattern of memory handed out.
    ownZone_m = address;
  }
  resetSafeAreaP_m = address;
  rsLength_m = length;
  // The descriptors start directly after the header.
  rsHdrP_m = static_cast<T_RsHeader*>(address);
  startBufDescrP_m = reinterpret_cast<T_BufDescript*>(rsHdrP_m + 1);
}

// Asserts when no zone has been set; callers then return without effect.
bool CRsMemoryPool::zoneSet() {
  if (resetSafeAreaP_m != nullptr) return true;
  CError::Assert("resetSafeAreaP_m", poolSource, __LINE__);
  return false;
}

std::uint32_t CRsMemoryPool::calcCRC32() const {
  // Covers the count word and count descriptors as one run of bytes starting at count; buffer
  // contents are not covered.
  return buf_crc32(&rsHdrP_m->count, sizeof(std::uint32_t) + sizeof(T_BufDescript) * count(), crcStart);
}

void CRsMemoryPool::init(std::uint32_t nbrPools, const T_RS_pool_desc* pools) {
  if (!zoneSet()) return;
  // Sums in 64 bits, so a large pool list cannot wrap before the size test.
  std::uint64_t nbrBufs = 0, total = 0;
  for (std::uint32_t p = 0; p < nbrPools; ++p) {
    nbrBufs += pools[p].nbr_of_bufs;
    total += std::uint64_t(pools[p].nbr_of_bufs) * pools[p].buf_size;
  }
  // Example: pools of 4 x 64 and 2 x 256 bytes need 6 descriptors, 768 buffer bytes and the header
  // to fit within rsLength_m.
  if (rsLength_m < sizeof(T_BufDescript) * nbrBufs + total + sizeof(T_RsHeader)) {
    CError::NRecError(DM_ERR_RESOURCE, "total size > rs length", poolSource, __LINE__);
    return;
  }
  // The limit counts buffers, not pools; both tests pass before anything in the zone is written.
  if (nbrBufs >= C_MAX_NBR_POOLS) {
    CError::NRecError(DM_ERR_RESOURCE, "number of rs buffers > C_MAX_NBR_POOLS", poolSource, __LINE__);
    return;
  }
  rsHdrP_m->count = static_cast<std::uint32_t>(nbrBufs);
  // bufP holds an offset from the zone start, not an address. The first buffer follows the last
  // descriptor, and each later buffer follows the previous one, in pool order.
  std::uint32_t offset = static_cast<std::uint32_t>(sizeof(T_RsHeader) + sizeof(T_BufDescript) * nbrBufs);
  T_BufDescript* d = startBufDescrP_m;
  for (std::uint32_t p = 0; p < nbrPools; ++p) {
    for (std::uint32_t b = 0; b < pools[p].nbr_of_bufs; ++b, ++d) {
      d->size = pools[p].buf_size;
      d->bufP = offset;
      d->flags = 0;
      setName(*d, notUsed);
      d->type = 0;
      offset += pools[p].buf_size;
    }
  }
  updateCRC();
}

bool CRsMemoryPool::recoverMem() {
  if (!zoneSet()) return false;
  // Fails without changing anything when the count is out of range or the stored CRC does not
  // match the descriptors.
  if (count() >= C_MAX_NBR_POOLS || rsHdrP_m->crc != calcCRC32()) return false;
  for (std::uint32_t i = 0; i < count(); ++i) {
    // Unnamed buffers lose any in-use flag; named ones stay in use so their owners can fetch them
    // again by name.
    if (!isNamed(startBufDescrP_m[i])) startBufDescrP_m[i].flags = 0;
  }
  updateCRC();
  return true;
}

void CRsMemoryPool::unvalidateResetSafeMem() {
  // All ones makes the stored CRC disagree at the next recoverMem, unless the computed CRC happens
  // to equal that value.
  if (rsHdrP_m != nullptr) rsHdrP_m->crc = 0xFFFFFFFF;
}

void CRsMemoryPool::getMem(std::uint32_t size, void** address, const char* name) {
  *address = nullptr;
  if (std::strlen(name) > maxNameLen) {
    CError::Assert("strlen(name)<=15", poolSource, __LINE__);
    return;
  }
  // First fit in descriptor order, not best fit: a 10-byte request takes a 256-byte buffer when
  // that buffer comes first.
  T_BufDescript* d = firstFree(size);
  if (d == nullptr) {
    // For 300 bytes the text reads "Reset safe mem size(300) not avail."; NRecError ends the run.
    CError::NRecError(DM_ERR_RESOURCE, shortageText(size).c_str(), poolSource, __LINE__);
    return;
  }
  d->flags |= flagInUse;
  setName(*d, name);
  *address = bufferAddress(*d);
  updateCRC();
}

std::string CRsMemoryPool::shortageText(std::uint32_t size) {
  return "Reset safe mem size(" + std::to_string(size) + ") not avail.";
}

T_BufDescript* CRsMemoryPool::firstFree(std::uint32_t size, const void* returning) const {
  for (std::uint32_t i = 0; i < count(); ++i) {
    T_BufDescript& d = startBufDescrP_m[i];
    // A buffer whose address equals returning counts as free even while it is flagged in use.
    const bool free = (d.flags & flagInUse) == 0 || (returning != nullptr && bufferAddress(d) == returning);
    if (free && d.size >= size) return &d;
  }
  return nullptr;
}

T_BufDescript* CRsMemoryPool::findByAddress(const void* address) const {
  for (std::uint32_t i = 0; i < count(); ++i) {
    // Only a buffer's start address matches; a pointer into the middle of a buffer is not found.
    if (bufferAddress(startBufDescrP_m[i]) == address) return &startBufDescrP_m[i];
  }
  return nullptr;
}

const T_BufDescript* CRsMemoryPool::findByName(const char* name) const {
  for (std::uint32_t i = 0; i < count(); ++i) {
    if (std::strcmp(startBufDescrP_m[i].name, name) == 0) return &startBufDescrP_m[i];
  }
  return nullptr;
}

void CRsMemoryPool::retMem(void* address) {
  T_BufDescript* d = findByAddress(address);
  if (d == nullptr) {
    CError::NRecError(DM_ERR_RESOURCE, ("Rs return memory failure, add==" + addressText(address)).c_str(),
                      poolSource, __LINE__);
    return;
  }
  // The flag is cleared before the check, so returning the same buffer twice is reported but
  // leaves the descriptor free.
  d->flags &= ~flagInUse;
  if (!isNamed(*d)) {
    CError::NRecError(DM_ERR_RESOURCE, ("Rs memory already returned, add==" + addressText(address)).c_str(),
                      poolSource, __LINE__);
  }
  setName(*d, notUsed);
  updateCRC();
}

bool CRsMemoryPool::getBufferByName(void** address, const char* name) const {
  const T_BufDescript* d = findByName(name);
  *address = d != nullptr ? bufferAddress(*d) : nullptr;
  return d != nullptr;
}

std::uint32_t CRsMemoryPool::getMemSize(const void* address) const {
  const T_BufDescript* d = findByAddress(address);
  // 0 for an address that starts no buffer.
  return d != nullptr ? d->size : 0;
}

// The first named descriptor at index or later. getFirstBuffer and getNextBuffer walk the named
// buffers in descriptor order with it, and their name argument must hold 16 bytes.
const T_BufDescript* CRsMemoryPool::namedFrom(std::uint32_t index) const {
  for (std::uint32_t i = index; i < count(); ++i) {
    if (isNamed(startBufDescrP_m[i])) return &startBufDescrP_m[i];
  }
  return nullptr;
}

bool CRsMemoryPool::getFirstBuffer(char* name) const {
  const T_BufDescript* d = namedFrom(0);
  if (d != nullptr) std::strcpy(name, d->name);
  return d != nullptr;
}

bool CRsMemoryPool::getNextBuffer(const char* startName, char* name) const {
  const T_BufDescript* start = findByName(startName);
  if (start == nullptr) return false;
  // The walk continues after the first descriptor named startName; the answer is false when no
  // descriptor has that name.
  const T_BufDescript* d = namedFrom(static_cast<std::uint32_t>(start - startBufDescrP_m) + 1);
  if (d != nullptr) std::strcpy(name, d->name);
  return d != nullptr;
}

void CRsMemoryPool::printMemUsage(Ostream& stream) const {
  // Reports the whole zone length, not the bytes in use.
  stream << "Reset safe pool memory usage : " << static_cast<unsigned long>(rsLength_m) << endl;
}

Ostream& operator<<(Ostream& stream, const CRsMemoryPool& pool) {
  // Lists every descriptor, with free ones shown as "not_used"; prints nothing before a zone is
  // set.
  if (pool.rsHdrP_m == nullptr) return stream;
  for (std::uint32_t i = 0; i < pool.count(); ++i) {
    const T_BufDescript& d = pool.startBufDescrP_m[i];
    stream << "Address " << static_cast<const void*>(pool.bufferAddress(d)) << " contains buffer " << d.name
           << " size " << static_cast<unsigned long>(d.size) << endl;
  }
  return stream;
}
