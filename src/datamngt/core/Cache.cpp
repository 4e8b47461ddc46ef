/*
 * Keeps a write-back cache of table records in a named memory-pool buffer that is meant to survive
 * a reset: the CCache header comes first, then fixed-size elements, each holding one record whose
 * first four bytes are its big-endian id. A sorted index in application memory maps record keys to
 * elements. Written and deleted elements count as dirty. Reaching the dirty limit flushes every
 * table's dirty entries to its file table, in per-table batches, before a new entry is placed. A
 * header CRC is cleared while a flush or removal runs, so recovery after a reset trusts the
 * elements only when it matches; recovery then rebuilds the index and repairs table bitmaps. init
 * or recovery must run before any lookup, because both allocate the index.
 */
#include "datamngt/core/Cache.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "datamngt/core/Controller.h"
#include "datamngt/core/Disk.h"
#include "datamngt/core/FileTable.h"
#include "datamngt/core/Record.h"
#include "datamngt/core/TableFileFormat.h"
#include "datamngt/core/TraceLog.h"
#include "datamngt/error/DmTrace.h"
#include "datamngt/error/Error.h"
#include "platform/common/crc.h"
#include "platform/trace/Ostream.h"
#include "platform/xapi/xapi_memory.h"
#include "platform/xapi/xapi_time.h"

// Set once through setCacheCallBack; while it is null, moveToDisk sends no notifications.
T_DMCacheCallBack CCache::cacheCallBack_m = nullptr;
std::uint32_t CEmptyCacheWatchdog::scan_period_m = 60;

namespace {

const char cacheSource[] = "src/DATAMNGT/sources/core/Cache";
constexpr std::uint32_t crcStart = 0x04C11DB7;
// The dirty limit stays two below the element count, so a clean element is
// free for every new entry. The migration engine asks for 5000 bytes and
// gets the pool's 9500-byte buffer: 16 elements of 512 bytes, dirty limit 14.
constexpr std::uint32_t minElements = 8;
// Ids that differ only in the top bit share a key, so they find, sort and flush as the same
// record.
constexpr T_RecordId keyMask = 0x7FFFFFFF;

T_RecordId key(T_RecordId id) { return id & keyMask; }

// A 32-bit value needs at most 8 hex digits plus the terminator, which fits the 12-byte buffer.
std::string hexText(std::uint32_t value) {
  char text[12];
  std::snprintf(text, sizeof text, "%lx", static_cast<unsigned long>(value));
  return text;
}

}  // namespace

// Reuses the pool buffer already carrying this name only when its size equals cacheSize; otherwise
// it returns that buffer and requests a new one. Because this operator is noexcept, a null result
// means the new-expression yields null and no constructor runs.
void* CCache::operator new(std::size_t, CController* controller, std::uint32_t cacheSize) noexcept {
  CRsMemoryPool& pool = controller->getRsMemoryPool();
  void* buffer = nullptr;
  if (pool.getBufferByName(&buffer, bufferName)) {
    if (pool.getMemSize(buffer) == cacheSize) return buffer;
    pool.retMem(buffer);
  }
  pool.getMem(cacheSize, &buffer, bufferName);
  return buffer;
}

// The counters and element states are not touched: after a reset they are
// what recovery reads back.
CCache::CCache(CController* controller)
    : recordListP_m(nullptr),
      sortedCacheTable_m(nullptr),
      controllerP_m(controller),
      cacheSize_m(0),
      firstElInCache_m(reinterpret_cast<char*>(this) + sizeof(CCache)) {}

// The index comes from xm_alloc rather than the pool, so it does not survive a reset and must be
// released here.
CCache::~CCache() {
  if (sortedCacheTable_m != nullptr) xm_dealloc(sortedCacheTable_m);
  delete recordListP_m;
}

// The size may be set only once and must be non-zero; each violation is asserted and leaves the
// size unchanged.
void CCache::setCacheSize(std::uint32_t cs) {
  if (cs == 0) {
    CError::Assert("cs!=0", cacheSource, __LINE__);
  } else if (cacheSize_m != 0) {
    CError::Assert("cacheSize_m==0", cacheSource, __LINE__);
  } else {
    cacheSize_m = cs;
  }
}

// Covers the four 32-bit words starting at totalNbrEl_m, so the CRC goes stale whenever any
// counter held in them changes until calcCRC runs again.
std::uint32_t CCache::headerCRC() const {
  return buf_crc32(&totalNbrEl_m, 4 * sizeof(std::uint32_t), crcStart);
}

