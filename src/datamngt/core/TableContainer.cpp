/*
 * Keeps every open table in one of five slot vectors, one per table-id location (dm, dmProt,
 * dmRdonly, reset-safe, old), and turns table ids into tables and names into ids. Each
 * CTableVector holds a fixed array of slots indexed by the id's low bits, plus a copy of its
 * tables sorted by name for lookups by name. An id is the vector's location bits ORed with the
 * slot. CTableContainer picks the vector from the controller's table type for an id, or from the
 * persistency level for a new table. init sizes the vectors for the id format, and calling it
 * again drops every table without deleting its storage.
 */
#include "datamngt/core/TableContainer.h"

#include <algorithm>
#include <cstring>

#include "datamngt/core/Controller.h"
#include "datamngt/core/FileTable.h"
#include "datamngt/core/RecordId.h"
#include "datamngt/core/RsTable.h"
#include "datamngt/core/Table.h"
#include "datamngt/error/Error.h"
#include "datamngt/persloss/DmPersloss.h"
#include "platform/trace/Ostream.h"

namespace {

const char containerSource[] = "src/DATAMNGT/sources/core/TableContainer";

// Comparator for lower_bound against a name key; the sorted vector has to stay ordered by strcmp
// on the tables' names for the binary searches to work.
bool nameLess(const CTableBase* a, const char* name) { return std::strcmp(a->getTableName(), name) < 0; }

// Vector sizes per format: capacity, number mask, location bits.
struct T_VectorSize {
  // A slot is id & mask and an id is location | slot; for example extended dmProt has mask 0xFF
  // and location 0x100, so slot 5 gives 0x105, and 0x105 & 0xFF gives back 5.
  std::uint32_t capacity, mask, location;
};
// In the order dm, dmprot, dmrdonly, reset-safe, old.
constexpr T_VectorSize legacySizes[] = {
    {1000, 0x3FF, 0x400}, {1000, 0x3FF, 0x800}, {1000, 0x3FF, 0xC00}, {1000, 0x3FF, 0x1000}, {1000, 0x3FF, 0}};
// The old vector has location 0 in both formats, so its ids are bare slot numbers; a mask can
// reach past the capacity (0x3FF against 1000), and the slot checks against the vector's size
// reject those slots.
constexpr T_VectorSize extendedSizes[] = {
    {1024, 0x3FF, 0x400}, {256, 0xFF, 0x100}, {256, 0xFF, 0x200}, {256, 0xFF, 0x300}, {256, 0xFF, 0}};

// Levels a file table may have in the dm, dmprot and dmrdonly locations.
bool levelBelongs(std::uint32_t tableType, T_DMpersistencyLevel level) {
  switch (tableType) {
    case DM_TYPE_DM: return level == E_DM_DISK || level == E_DM_MEM_DISK || level == E_DM_RAM_DISK;
    case DM_TYPE_DMPROT: return level == E_DM_DISK_PROT || level == E_DM_MEM_DISK_PROT;
    case DM_TYPE_DMRDONLY: return level == E_DM_DISK_RDONLY || level == E_DM_MEM_DISK_RDONLY;
    // Reset-safe and old types accept any level here.
    default: return true;
  }
}

}  // namespace

CTableVector::~CTableVector() { eraseAll(); }

void CTableVector::init(std::uint32_t capacity, std::uint32_t mask, std::uint32_t location) {
  // Tables already held are deleted without their storage before the slots are rebuilt.
  eraseAll();
  // The format's capacity is capped at maxCapacity, and every later slot check uses this capped
  // size.
  maxNbrOfTables_m = std::min(capacity, maxCapacity);
  tableP_m.assign(maxNbrOfTables_m, nullptr);
  nbrOfTablesMask_m = mask;
  tableLoc_m = location;
  newEntry_m = 0;
}

