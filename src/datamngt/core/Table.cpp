/*
 * Record bookkeeping for tables: a slot bitmap in which a set bit means free, a record count, and
 * a high-water mark nextRecIdx_m that bounds every scan. allocateNewRecord takes a free bit and
 * builds the id in the controller's table-id format. getRecordIdx walks the used slots;
 * readUsedSlots and getRecordWhere build on it through the subclass's getRecord. matches evaluates
 * qualifications as OR-ed groups of AND-ed terms, and updateRecordWhere writes changes back
 * through putRecord.
 */
#include "datamngt/core/Table.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "datamngt/core/Allocator.h"
#include "datamngt/core/Controller.h"
#include "datamngt/core/Record.h"
#include "datamngt/error/DmTrace.h"
#include "datamngt/error/Error.h"
#include "datamngt/memory/Bitmap.h"
#include "datamngt/persloss/DmPersloss.h"
#include "memory/memmngt/allocatorctrl.h"
#include "platform/trace/Ostream.h"

// The board-wide maximum for tables whose own maximum is 0; setMaxNbrRecordsConfig only lets it
// grow.
std::uint32_t CTable::maxNbrRecordsConfig_m = 0;

namespace {

const char tableSource[] = "src/DATAMNGT/sources/core/Table";
// The starting bitmap size of a table without its own maximum, and the step each expansion adds.
constexpr std::uint32_t bitmapStep = 1024;

// The width a numeric type has in a record; 0 for the strings.
std::uint32_t numericLength(std::uint32_t type) {
  // Indexed by stored type; descriptorsValid rejects types above E_DM_LAST_FIELD_TYPE before
  // calling.
  static const std::uint32_t widths[] = {1, 1, 2, 2, 4, 4, 4, 4, 0, 4, 0};
  return widths[type];
}

template <typename T>
T fieldValue(const char* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// <0, 0, >0 as the field compares with the term's value.
int compareField(const CAttribute& field, const char* record, const T_QualArea& term) {
  const char* at = record + field.getOffset();
  switch (field.getStoredType()) {
    case E_DM_UNSIGNED_CHAR:
    // One- and two-byte values are compared by subtraction, which cannot overflow an int.
    case E_DM_CHAR: return fieldValue<std::int8_t>(at) - fieldValue<std::int8_t>(static_cast<const char*>(term.qu_val));
    case E_DM_SHORT:
    case E_DM_UNSIGNED_SHORT:
      return fieldValue<std::int16_t>(at) - fieldValue<std::int16_t>(static_cast<const char*>(term.qu_val));
    case E_DM_STRING:
    // Only the term's qu_len bytes are compared, so a shorter term matches a field by its prefix.
    case E_DM_BINARY_STRING: return std::memcmp(at, term.qu_val, term.qu_len);
    default: {
      const std::int32_t a = fieldValue<std::int32_t>(at);
      const std::int32_t b = fieldValue<std::int32_t>(static_cast<const char*>(term.qu_val));
      // Four-byte values are compared rather than subtracted, since their difference could
      // overflow.
      return a < b ? -1 : (a > b ? 1 : 0);
    }
  }
}

bool holds(int cmp, T_DMoperator op) {
  switch (op) {
    case E_DM_EQUAL: return cmp == 0;
    case E_DM_NOT_EQUAL: return cmp != 0;
    case E_DM_LESS_THAN: return cmp < 0;
    case E_DM_LESS_THAN_OR_EQUAL: return cmp <= 0;
    case E_DM_GREATER_THAN: return cmp > 0;
    // Any other operator counts as greater-or-equal; matches calls this only for operators up to
    // E_DM_GREATER_THAN_OR_EQUAL.
    default: return cmp >= 0;
  }
}

// Bytes an assignment writes for a field's type.
std::uint32_t assignedBytes(const CAttribute& field) {
  switch (field.getStoredType()) {
    case E_DM_UNSIGNED_CHAR:
    case E_DM_CHAR: return 1;
    case E_DM_SHORT:
    case E_DM_UNSIGNED_SHORT: return 2;
    case E_DM_STRING:
    case E_DM_BINARY_STRING: return field.getLen();
    default: return 4;
  }
}

// A field id is the address of its CAttribute, carried in a kword.
const CAttribute* fieldOf(kword fid) { return reinterpret_cast<const CAttribute*>(fid); }

}  // namespace

CCacheUsage& CCacheUsage::operator+=(const CCacheUsage& o) {
  get_from_cache += o.get_from_cache;
  get_from_disk += o.get_from_disk;
  get_first_from_cache += o.get_first_from_cache;
  get_first_from_disk += o.get_first_from_disk;
  get_next_from_cache += o.get_next_from_cache;
  get_next_from_disk += o.get_next_from_disk;
  return *this;
}

void CCacheUsage::print(Ostream& stream) const {
  auto row = [&stream](const char* name, std::uint32_t disk, std::uint32_t cache) {
    stream << name << static_cast<unsigned long>(disk) << "   " << static_cast<unsigned long>(cache) << "   "
           << static_cast<unsigned long>(disk + cache) << endl;
  };
  stream << "  Disk - Cache - Total" << endl;
  row("dm_get_first_record ", get_first_from_disk, get_first_from_cache);
  row("dm_get_next_record ", get_next_from_disk, get_next_from_cache);
  row("dm_get_record ", get_from_disk, get_from_cache);
  stream << endl;
}

void CCacheUsage::printSum(Ostream& stream) const {
  const unsigned long disk = get_from_disk + get_first_from_disk + get_next_from_disk;
  const unsigned long cache = get_from_cache + get_first_from_cache + get_next_from_cache;
  stream << "Number of read requests (disk + cache) : " << disk + cache << endl;
  stream << "Number of read requests from disk      : " << disk << endl;
  stream << "Number of read requests from cache     : " << cache << endl;
  stream << endl;
}

CTable::CTable(CController* controller) : controllerP_m(controller) {}

CTable::CTable(CController* controller, const char* name, std::uint32_t maxNbrRecords, const CAttributeList& attrList)
    : maxNbrRecords_m(maxNbrRecords), attrList_m(attrList), controllerP_m(controller) {
  // A missing or too-long name leaves tableName_m unchanged; only the assertion reports it.
  if (name == nullptr) {
    CError::Assert("name!=0", tableSource, __LINE__);
  } else if (std::strlen(name) > DM_MAX_TABLE_NAME_SIZE) {
    CError::Assert("strlen(name)<= 14", tableSource, __LINE__);
  } else {
    std::strcpy(tableName_m, name);
  }
  recordLen_m = attrList_m.getRecLen();
  if (recordLen_m == 0) CError::Assert("recordLen_m!=0", tableSource, __LINE__);
  // A table limited only by the board maximum starts with 1024 bits and grows through
  // expandBitMapSize.
  bitMapSize_m = maxNbrRecords != 0 ? maxNbrRecords : bitmapStep;
  bm_create();
}

CTable::~CTable() {
  bm_delete();
  tableId_m = C_FREE_TABLE;
}

// Tables come from the file-table pool. On failure this noexcept operator returns null, so the
// new-expression yields null instead of throwing.
void* CTable::operator new(std::size_t size) noexcept {
  void* block = nullptr;
  MemMngt::AllocatorCtrl* pool = CAllocator::getInstance()->getFileTablePool();
  if (pool == nullptr || pool->malloc(size, block, 0, 0, nullptr) != MemMngt::Status_OK) {
    CError::NRecError(DM_ERR_RESOURCE, "Table pool exhausted", tableSource, __LINE__);
    return nullptr;
  }
  return block;
}

void CTable::operator delete(void* block) noexcept {
  if (block != nullptr) CAllocator::getInstance()->getFileTablePool()->free(block, 0, nullptr);
}

T_TableId CTable::getTableId() const {
  // The assertion reports the problem, but the free id is still returned.
  if (tableId_m == C_FREE_TABLE) CError::Assert("tableId_m!=C_FREE_TABLE", tableSource, __LINE__);
  return tableId_m;
}

void CTable::setTableId(T_TableId tabId) {
  if (tabId == C_FREE_TABLE) {
    CError::Assert("tabId!=C_FREE_TABLE", tableSource, __LINE__);
    return;
  }
  tableId_m = tabId;
}

T_DMtableIdFormat CTable::getTableIdFormat() const { return controllerP_m->getTableIdFormat(); }

// Ids are packed and unpacked with the controller's table-id format at the time of the call.
T_RecordId CTable::makeRecordId(std::uint32_t idx) const {
  return dm_makeRecordId(getTableIdFormat(), tableId_m, idx);
}

std::uint32_t CTable::recordIdx(T_RecordId id) const { return dm_recordIdx(getTableIdFormat(), id); }

T_TableId CTable::recordTable(T_RecordId id) const { return dm_tableId(getTableIdFormat(), id); }

std::uint32_t CTable::getMaxNbrRecords() const {
  // Zero means no limit of its own, and the board maximum stands in.
  return maxNbrRecords_m != 0 ? maxNbrRecords_m : maxNbrRecordsConfig_m;
}

void CTable::setMaxNbrRecordsConfig(std::uint32_t mnr) {
  if (mnr < maxNbrRecordsConfig_m) {
    CError::Assert("mnr>=maxNbrRecordsConfig_m", tableSource, __LINE__);
    return;
  }
  maxNbrRecordsConfig_m = mnr;
}

void CTable::bm_create() {
  if (bm_isPresent()) {
    CError::Assert("!bm_isPresent()", tableSource, __LINE__);
    return;
  }
  *dm_trc_g << "table " << tableName_m << " create bitmap  : " << static_cast<unsigned long>(bitMapSize_m) << endl;
  // The bitmap module may give a size other than the one asked for; bitMapSize_m keeps what it
  // returned.
  bitMapSize_m = bmm_CreateBitmap(&listIdP_m, bitMapSize_m);
  *dm_trc_g << "table " << tableName_m << "bitmap created : " << static_cast<unsigned long>(bitMapSize_m) << endl;
  // Every bit is set, so all slots start free.
  if (listIdP_m != nullptr) bmm_SetAllBitsToOne(listIdP_m);
}

void CTable::bm_delete() {
  if (listIdP_m != nullptr) bmm_DeleteBitmap(listIdP_m);
  listIdP_m = nullptr;
}

bool CTable::bm_isRecordFree(std::uint32_t idx) const {
  if (listIdP_m == nullptr) {
    CError::Assert("listIdP_m", tableSource, __LINE__);
    return true;
  }
  // An index beyond the bitmap counts as free.
  return idx >= bitMapSize_m || bmm_IsBitSet(listIdP_m, idx);
}

void CTable::bm_setRecordFree(std::uint32_t idx) {
  if (listIdP_m == nullptr) {
    CError::Assert("listIdP_m", tableSource, __LINE__);
    return;
  }
  bmm_SetBit(listIdP_m, idx);
}

void CTable::bm_setRecordUsed(std::uint32_t idx) {
  if (listIdP_m == nullptr) {
    CError::Assert("listIdP_m", tableSource, __LINE__);
    return;
  }
  bmm_ClearBit(listIdP_m, idx);
}

std::uint32_t CTable::bm_getFreeRecord() {
  if (listIdP_m == nullptr) {
    CError::Assert("listIdP_m", tableSource, __LINE__);
    return C_REF_NULL;
  }
  // Takes a set bit and clears it, so the slot is in use as soon as it is handed out.
  return bmm_GetBitAndClear(listIdP_m);
}

bool CTable::expandBitMapSize() {
  if (listIdP_m == nullptr) {
    CError::Assert("listIdP_m", tableSource, __LINE__);
    return false;
  }
  std::uint32_t newSize = bitMapSize_m + bitmapStep;
  // Grows by 1024 and is capped at the maximum, so size 1024 with maximum 1500 becomes 1500.
  if (newSize > getMaxNbrRecords()) newSize = getMaxNbrRecords();
  *dm_trc_g << "table " << tableName_m << "expand bitmap   : " << static_cast<unsigned long>(newSize) << "old size"
            << static_cast<unsigned long>(bitMapSize_m) << endl;
  bitMapSize_m = bmm_ExpandBitmap(&listIdP_m, newSize, bitMapSize_m);
  *dm_trc_g << "table " << tableName_m << "bitmap expanded : " << static_cast<unsigned long>(bitMapSize_m) << endl;
  return true;
}

bool CTable::allocateNewRecord(T_RecordId& recordId) {
  if (nbrRecords_m >= getMaxNbrRecords()) return false;
  // The bitmap grows once the count reaches its size.
  if (nbrRecords_m >= bitMapSize_m && !expandBitMapSize()) return false;
  const std::uint32_t idx = bm_getFreeRecord();
  if (idx == C_REF_NULL) {
    CError::Assert("idx!=C_REF_NULL", tableSource, __LINE__);
    return false;
  }
  // nextRecIdx_m stays one above the highest index ever handed out, which bounds getRecordIdx's
  // scan.
  if (idx >= nextRecIdx_m) nextRecIdx_m = idx + 1;
  recordId = makeRecordId(idx);
  ++nbrRecords_m;
  return true;
}

bool CTable::recordLayoutValid() const {
  const std::uint32_t formatMax = dm_isLegacy(getTableIdFormat()) ? E_DM_MAX_REC_LEGACY_TABLE_ID
                                                                   : E_DM_MAX_REC_EXTENDED_TABLE_ID;
  // The length must be a multiple of 4 with room for the four-byte id at the start and the
  // four-byte sum at the end.
  const bool recordOk = recordLen_m % 4 == 0 && recordLen_m >= 8 && recordLen_m <= CRecord::getMaxRecordLen();
  return recordOk && maxNbrRecords_m <= formatMax;
}

bool CTable::descriptorsValid() const {
  const std::uint32_t last = attrList_m.getNbrOfAttr() - 1;
  // Field 0 is skipped; its descriptor is the shared system attribute.
  for (std::uint32_t i = 1; i <= last; ++i) {
    const CAttribute* a = attrList_m.getAttribute(i);
    const std::uint32_t type = a->getStoredType();
    if (type > E_DM_LAST_FIELD_TYPE) return false;
    const std::uint32_t width = numericLength(type);
    // Numeric fields need their type's exact width; strings need at least one byte.
    if (width != 0 ? a->getLen() != width : a->getLen() < 1) return false;
    const std::uint64_t end = std::uint64_t(a->getOffset()) + a->getLen();
    // The last field must be the four-byte sum at recordLen_m - 4, and every other field must lie
    // between the id and the sum.
    const bool placed = i == last ? a->getLen() == 4 && a->getOffset() == recordLen_m - 4
                                  : a->getOffset() >= 4 && end <= recordLen_m - 4;
    if (!placed) return false;
  }
  return fieldsApart();
}

// No two fields share a byte or a name, and every field has a name: a record
// read through such a layout would give one field's bytes as another's.
bool CTable::fieldsApart() const {
  // Every table open checks: the spans and names stay on the stack (a list
  // holds at most DM_MAX_NBR_FIELDS_PER_TABLE attributes).
  const std::uint32_t count = std::min<std::uint32_t>(attrList_m.getNbrOfAttr(), DM_MAX_NBR_FIELDS_PER_TABLE);
  // Spans sort by offset, so one pass finds a field that starts before the previous one ends:
  // {0,4},{4,8},{6,10} fail at 6 < 8.
  std::pair<std::uint32_t, std::uint32_t> spans[DM_MAX_NBR_FIELDS_PER_TABLE];  // offset, end
  std::string_view names[DM_MAX_NBR_FIELDS_PER_TABLE];
  for (std::uint32_t i = 0; i < count; ++i) {
    const CAttribute* a = attrList_m.getAttribute(i);
    spans[i] = {a->getOffset(), a->getOffset() + a->getLen()};
    names[i] = a->getName();
    if (names[i].empty()) return false;
  }
  std::sort(spans, spans + count);
  for (std::size_t i = 1; i < count; ++i) {
    if (spans[i].first < spans[i - 1].second) return false;
  }
  std::sort(names, names + count);
  // After sorting, equal names sit side by side.
  return std::adjacent_find(names, names + count) == names + count;
}

bool CTable::allocateNewRecordAndSave(T_RecordId& recordId) {
  if (!allocateNewRecord(recordId)) return false;
  // The crash bit marks the id as allocated but not yet written; CRsTable::putRecord strips it.
  recordId |= DM_CRASH_BIT;
  return true;
}

bool CTable::readUsedSlots(std::uint32_t recIdx, std::uint32_t nbrRec, char* bP, std::uint32_t& nextRecIdx,
                           std::uint32_t& nbrRetrRec) {
  nbrRetrRec = 0;
  std::uint32_t idx = recIdx;
  bool found = false;
  // A slot that getRecord refuses is passed over without taking room in bP, but it still counts as
  // found.
  while (nbrRetrRec < nbrRec && getRecordIdx(idx)) {
    if (getRecord(idx, bP)) {
      bP += recordLen_m;
      ++nbrRetrRec;
    }
    found = true;
    ++idx;
  }
  if (!found) return false;
  // Returns whether another used slot follows, with nextRecIdx set where the next call should
  // start.
  nextRecIdx = idx;
  return getRecordIdx(nextRecIdx);
}

bool CTable::getRecordIdx(std::uint32_t& idx) const {
  if (nextRecIdx_m > getMaxNbrRecords()) {
    CError::Assert("nextRecIdx_m<= getMaxNbrRecords()", tableSource, __LINE__);
    return false;
  }
  if (nbrRecords_m == 0) return false;
  // idx is advanced in place, so the caller goes on from the slot found.
  for (; idx < nextRecIdx_m; ++idx) {
    if (!bm_isRecordFree(idx)) return true;
  }
  return false;
}

// Only checks that idx is a used slot below both the high-water mark and the maximum; writing the
// bytes is the subclass's job.
bool CTable::putRecord(std::uint32_t idx, const char*) {
  if (nbrRecords_m == 0) return false;
  if (idx >= nextRecIdx_m) {
    CPersloss::dmPelo("recIdx>=nextRecIdx_m", tableSource, __LINE__, tableId_m, idx);
    return false;
  }
  if (idx >= getMaxNbrRecords()) {
    CPersloss::dmPelo("recIdx>=maxNbrRecords", tableSource, __LINE__, tableId_m, idx);
    return false;
  }
  return !bm_isRecordFree(idx);
}

bool CTable::removeRecord(T_RecordId recordId) {
  if (nbrRecords_m == 0) return false;
  // recordIdx ignores the crash bit, so an id that still has it frees the same slot.
  const std::uint32_t idx = recordIdx(recordId);
  if (bm_isRecordFree(idx)) return false;
  bm_setRecordFree(idx);
  --nbrRecords_m;
  return true;
}

bool CTable::matches(const char* record, const T_QualArea* qual) const {
  bool result = false;
  // Terms chained by qu_and form a group whose terms must all hold, and any one group suffices.
  // For A and B, then C: A true, B false moves on to C, and C true returns true.
  for (std::uint32_t i = 0; qual[i].qu_fid != 0;) {
    const T_QualArea& term = qual[i];
    const CAttribute* field = fieldOf(term.qu_fid);
    // A term with an unknown type or operator leaves result as the previous term set it.
    if (field->getStoredType() <= E_DM_LAST_FIELD_TYPE && term.qu_op <= E_DM_GREATER_THAN_OR_EQUAL)
      result = holds(compareField(*field, record, term), term.qu_op);
    if (result && !term.qu_and) return true;
    if (result || !term.qu_and) {
      ++i;
      continue;
    }
    // A failed term of a group: the rest of the group is skipped.
    while (qual[i].qu_fid != 0 && qual[i].qu_and) ++i;
    // Steps past the group's closing term, whose qu_and is false.
    if (qual[i].qu_fid != 0) ++i;
  }
  // An array that starts with its terminator matches nothing.
  return result && qual[0].qu_fid != 0;
}

bool CTable::getRecordWhere(std::uint32_t recIdx, const T_QualArea* qual, std::uint32_t limit, std::uint32_t offset,
                            char* info, std::uint32_t recordBufferSize, std::uint32_t* nbrRetrievedRecords) {
  std::uint32_t count = 0;
  *nbrRetrievedRecords = 0;
  if (recordBufferSize < recordLen_m) return false;
  std::uint32_t room = recordBufferSize;
  for (std::uint32_t idx = recIdx; getRecordIdx(idx); ++idx) {
    if (!getRecord(idx, info) || !matches(info, qual)) continue;
    // The first offset matches are skipped before any is counted.
    if (offset != 0) {
      --offset;
      continue;
    }
    ++count;
    // Stops at limit, or when the next record would not fit. A buffer of three records takes
    // three, because the check after the third finds no room left.
    if (count >= limit || room - recordLen_m < recordLen_m) break;
    info += recordLen_m;
    room -= recordLen_m;
  }
  *nbrRetrievedRecords = count;
  return count != 0;
}

bool CTable::updateRecordWhere(const T_QualArea* qual, const T_ModArea* mod) {
  std::string buffer(recordLen_m, '\0');
  char* record = &buffer[0];
  std::uint32_t found = 0;
  std::uint32_t from = 0;
  // One match at a time, each search starting just past the slot last updated.
  if (!getRecordWhere(from, qual, 1, 0, record, recordLen_m, &found)) return false;
  do {
    for (const T_ModArea* m = mod; m->qu_fid != 0; ++m) {
      const CAttribute* field = fieldOf(m->qu_fid);
      // Each modification copies the type's byte count from qu_val to the field's offset.
      std::memcpy(record + field->getOffset(), m->qu_val, assignedBytes(*field));
    }
    T_RecordId id = 0;
    std::memcpy(&id, record, sizeof id);
    // The slot comes from the record's own id, with the crash bit removed.
    const std::uint32_t slot = recordIdx(id & ~DM_CRASH_BIT);
    // A failed put ends the update; records changed before it stay changed.
    if (!putRecord(slot, record)) return false;
    from = slot + 1;
  } while (getRecordWhere(from, qual, 1, 0, record, recordLen_m, &found));
  return true;
}

void CTable::createIndex() {
  CError::NRecError(DM_ERR_FUNCTION_NOT_IMPLEMENTED, "create index not implemented yet", tableSource, __LINE__);
}

void CTable::printMemUsage(Ostream& stream) const {
  if (bm_isPresent())
    stream << "table " << tableName_m << " bitmap : " << static_cast<unsigned long>(bmm_RequestSize(bitMapSize_m))
           << endl;
}

const char* dm_persistencyLevelText(std::uint32_t level) {
  static const char* const texts[] = {"RESET SAFE",    "DISK",          "DISK PROTECTED",          "VOLATILE",
                                      "DISK RDONLY",   "MEMORY + DISK", "MEMORY + DISK PROTECTED", "MEMORY + DISK RDONLY"};
  // Levels beyond the table give "unknown".
  return level < sizeof texts / sizeof texts[0] ? texts[level] : "unknown";
}

Ostream& operator<<(Ostream& stream, const CTable& t) {
  stream << "data struct : " << t.tableName_m << endl;
  stream << "Id : " << static_cast<unsigned long>(t.tableId_m) << " - hex : 0x" << hex
         << static_cast<unsigned long>(t.tableId_m) << dec << endl;
  stream << "maxnbrRecords = " << static_cast<unsigned long>(t.maxNbrRecords_m);
  // A maximum of 0 prints together with the board maximum that stands in for it.
  if (t.maxNbrRecords_m == 0)
    stream << " (==board max " << static_cast<unsigned long>(CTable::maxNbrRecordsConfig_m) << ")";
  stream << endl;
  stream << "Bitmap size = " << static_cast<unsigned long>(t.bitMapSize_m) << endl;
  stream << "nbrRecords = " << static_cast<unsigned long>(t.nbrRecords_m) << endl;
  stream << "persistencyLevel = " << dm_persistencyLevelText(t.persistencyLevel_m) << endl;
  stream << "persistentFlags = " << static_cast<unsigned long>(t.persistentFlags_m) << endl;
  stream << "recordLength = " << static_cast<unsigned long>(t.recordLen_m) << endl;
  return stream << t.attrList_m;
}