void CCache::calcCRC() { cacheCRC32_m = headerCRC(); }

void CCache::sort() {
  std::sort(sortedCacheTable_m, sortedCacheTable_m + totalNbrEl_m,
            [](const T_SortedEntry& a, const T_SortedEntry& b) { return key(a.recordId) < key(b.recordId); });
}

bool CCache::allocateSortedTable() {
  // The old index is released and the pointer set to null first, so a failed allocation leaves no
  // dangling index behind.
  if (sortedCacheTable_m != nullptr) xm_dealloc(sortedCacheTable_m);
  void* block = nullptr;
  sortedCacheTable_m = nullptr;
  if (xm_alloc("DMSC", XM_TYPE_APPL, sizeof(T_SortedEntry) * totalNbrEl_m, &block) != 0 || block == nullptr) {
    CError::NRecError(DM_ERR_RESOURCE, "Cache index not avail.", cacheSource, __LINE__);
    return false;
  }
  sortedCacheTable_m = static_cast<T_SortedEntry*>(block);
  return true;
}

void CCache::init() {
  elSize_m = CRecord::getMaxRecordLen();
  const std::uint32_t size = controllerP_m->getRsMemoryPool().getMemSize(this);
  if (size < cacheSize_m) CError::Assert("size_cache>=cacheSize_m", cacheSource, __LINE__);
  // At least eight elements must fit after the header. For example, with 512-byte elements the
  // buffer needs sizeof(CCache) + 4096 bytes.
  if (elSize_m == 0 || size < sizeof(CCache) + elSize_m * minElements) {
    CError::Assert("!(size_cache < sizeof(CCache) + elSize_m*8)", cacheSource, __LINE__);
    return;
  }
  std::uint32_t total = static_cast<std::uint32_t>((size - sizeof(CCache)) / elSize_m);
  if (total > maxElements) {
    CError::Assert("i<255", cacheSource, __LINE__);
    total = maxElements;
  }
  // The index is reallocated only when none exists or the element count changed; otherwise the old
  // block is reused and reset to all-free entries.
  const bool resized = sortedCacheTable_m == nullptr || total != totalNbrEl_m;
  totalNbrEl_m = total;
  // With the minimum of 8 elements the limit is 6, leaving two clean elements for
  // getFreeSortedEntry.
  maxNbrDirtyEl_m = total - 2;
  nbrDirtyEl_m = 0;
  if (resized && !allocateSortedTable()) return;
  for (std::uint32_t i = 0; i < totalNbrEl_m; ++i) {
    sortedCacheTable_m[i] = T_SortedEntry{C_FREE_RECORD, i};
    state_m[i] = free;
  }
  sort();
  calcCRC();
  if (recordListP_m == nullptr) recordListP_m = new CRecordList(totalNbrEl_m);
}

// Binary search by key over the index. Free entries never match, and totalNbrEl_m is the not-found
// answer.
std::uint32_t CCache::find(T_RecordId recordId) const {
  T_SortedEntry* end = sortedCacheTable_m + totalNbrEl_m;
  const T_SortedEntry* at = std::lower_bound(
      sortedCacheTable_m, end, key(recordId),
      [](const T_SortedEntry& entry, T_RecordId k) { return key(entry.recordId) < k; });
  if (at == end || at->recordId == C_FREE_RECORD || key(at->recordId) != key(recordId)) return totalNbrEl_m;
  return static_cast<std::uint32_t>(at - sortedCacheTable_m);
}

// Free entries sort last, so a free element is taken first; otherwise the
// clean element with the highest record id gives way.
std::uint32_t CCache::getFreeSortedEntry() {
  // Index 0 is never examined. Dirty entries are skipped, and each skipped entry is checked
  // against the id stored in its element.
  for (std::uint32_t i = totalNbrEl_m - 1; i != 0; --i) {
    const T_SortedEntry& entry = sortedCacheTable_m[i];
    const State s = state_m[entry.cacheIdx];
    if (s == read || s == free) return i;
    if (key(dm_getBE32(element(entry.cacheIdx))) != key(entry.recordId))
      CError::Assert("sP->recordId ==recordId", cacheSource, __LINE__);
  }
  // This is reached only when every examined entry is dirty; the caller then overwrites entry 0.
  CError::Assert("i!=0", cacheSource, __LINE__);
  return 0;
}