bool CTableVector::tableIdent(const char* tableName, T_TableId& tableId) const {
  if (tableName == nullptr) {
    CError::Assert("tableName!=0", containerSource, __LINE__);
    return false;
  }
  // Names longer than DM_MAX_TABLE_NAME_SIZE (14) cannot be stored, so they are refused with an
  // assert rather than searched.
  if (std::strlen(tableName) > DM_MAX_TABLE_NAME_SIZE) {
    CError::Assert("strlen(tableName)<=14", containerSource, __LINE__);
    return false;
  }
  // Past the argument checks, a miss always leaves tableId as C_FREE_TABLE.
  tableId = C_FREE_TABLE;
  auto at = std::lower_bound(sortedTableVector_m.begin(), sortedTableVector_m.end(), tableName, nameLess);
  // When several tables share a name, the first one in sorted order is the one found.
  if (at == sortedTableVector_m.end() || std::strcmp((*at)->getTableName(), tableName) != 0) return false;
  tableId = (*at)->getTableId();
  return true;
}

// Linear scan for the lowest empty slot; when none is free, newEntry_m is left equal to the
// capacity.
bool CTableVector::findFreeEntry() {
  for (std::uint32_t entry = 0; entry < maxNbrOfTables_m; ++entry) {
    if (tableP_m[entry] == nullptr) {
      newEntry_m = static_cast<std::uint16_t>(entry);
      return true;
    }
  }
  newEntry_m = static_cast<std::uint16_t>(maxNbrOfTables_m);
  return false;
}

// Does not check that the slot is empty; both callers check that before calling.
T_TableId CTableVector::store(CTable* table, std::uint32_t entry) {
  tableP_m[entry] = table;
  ++nbrOfTables_m;
  // A new table goes before any entry with the same name, which keeps the order sorted.
  auto at = std::lower_bound(sortedTableVector_m.begin(), sortedTableVector_m.end(), table->getTableName(), nameLess);
  sortedTableVector_m.insert(at, table);
  // For example, legacy dmProt has location 0x800, so slot 7 yields id 0x807.
  return static_cast<T_TableId>(tableLoc_m | entry);
}

T_TableId CTableVector::insertElement(CTable* table) {
  if (nbrOfTables_m > maxNbrOfTables_m) {
    CError::Assert("nbrOfTables_m<=maxNbrOfTables_m", containerSource, __LINE__);
    return C_FREE_TABLE;
  }
  // A full vector records an error, raises an assert and returns C_FREE_TABLE, which callers must
  // test for.
  if (!findFreeEntry()) {
    CError::RecError(maxNbrOfTables_m, "No more free TableId", containerSource, __LINE__);
    CError::Assert("newEntry_m<maxNbrOfTables_m", containerSource, __LINE__);
    return C_FREE_TABLE;
  }
  return store(table, newEntry_m);
}

T_TableId CTableVector::insertElementAt(CTable* table, T_TableId tableId) {
  const std::uint32_t entry = tableId & nbrOfTablesMask_m;
  // A requested slot that is out of range or taken falls back to the lowest free slot, so the
  // returned id can differ from tableId.
  if (entry >= maxNbrOfTables_m || tableP_m[entry] != nullptr) return insertElement(table);
  return store(table, entry);
}

void CTableVector::remove(std::uint32_t entry, bool withStorage, bool localOnly) {
  // An out-of-range or empty slot makes removal a no-op.
  CTable* table = entry < tableP_m.size() ? tableP_m[entry] : nullptr;
  if (table == nullptr) return;
  if (withStorage) {
    // A table file the host kept is a fault deleteStorage reports itself; the table leaves the container still.
    static_cast<void>(table->deleteStorage(localOnly));
  } else {
    table->forgetStorage();
  }
  // This has to run before delete because sortedPlaceOf reads the table's name.
  auto at = sortedPlaceOf(table);
  if (at != sortedTableVector_m.end()) sortedTableVector_m.erase(at);
  tableP_m[entry] = nullptr;
  --nbrOfTables_m;
  // The table returns to the allocator's table pool through CTable's own operator delete.
  delete table;
}

