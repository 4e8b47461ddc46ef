// The write-back record cache: record images in table-file order, kept in one
// named buffer of the reset-safe pool ("_dm_cache") so that changes not yet
// written would survive a warm reset, and the flush task "tran".
//
// The buffer holds the CCache object first and the elements behind it:
// (buffer size - sizeof(CCache)) / element size elements (at most 255) of the
// maximum record length each. Reads look in the cache first and keep what they
// read from disk; stores, allocations and removals make dirty elements, all
// written to the table files when the dirty ones reach elements - 2.
#ifndef KELDO_DATAMNGT_CORE_CACHE_H
#define KELDO_DATAMNGT_CORE_CACHE_H

#include <cstddef>
#include <cstdint>

#include "datamngt/error/dm_types.h"
#include "platform/nodecls/udro_thread.h"

class CController;
class CRecord;
class CRecordList;
class Ostream;

enum T_DMCacheEvent : std::uint32_t { E_UNKOWN = 0, E_FIRST_ENTRY_WRITTEN = 1, E_FLUSH_TO_DISK = 2 };
typedef void (*T_DMCacheCallBack)(T_DMCacheEvent event);

class CCache {
 public:
  enum State : std::uint32_t { written = 0, deleted = 1, read = 2, free = 3 };
  static constexpr std::uint32_t maxElements = 255;
  static constexpr char bufferName[] = "_dm_cache";

  // Placed in the engine's pool buffer "_dm_cache": reused when it has
  // exactly cacheSize bytes, else given back and taken anew.
  static void* operator new(std::size_t size, CController* controller, std::uint32_t cacheSize) noexcept;
  static void operator delete(void*, CController*, std::uint32_t) noexcept {}
  static void operator delete(void*) noexcept {}

  explicit CCache(CController* controller);
  CCache(const CCache&) = delete;
  CCache& operator=(const CCache&) = delete;
  // Frees the quick-reference table and the record list.
  virtual ~CCache();

  void setCacheSize(std::uint32_t cs);
  void init();
  [[nodiscard]] bool recovery(bool initCache_dm, bool initCache_dmProt);

  void addReadRecord(const CRecord& record);
  void addWriteRecord(const CRecord& record);
  void deleteRecord(T_RecordId recordId);
  // 0 found (copied into record), 1 deleted, 2 not cached.
  [[nodiscard]] std::uint32_t getRecord(T_RecordId recordId, CRecord& record) const;
  // The dirty elements of one table, or of all for 0xFFFF, to the table files.
  void moveToDisk(T_TableId tableId);
  // Drops a table's elements without writing them.
  void removeEntries(T_TableId tableId);

  [[nodiscard]] std::uint32_t getNbrDirtyEl() const { return nbrDirtyEl_m; }
  [[nodiscard]] std::uint32_t getTotalNbrEl() const { return totalNbrEl_m; }
  [[nodiscard]] std::uint32_t getMaxNbrDirtyEl() const { return maxNbrDirtyEl_m; }
  [[nodiscard]] std::uint32_t getElSize() const { return elSize_m; }
  [[nodiscard]] char* getFirstElInCache() const { return firstElInCache_m; }
  [[nodiscard]] static bool setCacheCallBack(T_DMCacheCallBack callback);

  void printMemUsage(Ostream& stream) const;
  friend Ostream& operator<<(Ostream& stream, const CCache& cache);

 private:
  struct T_SortedEntry {
    T_RecordId recordId;
    std::uint32_t cacheIdx;
  };

  [[nodiscard]] char* element(std::uint32_t idx) const { return firstElInCache_m + std::size_t(idx) * elSize_m; }
  // The position in the quick-reference table of a cached id, or totalNbrEl_m.
  [[nodiscard]] std::uint32_t find(T_RecordId recordId) const;
  [[nodiscard]] std::uint32_t getFreeSortedEntry();
  void checkDirtyLimit();
  void countDirty();
  void countClean();
  void sort();
  void sortChanged(std::uint32_t pos);
  void calcCRC();
  [[nodiscard]] std::uint32_t headerCRC() const;
  [[nodiscard]] bool allocateSortedTable();
  // Hands one table's run of entries from pos on to its file; the position after it.
  [[nodiscard]] std::uint32_t flushRun(std::uint32_t pos);
  [[nodiscard]] bool recoverElement(std::uint32_t pos, bool initCache_dm, bool initCache_dmProt);

  CRecordList* recordListP_m;
  T_SortedEntry* sortedCacheTable_m;
  std::uint32_t totalNbrEl_m;
  std::uint32_t nbrDirtyEl_m;
  std::uint32_t maxNbrDirtyEl_m;
  std::uint32_t elSize_m;
  std::uint32_t cacheCRC32_m;
  State state_m[maxElements];
  CController* controllerP_m;
  std::uint32_t cacheSize_m;
  char* firstElInCache_m;

  static T_DMCacheCallBack cacheCallBack_m;
};

// The flush task "tran": every scan period it writes the dirty records.
class CEmptyCacheWatchdog : public CUdroThread {
 public:
  explicit CEmptyCacheWatchdog(CController* controller) : controllerP_m(controller) {}
  void run() override;
  static void setTimeout(std::uint32_t seconds) { scan_period_m = seconds; }
  [[nodiscard]] static std::uint32_t getTimeout() { return scan_period_m; }

 private:
  CController* controllerP_m;
  static std::uint32_t scan_period_m;
};

#endif