void CCache::checkDirtyLimit() {
  if (nbrDirtyEl_m >= maxNbrDirtyEl_m) moveToDisk(C_FREE_TABLE);
}

void CCache::countDirty() { ++nbrDirtyEl_m; }

void CCache::countClean() {
  if (nbrDirtyEl_m == 0) {
    CError::Assert("nbrDirtyEl_m>0", cacheSource, __LINE__);
    return;
  }
  --nbrDirtyEl_m;
}

// Evicts a clean element, which may hold another cached record, without writing anything to disk.
// Only the changed entry is moved into order.
void CCache::addReadRecord(const CRecord& record) {
  checkDirtyLimit();
  if (record.getLength() > elSize_m) {
    CError::Assert("record.getLength() <= elSize_m", cacheSource, __LINE__);
    return;
  }
  T_SortedEntry& entry = sortedCacheTable_m[getFreeSortedEntry()];
  record.writeToMemory(element(entry.cacheIdx));
  state_m[entry.cacheIdx] = read;
  entry.recordId = record.getRecordId();
  sortChanged(static_cast<std::uint32_t>(&entry - sortedCacheTable_m));
}

void CCache::addWriteRecord(const CRecord& record) {
  checkDirtyLimit();
  if (record.getLength() > elSize_m) {
    CError::Assert("record.getLength() <= elSize_m", cacheSource, __LINE__);
    return;
  }
  std::uint32_t pos = find(record.getRecordId());
  // The dirty count rises only on a clean-to-dirty change. A record already written or deleted is
  // counted once, so overwriting it leaves the count unchanged.
  if (pos == totalNbrEl_m) {
    pos = getFreeSortedEntry();
    countDirty();
  } else if (state_m[sortedCacheTable_m[pos].cacheIdx] == read || state_m[sortedCacheTable_m[pos].cacheIdx] == free) {
    countDirty();
  }
  T_SortedEntry& entry = sortedCacheTable_m[pos];
  record.writeToMemory(element(entry.cacheIdx));
  state_m[entry.cacheIdx] = written;
  entry.recordId = record.getRecordId();
  sortChanged(pos);
  calcCRC();
}

// A record not yet cached still gets an element: its id is stored in the element's first four
// bytes so that flushing and recovery can find it.
void CCache::deleteRecord(T_RecordId recordId) {
  checkDirtyLimit();
  std::uint32_t pos = find(recordId);
  if (pos != totalNbrEl_m) {
    const State s = state_m[sortedCacheTable_m[pos].cacheIdx];
    if (s == deleted) return;
    if (s == free) {
      CError::Assert("state_m[cacheIdx]!=free", cacheSource, __LINE__);
      return;
    }
    // An entry already marked written stays counted and simply becomes a deletion.
    if (s == read) countDirty();
  } else {
    pos = getFreeSortedEntry();
    dm_putBE32(element(sortedCacheTable_m[pos].cacheIdx), recordId);
    countDirty();
  }
  T_SortedEntry& entry = sortedCacheTable_m[pos];
  state_m[entry.cacheIdx] = deleted;
  entry.recordId = recordId;
  sort();
  calcCRC();
}

// Returns 0 with the record copied out, 1 when the cached record is deleted, or 2 when it is not
// cached and must be read from disk.
std::uint32_t CCache::getRecord(T_RecordId recordId, CRecord& record) const {
  const std::uint32_t pos = find(recordId);
  if (pos == totalNbrEl_m) return 2;
  const std::uint32_t idx = sortedCacheTable_m[pos].cacheIdx;
  if (state_m[idx] == deleted) return 1;
  record.readFromMemory(element(idx));
  return 0;
}

// Walks the consecutive entries of the first entry's table, up to the next table or free entry.
// Written records are batched with their data and become read, so they stay cached. Deleted
// records are batched with a null pointer and their entries freed. Read entries are passed over.
// Returns the first position after the run.
std::uint32_t CCache::flushRun(std::uint32_t pos) {
  const T_TableId table = controllerP_m->getTableId(sortedCacheTable_m[pos].recordId);
  recordListP_m->clear();
  for (; pos < totalNbrEl_m; ++pos) {
    T_SortedEntry& entry = sortedCacheTable_m[pos];
    if (entry.recordId == C_FREE_RECORD || controllerP_m->getTableId(entry.recordId) != table ||
        state_m[entry.cacheIdx] == free)
      break;
    const std::uint32_t slot = controllerP_m->getRecordIdx(entry.recordId);
    if (state_m[entry.cacheIdx] == written) {
      recordListP_m->addRecord(slot, element(entry.cacheIdx));
      state_m[entry.cacheIdx] = read;
      countClean();
    } else if (state_m[entry.cacheIdx] == deleted) {
      recordListP_m->addRecord(slot, nullptr);
      entry.recordId = C_FREE_RECORD;
      state_m[entry.cacheIdx] = free;
      countClean();
    }
  }
  if (!recordListP_m->isEmpty()) {
    // A batch of a table that is gone has nowhere to go.
    auto* fileTable = dynamic_cast<CFileTable*>(controllerP_m->getTableContainer().getPtrToTable(table));
    if (fileTable != nullptr) fileTable->putRecordsOnDisk(*recordListP_m);
  }
  return pos;
}