// Unlike erase, a bad slot or an empty vector raises an assert here.
void CTableVector::deleteStorage(T_TableId tableId, bool localOnly) {
  const std::uint32_t entry = tableId & nbrOfTablesMask_m;
  if (entry >= maxNbrOfTables_m) {
    CError::Assert("tableId<maxNbrOfTables_m", containerSource, __LINE__);
    return;
  }
  if (nbrOfTables_m == 0) {
    CError::Assert("nbrOfTables_m!=0", containerSource, __LINE__);
    return;
  }
  remove(entry, true, localOnly);
}

void CTableVector::erase(T_TableId tableId) {
  const std::uint32_t entry = tableId & nbrOfTablesMask_m;
  // Out-of-range ids are ignored without an assert.
  if (entry < maxNbrOfTables_m) remove(entry, false, false);
}

void CTableVector::eraseAll() {
  for (std::uint32_t entry = 0; entry < tableP_m.size(); ++entry) remove(entry, false, false);
}

void CTableVector::deleteStorageAll() {
  for (std::uint32_t entry = 0; entry < tableP_m.size(); ++entry) remove(entry, true, false);
}

CTable* CTableVector::getPtrToTable(T_TableId tableId) const {
  const std::uint32_t entry = tableId & nbrOfTablesMask_m;
  return entry < maxNbrOfTables_m ? tableP_m[entry] : nullptr;
}

// Unlike getPtrToTable, this returns null when getAccess(true) fails, so callers get only tables
// they may use.
CTable* CTableVector::operator[](T_TableId tableId) {
  CTable* table = getPtrToTable(tableId);
  return table != nullptr && table->getAccess(true) ? table : nullptr;
}

// Scans upward from the id's slot and writes back this vector's location; for example, in extended
// dm with 0x403 passed, slot 3 empty and slot 4 used, the result is 0x404.
bool CTableVector::getValidEntry(T_TableId& tableId) const {
  for (std::uint32_t entry = tableId & nbrOfTablesMask_m; entry < maxNbrOfTables_m; ++entry) {
    if (tableP_m[entry] != nullptr) {
      tableId = static_cast<T_TableId>(tableLoc_m | entry);
      return true;
    }
  }
  return false;
}

void CTableVector::printNames(Ostream& stream) const {
  for (std::uint32_t entry = 0; entry < maxNbrOfTables_m; ++entry) {
    if (tableP_m[entry] != nullptr)
      stream << " data struct(" << static_cast<unsigned long>(entry) << ") : " << tableP_m[entry]->getTableName()
             << endl;
  }
}

void CTableVector::printMemUsage(Ostream& stream) const {
  // The reported size counts 4 bytes per slot, whether the slot is used or not.
  stream << "Table container memory usage : " << 4ul << " * " << static_cast<unsigned long>(maxNbrOfTables_m)
         << " = " << static_cast<unsigned long>(4 * maxNbrOfTables_m) << endl;
  for (std::uint32_t entry = 0; entry < maxNbrOfTables_m; ++entry) {
    if (tableP_m[entry] != nullptr) tableP_m[entry]->printMemUsage(stream);
  }
}

void CTableVector::printCacheUsage(Ostream& stream) const {
  CCacheUsage sum;
  // The totals are printed before the per-table figures, so every table is visited twice.
  for (std::uint32_t entry = 0; entry < maxNbrOfTables_m; ++entry) {
    if (tableP_m[entry] != nullptr) sum += tableP_m[entry]->getCacheUsage();
  }
  stream << "Cache Statistics" << endl << "----------------" << endl;
  sum.printSum(stream);
  for (std::uint32_t entry = 0; entry < maxNbrOfTables_m; ++entry) {
    if (tableP_m[entry] == nullptr) continue;
    stream << "table Name : " << tableP_m[entry]->getTableName() << endl;
    tableP_m[entry]->getCacheUsage().print(stream);
  }
}

