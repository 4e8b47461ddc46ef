// All tables of an open container: one vector per storage location, each
// indexed by table number and kept sorted by name as well.
#ifndef KELDO_DATAMNGT_CORE_TABLECONTAINER_H
#define KELDO_DATAMNGT_CORE_TABLECONTAINER_H

#include <cstdint>
#include <vector>

#include "datamngt/error/dm_types.h"

class CController;
class CFileTable;
class CRsTable;
class CTable;
class CTableBase;
class Ostream;

class CTableVector {
 public:
  static constexpr std::uint32_t maxCapacity = 1024;

  CTableVector() = default;
  CTableVector(const CTableVector&) = delete;
  CTableVector& operator=(const CTableVector&) = delete;
  ~CTableVector();

  void init(std::uint32_t capacity, std::uint32_t mask, std::uint32_t location);
  [[nodiscard]] bool tableIdent(const char* tableName, T_TableId& tableId) const;
  // The lowest free entry; a full vector gives C_FREE_TABLE after its reports.
  [[nodiscard]] T_TableId insertElement(CTable* table);
  [[nodiscard]] T_TableId insertElementAt(CTable* table, T_TableId tableId);
  void deleteStorage(T_TableId tableId, bool localOnly);
  void erase(T_TableId tableId);
  void eraseAll();
  void deleteStorageAll();
  // Null for an empty entry or a table that cannot be accessed.
  CTable* operator[](T_TableId tableId);
  [[nodiscard]] CTable* getPtrToTable(T_TableId tableId) const;
  [[nodiscard]] bool getValidEntry(T_TableId& tableId) const;
  [[nodiscard]] std::uint32_t size() const { return nbrOfTables_m; }
  [[nodiscard]] std::uint32_t maxSize() const { return maxNbrOfTables_m; }
  [[nodiscard]] std::uint32_t location() const { return tableLoc_m; }
  [[nodiscard]] bool findFreeEntry();

  void printNames(Ostream& stream) const;
  void printMemUsage(Ostream& stream) const;
  void printCacheUsage(Ostream& stream) const;
  friend Ostream& operator<<(Ostream& stream, const CTableVector& vector);

 private:
  [[nodiscard]] T_TableId store(CTable* table, std::uint32_t entry);
  void remove(std::uint32_t entry, bool withStorage, bool localOnly);
  [[nodiscard]] std::vector<CTableBase*>::iterator sortedPlaceOf(const CTableBase* table);

  // One entry per table number of the location; sized by init.
  std::vector<CTable*> tableP_m;
  std::vector<CTableBase*> sortedTableVector_m;
  std::uint32_t nbrOfTablesMask_m = 0;
  std::uint32_t maxNbrOfTables_m = 0;
  std::uint32_t nbrOfTables_m = 0;
  std::uint32_t tableLoc_m = 0;
  std::uint16_t newEntry_m = 0;
};

class CTableContainer {
 public:
  explicit CTableContainer(CController& controller) : ccontroller_m(controller) {}
  CTableContainer(const CTableContainer&) = delete;
  CTableContainer& operator=(const CTableContainer&) = delete;

  void init(T_DMtableIdFormat format);
  [[nodiscard]] bool tableIdent(const char* name, T_TableId& tableId) const;
  [[nodiscard]] T_TableId insertElement(CFileTable* table);
  [[nodiscard]] T_TableId insertElementAt(CFileTable* table, T_TableId tableId);
  [[nodiscard]] T_TableId insertElement(CRsTable* table);
  [[nodiscard]] T_TableId insertElementAt(CRsTable* table, T_TableId tableId);
  void deleteTable(T_TableId tableId, bool localOnly);
  void erase(T_TableId tableId);
  void eraseAll();
  void eraseRsTables();
  void eraseFileTables();
  CTable* operator[](T_TableId tableId);
  [[nodiscard]] CTable* getPtrToTable(T_TableId tableId) const;
  [[nodiscard]] bool getValidEntry(T_TableId& tableId, T_TableId tableLimit) const;
  void getNumberOfEntries(std::uint32_t tableType, std::uint32_t& number) const;
  void getMaxEntries(std::uint32_t tableType, std::uint32_t& number) const;

  void printNames(Ostream& stream) const;
  void printMemUsage(Ostream& stream) const;
  void printCacheUsage(Ostream& stream) const;
  friend Ostream& operator<<(Ostream& stream, const CTableContainer& container);

 private:
  // The vector of a table type; null above 0x1000 (after the assertion).
  [[nodiscard]] CTableVector* vectorByType(std::uint32_t tableType) const;
  [[nodiscard]] CTableVector* vectorOf(T_TableId tableId) const;
  // Each vector's listing under its heading (the listings differ only in these).
  struct ContainerHeadings;
  void printEach(Ostream& stream, void (CTableVector::*print)(Ostream&) const,
                 const char* const ContainerHeadings::*heading) const;

  mutable CTableVector dmTableContainer_m;
  mutable CTableVector dmProtTableContainer_m;
  mutable CTableVector dmRdonlyTableContainer_m;
  mutable CTableVector rsTableContainer_m;
  mutable CTableVector oldTableContainer_m;
  CController& ccontroller_m;
};

#endif