// C_FREE_TABLE flushes every table; any other id flushes only that table's runs.
void CCache::moveToDisk(T_TableId tableId) {
  // A reset during the flush leaves a header CRC that recovery rejects, so the half-flushed
  // elements are not replayed.
  cacheCRC32_m = 0;
  if (cacheCallBack_m != nullptr) {
    *dm_trc_g << "CCache::moveToDisk: notify dirty elements going to be written" << endl;
    cacheCallBack_m(E_FIRST_ENTRY_WRITTEN);
  }
  if (nbrDirtyEl_m > 0 && !CDisk::isWriteAccessEnabled()) {
    CError::RecError(DM_ERR_RESOURCE,
                     "Disabled write access and table sync called, this can cause database backup inconsitency!",
                     cacheSource, __LINE__);
  }
  // A table's entries sort together except, in the legacy packing, those of
  // slots 65536 and up: a single-table flush walks on to every run.
  std::uint32_t pos = 0;
  // Free entries sort last, so the first free record ends the walk.
  while (pos < totalNbrEl_m && sortedCacheTable_m[pos].recordId != C_FREE_RECORD) {
    if (tableId != C_FREE_TABLE && controllerP_m->getTableId(sortedCacheTable_m[pos].recordId) != tableId) {
      ++pos;
    } else {
      pos = flushRun(pos);
    }
  }
  CDisk::synchronize();
  // Deleted entries freed by flushRun have changed keys, so the index needs a full re-sort.
  sort();
  calcCRC();
  if (cacheCallBack_m != nullptr) cacheCallBack_m(E_FLUSH_TO_DISK);
  if (CTraceLog::match(0)) CTraceLog::log("Updates from cache to disk", CTraceLog::writeinfo);
}

// Drops the table's cached records without writing them, so dirty ones are discounted from the
// dirty count.
void CCache::removeEntries(T_TableId tableId) {
  if (tableId == C_FREE_TABLE) {
    CError::Assert("tableId!=0xffffu", cacheSource, __LINE__);
    return;
  }
  cacheCRC32_m = 0;
  for (std::uint32_t i = 0; i < totalNbrEl_m; ++i) {
    T_SortedEntry& entry = sortedCacheTable_m[i];
    if (entry.recordId == C_FREE_RECORD || controllerP_m->getTableId(entry.recordId) != tableId) continue;
    if (state_m[entry.cacheIdx] == written || state_m[entry.cacheIdx] == deleted) countClean();
    entry.recordId = C_FREE_RECORD;
    state_m[entry.cacheIdx] = free;
  }
  sort();
  calcCRC();
}