Ostream& operator<<(Ostream& stream, const CTableVector& v) {
  stream << "Number of data structures = " << static_cast<unsigned long>(v.nbrOfTables_m) << endl;
  stream << "Size data container = " << static_cast<unsigned long>(v.maxNbrOfTables_m) << endl;
  stream << "########" << endl;
  for (std::uint32_t entry = 0; entry < v.maxNbrOfTables_m; ++entry) {
    if (v.tableP_m[entry] != nullptr) stream << *v.tableP_m[entry] << "########" << endl;
  }
  return stream;
}

void CTableContainer::init(T_DMtableIdFormat format) {
  const T_VectorSize* sizes = dm_isLegacy(format) ? legacySizes : extendedSizes;
  CTableVector* vectors[] = {&dmTableContainer_m, &dmProtTableContainer_m, &dmRdonlyTableContainer_m,
                             &rsTableContainer_m, &oldTableContainer_m};
  // The rows of the size table line up with this vector order: dm, dmProt, dmRdonly, reset-safe,
  // old.
  for (int i = 0; i < 5; ++i) vectors[i]->init(sizes[i].capacity, sizes[i].mask, sizes[i].location);
}

bool CTableContainer::tableIdent(const char* name, T_TableId& tableId) const {
  const CTableVector* order[] = {&dmTableContainer_m, &dmProtTableContainer_m, &rsTableContainer_m,
                                 &dmRdonlyTableContainer_m, &oldTableContainer_m};
  // Vectors are searched in the order dm, dmProt, reset-safe, dmRdonly, old, and the first hit
  // wins; after a full miss tableId is C_FREE_TABLE.
  for (const CTableVector* v : order) {
    if (v->tableIdent(name, tableId)) return true;
  }
  return false;
}

CTableVector* CTableContainer::vectorByType(std::uint32_t tableType) const {
  switch (tableType) {
    case DM_TYPE_DM: return &dmTableContainer_m;
    case DM_TYPE_DMPROT: return &dmProtTableContainer_m;
    case DM_TYPE_DMRDONLY: return &dmRdonlyTableContainer_m;
    case DM_TYPE_RESET_SAFE: return &rsTableContainer_m;
    default:
      // A type above reset-safe raises an assert and gives null; every other type that is not
      // matched above falls to the old vector.
      if (tableType > DM_TYPE_RESET_SAFE) {
        CError::Assert("ccontroller_m.getTableType(tableId)<=0x1000u", containerSource, __LINE__);
        return nullptr;
      }
      return &oldTableContainer_m;
  }
}

CTableVector* CTableContainer::vectorOf(T_TableId tableId) const {
  return vectorByType(ccontroller_m.getTableType(tableId));
}

T_TableId CTableContainer::insertElement(CFileTable* table) {
  // Read-only levels and any level not listed go to the dmRdonly vector; reset-safe levels are not
  // refused here.
  switch (table->getPersistencyLevel()) {
    case E_DM_DISK_PROT:
    case E_DM_MEM_DISK_PROT: return dmProtTableContainer_m.insertElement(table);
    case E_DM_DISK:
    case E_DM_MEM_DISK:
    case E_DM_RAM_DISK: return dmTableContainer_m.insertElement(table);
    default: return dmRdonlyTableContainer_m.insertElement(table);
  }
}

T_TableId CTableContainer::insertElementAt(CFileTable* table, T_TableId tableId) {
  const std::uint32_t type = ccontroller_m.getTableType(tableId);
  // A level that does not match the id's location is reported as a persistence loss and nothing is
  // inserted.
  if (!levelBelongs(type, table->getPersistencyLevel())) {
    CPersloss::dmPelo(table->getTableName(), containerSource, __LINE__, tableId, C_FREE_RECORD);
    return C_FREE_TABLE;
  }
  // A file table carrying a reset-safe id goes into the old vector, so the returned id carries the
  // old vector's location.
  CTableVector* v = type == DM_TYPE_RESET_SAFE ? &oldTableContainer_m : vectorByType(type);
  return v != nullptr ? v->insertElementAt(table, tableId) : C_FREE_TABLE;
}

