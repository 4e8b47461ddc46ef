// Named buffers of fixed sizes in a reset-safe memory zone, found again by
// name after a reset as long as the descriptors' CRC holds.
//
// Zone layout (host order, 32-bit words):
//   0                  CRC over bytes 4 .. 8 + 32 x count - 1
//   4                  count of buffer descriptors, below C_MAX_NBR_POOLS
//   8                  count descriptors of 32 bytes (T_BufDescript)
//   8 + 32 x count     the buffers, one after another in descriptor order
// A descriptor: size, bufP (the buffer's offset from the zone start, so the
// 32-bit word holds on a 64-bit host), flags (bit 0 in use), 16-byte name
// ("not_used" for a free buffer), type 0.
#ifndef KELDO_DATAMNGT_MEMORY_RSMEMORYPOOL_H
#define KELDO_DATAMNGT_MEMORY_RSMEMORYPOOL_H

#include <cstdint>
#include <string>

class Ostream;

constexpr std::uint32_t C_MAX_NBR_POOLS = 1024;

struct T_RS_pool_desc {
  std::uint32_t nbr_of_bufs;
  std::uint32_t buf_size;
};

struct T_BufDescript {
  std::uint32_t size;
  std::uint32_t bufP;
  std::uint32_t flags;
  char name[16];
  std::uint32_t type;
};
static_assert(sizeof(T_BufDescript) == 32, "a buffer descriptor is 32 bytes");

class CRsMemoryPool {
 public:
  CRsMemoryPool() = default;
  CRsMemoryPool(const CRsMemoryPool&) = delete;
  CRsMemoryPool& operator=(const CRsMemoryPool&) = delete;
  // Frees a zone that setZone allocated.
  virtual ~CRsMemoryPool();

  // Takes the zone; without an address a cleared zone of that length is
  // allocated (and freed again by the next setZone or the destructor).
  void setZone(void* address, std::uint32_t length);
  void init(std::uint32_t nbrPools, const T_RS_pool_desc* pools);
  bool recoverMem();
  void unvalidateResetSafeMem();

  // The first free buffer in zone order at least size bytes long.
  void getMem(std::uint32_t size, void** address, const char* name);
  // Whether getMem would find a buffer that large once the buffer at
  // returning (when given) is back, for callers that must refuse what getMem
  // would end the run for.
  bool hasRoom(std::uint32_t size, const void* returning = nullptr) const {
    return firstFree(size, returning) != nullptr;
  }
  // getMem's text when no buffer that large is free.
  static std::string shortageText(std::uint32_t size);
  void retMem(void* address);
  bool getBufferByName(void** address, const char* name) const;
  // 0 for an address no descriptor has.
  std::uint32_t getMemSize(const void* address) const;
  bool getFirstBuffer(char* name) const;
  bool getNextBuffer(const char* startName, char* name) const;

  std::uint32_t calcCRC32() const;
  void printMemUsage(Ostream& stream) const;
  friend Ostream& operator<<(Ostream& stream, const CRsMemoryPool& pool);

 private:
  struct T_RsHeader {
    std::uint32_t crc;
    std::uint32_t count;
  };

  bool zoneSet();
  void freeOwnZone();
  std::uint32_t count() const { return rsHdrP_m != nullptr ? rsHdrP_m->count : 0; }
  char* bufferAddress(const T_BufDescript& d) const { return static_cast<char*>(resetSafeAreaP_m) + d.bufP; }
  T_BufDescript* findByAddress(const void* address) const;
  T_BufDescript* firstFree(std::uint32_t size, const void* returning = nullptr) const;
  const T_BufDescript* findByName(const char* name) const;
  // The first named descriptor from index on, or null.
  const T_BufDescript* namedFrom(std::uint32_t index) const;
  void updateCRC() { rsHdrP_m->crc = calcCRC32(); }

  T_BufDescript* startBufDescrP_m = nullptr;
  T_RsHeader* rsHdrP_m = nullptr;
  void* resetSafeAreaP_m = nullptr;
  std::uint32_t rsLength_m = 0;
  void* ownZone_m = nullptr;
};

#endif