// Returns false only for a table id that is not valid, which aborts the whole recovery. Clean
// entries, entries of tables being reinitialised, and corrupt entries are reported where needed
// and dropped as free.
bool CCache::recoverElement(std::uint32_t pos, bool initCache_dm, bool initCache_dmProt) {
  T_SortedEntry& entry = sortedCacheTable_m[pos];
  State& s = state_m[entry.cacheIdx];
  const T_RecordId id = entry.recordId;
  auto drop = [&entry, &s]() {
    entry.recordId = C_FREE_RECORD;
    s = free;
  };
  if (s == read || s == free || id == C_FREE_RECORD) {
    drop();
    return true;
  }
  T_TableId table = controllerP_m->getTableId(id);
  const std::uint32_t type = controllerP_m->getTableType(table);
  if ((type == DM_TYPE_DM && initCache_dm) || (type == DM_TYPE_DMPROT && initCache_dmProt)) {
    drop();
    return true;
  }
  if (!controllerP_m->isTableIdValid(table)) {
    CError::notifyError(DM_ERR_CACHE_CORRUPT, ("No cache recov,class not existing:0x" + hexText(table)).c_str(),
                        cacheSource, __LINE__);
    return false;
  }
  CTable* t = controllerP_m->getTableContainer()[table];
  std::string problem;
  // A written element must carry, in its record's last four bytes, the dm_recordSum of that
  // record.
  if (t == nullptr) {
    problem = "No cache recov,object not existing:" + hexText(id);
  } else if (dm_isCrashBitSet(id)) {
    problem = std::string("No cache recov,crash object: ") + t->getTableName() + " ,objId:0x" + hexText(id);
  } else if (s == written && (t->getRecordLen() > elSize_m ||
                              dm_recordSum(reinterpret_cast<unsigned char*>(element(entry.cacheIdx)),
                                           t->getRecordLen()) !=
                                  dm_getBE32(element(entry.cacheIdx) + t->getRecordLen() - 4))) {
    problem = std::string("No cache recov(sumcheck err) for : ") + t->getTableName() + " ,objId:0x" + hexText(id);
  }
  if (!problem.empty()) {
    CError::notifyError(DM_ERR_CACHE_CORRUPT, problem.c_str(), cacheSource, __LINE__);
    drop();
    return true;
  }
  const std::uint32_t slot = controllerP_m->getRecordIdx(id);
  const bool slotFree = t->bm_isRecordFree(slot);
  // Brings the table's bitmap and record count in line with the cached change: a deleted record
  // frees its slot, and a written one occupies it.
  if (s == deleted && !slotFree) {
    t->decNbrRecords();
    t->bm_setRecordFree(slot);
  } else if (s == written && slotFree) {
    t->incNbrRecords();
    t->bm_setRecordUsed(slot);
  }
  if (s == written || !slotFree) {
    *dm_trc_g << (s == written && slotFree ? "Recovery from cache (cache only): 0x" : "Recover from cache : 0x")
              << hex << static_cast<unsigned long>(id) << dec << endl;
  }
  // Keeps the table's next index past every recovered slot. For example, slot 7 raises a next
  // index of 5 to 8.
  if (slot >= t->getNextRecIdx()) t->setNextRecIdx(slot + 1);
  // A recovered entry stays dirty, to be written out by a later flush.
  countDirty();
  return true;
}

bool CCache::recovery(bool initCache_dm, bool initCache_dmProt) {
  // Any mismatch of CRC, element size or count means the elements cannot be trusted, and nothing
  // is recovered.
  if (headerCRC() != cacheCRC32_m || elSize_m != CRecord::getMaxRecordLen() || totalNbrEl_m > maxElements)
    return false;
  if (!allocateSortedTable()) return false;
  nbrDirtyEl_m = 0;
  // Rebuilds the index in element order from the id stored in each element. Its state comes from
  // the reset-surviving state_m.
  for (std::uint32_t i = 0; i < totalNbrEl_m; ++i) sortedCacheTable_m[i] = T_SortedEntry{dm_getBE32(element(i)), i};
  for (std::uint32_t i = 0; i < totalNbrEl_m; ++i) {
    if (!recoverElement(i, initCache_dm, initCache_dmProt)) return false;
  }
  sort();
  calcCRC();
  if (recordListP_m == nullptr) recordListP_m = new CRecordList(totalNbrEl_m);
  return true;
}

// Only the first callback is accepted; later calls return false and leave it in place.
bool CCache::setCacheCallBack(T_DMCacheCallBack callback) {
  if (cacheCallBack_m != nullptr) return false;
  cacheCallBack_m = callback;
  return true;
}

void CCache::printMemUsage(Ostream& stream) const {
  stream << "  Reset safe cache memory usage : " << static_cast<unsigned long>(cacheSize_m) << endl;
  stream << "Sorted cache memory(application memory) usage : "
         << static_cast<unsigned long>(sizeof(T_SortedEntry) * totalNbrEl_m) << endl;
  CRecordList::printMemUsage(stream);
}