T_TableId CTableContainer::insertElement(CRsTable* table) { return rsTableContainer_m.insertElement(table); }

T_TableId CTableContainer::insertElementAt(CRsTable* table, T_TableId tableId) {
  // Only E_DM_RESET_SAFE tables may take a reset-safe id; any other level is reported as a
  // persistence loss.
  if (table->getPersistencyLevel() != E_DM_RESET_SAFE) {
    CPersloss::dmPelo(table->getTableName(), containerSource, __LINE__, tableId, C_FREE_RECORD);
    return C_FREE_TABLE;
  }
  return rsTableContainer_m.insertElementAt(table, tableId);
}

void CTableContainer::deleteTable(T_TableId tableId, bool localOnly) {
  if (CTableVector* v = vectorOf(tableId)) v->deleteStorage(tableId, localOnly);
}

void CTableContainer::erase(T_TableId tableId) {
  // The vector is chosen by its location bits rather than by table type; if no location matches,
  // nothing happens.
  const std::uint32_t location = ccontroller_m.getTableLoc(tableId);
  CTableVector* all[] = {&dmTableContainer_m, &dmProtTableContainer_m, &dmRdonlyTableContainer_m,
                         &rsTableContainer_m, &oldTableContainer_m};
  for (CTableVector* v : all) {
    if (v->location() == location) {
      v->erase(tableId);
      return;
    }
  }
}

void CTableContainer::eraseAll() {
  eraseFileTables();
  eraseRsTables();
}

void CTableContainer::eraseRsTables() { rsTableContainer_m.eraseAll(); }

// The reset-safe vector is left alone, so eraseRsTables can drop it separately.
void CTableContainer::eraseFileTables() {
  dmTableContainer_m.eraseAll();
  dmProtTableContainer_m.eraseAll();
  oldTableContainer_m.eraseAll();
  dmRdonlyTableContainer_m.eraseAll();
}

CTable* CTableContainer::operator[](T_TableId tableId) {
  CTableVector* v = vectorOf(tableId);
  return v != nullptr ? (*v)[tableId] : nullptr;
}

CTable* CTableContainer::getPtrToTable(T_TableId tableId) const {
  CTableVector* v = vectorOf(tableId);
  return v != nullptr ? v->getPtrToTable(tableId) : nullptr;
}

bool CTableContainer::getValidEntry(T_TableId& tableId, T_TableId tableLimit) const {
  // After the starting vector runs out, the walk continues through the vectors that follow it in
  // this order: old, dm, dmProt, reset-safe, dmRdonly.
  const CTableVector* order[] = {&oldTableContainer_m, &dmTableContainer_m, &dmProtTableContainer_m,
                                 &rsTableContainer_m, &dmRdonlyTableContainer_m};
  const CTableVector* first = vectorOf(tableId);
  if (first == nullptr) return false;
  if (first->getValidEntry(tableId)) return true;
  // A nonzero tableLimit keeps the search inside the starting vector.
  if (tableLimit == 0) {
    const CTableVector* const* at = std::find(std::begin(order), std::end(order), first);
    for (++at; at != std::end(order); ++at) {
      // Passing the vector's location as the id starts that vector's scan at slot 0.
      tableId = static_cast<T_TableId>((*at)->location());
      if ((*at)->getValidEntry(tableId)) return true;
    }
  }
  // On failure the caller gets 0.
  tableId = 0;
  return false;
}

void CTableContainer::getNumberOfEntries(std::uint32_t tableType, std::uint32_t& number) const {
  const CTableVector* v = vectorByType(tableType);
  // A type with no vector reports 0 entries, after the assert in vectorByType.
  number = v != nullptr ? v->size() : 0;
}