Ostream& operator<<(Ostream& stream, const CCache& cache) {
  static const char* const stateTexts[] = {"written", "deleted", "read", "free"};
  stream << "reset safe cache" << endl << hex;
  for (std::uint32_t i = 0; i < cache.totalNbrEl_m; ++i) {
    const char* el = cache.element(i);
    const T_RecordId id = dm_getBE32(el);
    CTable* table = nullptr;
    if (dataMgnt_g != nullptr)
      table = dataMgnt_g->getTableContainer().getPtrToTable(dataMgnt_g->getTableId(id));
    stream << "cacheIdx : " << static_cast<unsigned long>(i) << " - " << (table != nullptr ? table->getTableName() : "")
           << " objId : 0x" << static_cast<unsigned long>(id) << " - state " << stateTexts[cache.state_m[i]];
    // The checksum is shown only when the table is known and its record fits an element.
    if (cache.state_m[i] != CCache::free) {
      if (table == nullptr || table->getRecordLen() > cache.elSize_m) {
        stream << " - sumcheck not ok(table not found)";
      } else {
        const bool ok = dm_recordSum(reinterpret_cast<const unsigned char*>(el), table->getRecordLen()) ==
                        dm_getBE32(el + table->getRecordLen() - 4);
        stream << (ok ? " - sumcheck ok" : " - sumcheck not ok");
      }
    }
    stream << endl;
  }
  stream << "sorted memory cache " << endl;
  for (std::uint32_t i = 0; i < cache.totalNbrEl_m; ++i) {
    stream << static_cast<unsigned long>(i) << " - cacheIdx : "
           << static_cast<unsigned long>(cache.sortedCacheTable_m[i].cacheIdx) << " - objId : 0x"
           << static_cast<unsigned long>(cache.sortedCacheTable_m[i].recordId) << endl;
  }
  stream << dec;
  stream << "NbrDirtyEl = " << static_cast<unsigned long>(cache.nbrDirtyEl_m) << endl;
  stream << "MaxNbrDirtyEl = " << static_cast<unsigned long>(cache.maxNbrDirtyEl_m) << endl;
  stream << "TotalNbrEl = " << static_cast<unsigned long>(cache.totalNbrEl_m) << endl;
  return stream << "ElSize = " << static_cast<unsigned long>(cache.elSize_m) << endl;
}

// Runs forever. Every 60 seconds it triggers a flush if any element is dirty.
void CEmptyCacheWatchdog::run() {
  scan_period_m = 60;
  *dm_trc_g << ">>>>> Datamngt flush cache period " << static_cast<unsigned long>(scan_period_m) << " seconds"
            << endl;
  for (;;) {
    xtm_wkafter(scan_period_m * 1000);
    CCache* cache = controllerP_m->getCache();
    // No caller to tell, and nothing to: the sync answers 0 (writing disabled,
    // the records wait in the cache), a write that fails is its own report.
    if (cache != nullptr && cache->getNbrDirtyEl() > 0) static_cast<void>(controllerP_m->dm_trigger_empty_cache());
  }
}

// The table was in order but for the entry at pos. Where no two keys are
// equal there is one order, and the entry moves to its place in it; entries
// of equal keys (free ones) keep the places the whole sort gives them, which
// "dm cache" shows, so then the whole table is sorted as ever.
void CCache::sortChanged(std::uint32_t pos) {
  T_SortedEntry* const begin = sortedCacheTable_m;
  T_SortedEntry* const end = begin + totalNbrEl_m;
  T_SortedEntry* const at = begin + pos;
  const T_RecordId k = key(at->recordId);
  const auto less = [](const T_SortedEntry& a, T_RecordId b) { return key(a.recordId) < b; };
  // left is where the entry belongs among the entries before it, and right is where it belongs
  // among those after.
  T_SortedEntry* const left = std::lower_bound(begin, at, k, less);
  T_SortedEntry* const right = std::lower_bound(at + 1, end, k, less);
  const bool equalKey = (left != at && key(left->recordId) == k) || (right != end && key(right->recordId) == k);
  const auto sameKeys = [](const T_SortedEntry& a, const T_SortedEntry& b) {
    return key(a.recordId) == key(b.recordId);
  };
  // Checks for equal keys among the neighbours, within each side, and between the two entries that
  // become adjacent once the entry moves.
  if (equalKey || std::adjacent_find(begin, at, sameKeys) != at || std::adjacent_find(at + 1, end, sameKeys) != end ||
      (at != begin && at + 1 != end && sameKeys(at[-1], at[1]))) {
    return sort();
  }
  // Keys [3,5,9,4,12] with pos 3 give left 1, and the rotation yields [3,4,5,9,12]. Keys
  // [3,10,5,7,12] with pos 1 give right 4, and the entry lands just before 12.
  if (left != at) {
    std::rotate(left, at, at + 1);
  } else {
    std::rotate(at, at + 1, right);
  }
}