void CTableContainer::getMaxEntries(std::uint32_t tableType, std::uint32_t& number) const {
  const CTableVector* v = vectorByType(tableType);
  number = v != nullptr ? v->maxSize() : 0;
}

// One heading per vector, in the order the listings show them; a null
// heading leaves that vector out of the listing.
struct CTableContainer::ContainerHeadings {
  const char* names;
  const char* memUsage;
  const char* cacheUsage;
};

// The member-function pointer picks the listing and the data-member pointer picks that listing's
// heading from each row.
void CTableContainer::printEach(Ostream& stream, void (CTableVector::*print)(Ostream&) const,
                                const char* const ContainerHeadings::*heading) const {
  static const ContainerHeadings dm = {"dm data Container", "DISK DATA STRUCTURE CONTAINER",
                                       "DISK DATA CACHE USAGE"};
  static const ContainerHeadings dmProt = {"dmProt data Container ", "DISK PROTECTED DATA STRUCTURE CONTAINER",
                                           "DISK PROTECTED DATA CACHE USAGE"};
  static const ContainerHeadings dmRdonly = {"dmRdonly data Container ", "DISK RDONLY DATA STRUCTURE CONTAINER",
                                             "DISK RDONLY DATA CACHE USAGE"};
  // The null cache heading leaves the reset-safe vector out of the cache listing.
  static const ContainerHeadings rs = {"Reset Safe data Container ", "RESET SAFE DATA STRUCTURE CONTAINER", nullptr};
  static const ContainerHeadings old = {"old data Container", "OLD DATA STRUCTURE CONTAINER", "OLD DATA CACHE USAGE"};
  const struct {
    const ContainerHeadings& headings;
    const CTableVector& vector;
  } rows[] = {{dm, dmTableContainer_m},
              {dmProt, dmProtTableContainer_m},
              {dmRdonly, dmRdonlyTableContainer_m},
              {rs, rsTableContainer_m},
              {old, oldTableContainer_m}};
  for (const auto& row : rows) {
    const char* text = row.headings.*heading;
    if (text == nullptr) continue;
    stream << text << endl;
    (row.vector.*print)(stream);
  }
}

void CTableContainer::printNames(Ostream& stream) const {
  printEach(stream, &CTableVector::printNames, &ContainerHeadings::names);
}

void CTableContainer::printMemUsage(Ostream& stream) const {
  printEach(stream, &CTableVector::printMemUsage, &ContainerHeadings::memUsage);
}

void CTableContainer::printCacheUsage(Ostream& stream) const {
  printEach(stream, &CTableVector::printCacheUsage, &ContainerHeadings::cacheUsage);
}

Ostream& operator<<(Ostream& stream, const CTableContainer& c) {
  // Unlike printEach, this prints all five vectors and never skips one.
  stream << "dm data Container" << endl << c.dmTableContainer_m;
  stream << "dmProt data Container" << endl << c.dmProtTableContainer_m;
  stream << "dmRdonly data Container" << endl << c.dmRdonlyTableContainer_m;
  stream << "Reset Safe data Container" << endl << c.rsTableContainer_m;
  return stream << "old data Container" << endl << c.oldTableContainer_m;
}

// Where table stands in the vector sorted by name: found by its name (a
// database close takes every table out), or by a walk where it was renamed
// since it came in; end() when it is not there.
std::vector<CTableBase*>::iterator CTableVector::sortedPlaceOf(const CTableBase* table) {
  const auto end = sortedTableVector_m.end();
  // A lower_bound on the current name finds the table only while its entry still sits in sorted
  // position; the loop then steps over other tables with the same name.
  auto at = std::lower_bound(sortedTableVector_m.begin(), end, table->getTableName(), nameLess);
  while (at != end && *at != table && std::strcmp((*at)->getTableName(), table->getTableName()) == 0) ++at;
  // When the walk misses, a linear search over all entries finds a renamed table wherever it sits.
  return at != end && *at == table ? at : std::find(sortedTableVector_m.begin(), end, table);
}
