// Tables: the record bookkeeping every table shares (record count, next-index
// mark, free-slot bitmap, lock and sumcheck-error flags), the where-queries,
// and the read statistics. The file variant is FileTable.h.
#ifndef KELDO_DATAMNGT_CORE_TABLE_H
#define KELDO_DATAMNGT_CORE_TABLE_H

#include <cstddef>
#include <cstdint>

#include "datamngt/core/Attribute.h"
#include "datamngt/error/dm_types.h"
#include "exec/kword.h"

class CController;
class Ostream;

class CTableBase {
 public:
  [[nodiscard]] virtual const char* getTableName() const = 0;
  [[nodiscard]] virtual T_TableId getTableId() const = 0;
  virtual ~CTableBase() = default;
};

// The key object of a lookup by name.
class CSearchTable : public CTableBase {
 public:
  explicit CSearchTable(const char* name) : tableName_m(name) {}
  [[nodiscard]] const char* getTableName() const override { return tableName_m; }
  [[nodiscard]] T_TableId getTableId() const override { return C_FREE_TABLE; }

 private:
  const char* tableName_m;
};

class CCacheUsage {
 public:
  void incGetFromCache(T_TableId) { ++get_from_cache; }
  void incGetFromDisk(T_TableId) { ++get_from_disk; }
  CCacheUsage& operator+=(const CCacheUsage& other);
  void print(Ostream& stream) const;
  void printSum(Ostream& stream) const;

  std::uint32_t get_from_cache = 0;
  std::uint32_t get_from_disk = 0;
  std::uint32_t get_first_from_cache = 0;
  std::uint32_t get_first_from_disk = 0;
  std::uint32_t get_next_from_cache = 0;
  std::uint32_t get_next_from_disk = 0;
};

struct T_RelProtectInfo {
  std::uint32_t Offset;
  std::uint32_t MagicNbr;
  std::uint32_t SC32;
};

enum T_DMoperator : std::uint32_t {
  E_DM_EQUAL = 0,
  E_DM_NOT_EQUAL = 1,
  E_DM_LESS_THAN = 2,
  E_DM_LESS_THAN_OR_EQUAL = 3,
  E_DM_GREATER_THAN = 4,
  E_DM_GREATER_THAN_OR_EQUAL = 5
};

// One where term; a list ends with a qu_fid of 0. qu_fid is the field's
// handle (its CAttribute) as the engine's field identification gives it out.
struct T_QualArea {
  kword qu_fid;
  T_DMoperator qu_op;
  const void* qu_val;
  std::uint32_t qu_len;  // bytes compared for string fields
  bool qu_and;           // ANDed with the next term
};

// A field of a table as dm_field_ident gives it out: its attribute's address.
typedef kword T_FieldId;

struct T_ModArea {
  kword qu_fid;
  T_DMoperator qu_op;  // not used
  const void* qu_val;
};

// Gives a field's new value (up to 2048 bytes) from its old one.
typedef void (*T_DMmigrateCallback)(const void* oldValue, void* newValue);

class CTable : public CTableBase {
 public:
  // An empty table, filled by a variant's open.
  explicit CTable(CController* controller);
  // A new table: name of at most 14 characters, the layout copied, the
  // bitmap made for the maximum (1024 slots when the maximum is 0).
  CTable(CController* controller, const char* name, std::uint32_t maxNbrRecords, const CAttributeList& attrList);
  CTable(const CTable&) = delete;
  CTable& operator=(const CTable&) = delete;
  ~CTable() override;

  [[nodiscard]] const char* getTableName() const override { return tableName_m; }
  [[nodiscard]] T_TableId getTableId() const override;
  [[nodiscard]] virtual bool allocateNewRecordAndSave(T_RecordId& recordId);
  [[nodiscard]] virtual bool setMaxNbrRec(std::uint32_t maxNbrRecords) = 0;
  [[nodiscard]] virtual bool updateHeader() = 0;
  [[nodiscard]] virtual bool getRecord(std::uint32_t idx, char* info) = 0;
  [[nodiscard]] virtual bool putRecord(std::uint32_t idx, const char* record);
  [[nodiscard]] virtual bool readRecords(std::uint32_t recIdx, std::uint32_t nbrRec, char* bP, std::uint32_t& nextRecIdx,
                           std::uint32_t& nbrRetrRec) = 0;
  [[nodiscard]] virtual bool migrateField(const char* fieldName, T_DMmigrateCallback callback) = 0;
  [[nodiscard]] virtual bool removeRecord(T_RecordId recordId);
  [[nodiscard]] virtual bool rename(const char* name) = 0;
  [[nodiscard]] virtual bool getAccess(bool checkRecordId) = 0;
  [[nodiscard]] virtual int deleteStorage(bool localOnly) = 0;
  // Drops the table's hold on storage it must not give back (a reset-safe
  // buffer of a discarded zone); nothing for a file.
  virtual void forgetStorage() {}

  // From the database allocator's table pool; null when it is exhausted.
  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* block) noexcept;

  [[nodiscard]] bool hasTableId() const { return tableId_m != C_FREE_TABLE; }
  void setTableId(T_TableId tabId);
  [[nodiscard]] std::uint32_t getRecordLen() const { return recordLen_m; }
  [[nodiscard]] std::uint32_t getNbrRecords() const { return nbrRecords_m; }
  [[nodiscard]] T_DMpersistencyLevel getPersistencyLevel() const { return persistencyLevel_m; }
  [[nodiscard]] const CAttributeList& getAttrList() const { return attrList_m; }
  [[nodiscard]] CAttribute* getAttribute(const char* name) const { return attrList_m.getAttribute(name); }
  [[nodiscard]] std::uint32_t getNextRecIdx() const { return nextRecIdx_m; }
  void setNextRecIdx(std::uint32_t idx) { nextRecIdx_m = idx; }
  void incNbrRecords() { ++nbrRecords_m; }
  void decNbrRecords() { --nbrRecords_m; }
  [[nodiscard]] std::uint32_t getBitMapSize() const { return bitMapSize_m; }
  [[nodiscard]] CCacheUsage getCacheUsage() const { return cacheUsage_m; }
  [[nodiscard]] T_DMtableIdFormat getTableIdFormat() const;
  [[nodiscard]] CController* getController() const { return controllerP_m; }

  // The table's maximum, or the engine-wide one when the table's is 0.
  [[nodiscard]] std::uint32_t getMaxNbrRecords() const;
  [[nodiscard]] std::uint32_t getMaxNbrRecords_0() const { return maxNbrRecords_m; }
  // The engine-wide maximum may only grow.
  static void setMaxNbrRecordsConfig(std::uint32_t mnr);
  [[nodiscard]] static std::uint32_t getMaxNbrRecordsConfig() { return maxNbrRecordsConfig_m; }

  void setLock() { volatileFlags_m |= lockFlag; }
  void resetLock() { volatileFlags_m &= ~lockFlag; }
  [[nodiscard]] bool isLocked() const { return (volatileFlags_m & lockFlag) != 0; }
  void setSumcheckErr() { volatileFlags_m |= sumcheckErrFlag; }
  [[nodiscard]] bool isSumcheckErr() const { return (volatileFlags_m & sumcheckErrFlag) != 0; }

  // The free-slot bitmap: a set bit is a free slot.
  void bm_create();
  void bm_delete();
  [[nodiscard]] bool bm_isPresent() const { return listIdP_m != nullptr; }
  // Slots beyond the bitmap are free.
  [[nodiscard]] bool bm_isRecordFree(std::uint32_t idx) const;
  void bm_setRecordFree(std::uint32_t idx);
  void bm_setRecordUsed(std::uint32_t idx);
  [[nodiscard]] std::uint32_t bm_getFreeRecord();
  [[nodiscard]] bool expandBitMapSize();
  void bm_delete_ext() { bm_delete(); }

  // Takes the lowest free slot; false when the table is full.
  [[nodiscard]] bool allocateNewRecord(T_RecordId& recordId);
  // From idx upward, the first used slot below the next-index mark.
  [[nodiscard]] bool getRecordIdx(std::uint32_t& idx) const;
  [[nodiscard]] bool getRecordWhere(std::uint32_t recIdx, const T_QualArea* qual, std::uint32_t limit, std::uint32_t offset,
                      char* info, std::uint32_t recordBufferSize, std::uint32_t* nbrRetrievedRecords);
  [[nodiscard]] bool updateRecordWhere(const T_QualArea* qual, const T_ModArea* mod);
  void createIndex();

  void printMemUsage(Ostream& stream) const;
  friend Ostream& operator<<(Ostream& stream, const CTable& table);

 protected:
  static constexpr std::uint32_t lockFlag = 1;
  static constexpr std::uint32_t sumcheckErrFlag = 2;

  [[nodiscard]] T_RecordId makeRecordId(std::uint32_t idx) const;
  [[nodiscard]] std::uint32_t recordIdx(T_RecordId id) const;
  [[nodiscard]] T_TableId recordTable(T_RecordId id) const;
  // A stored header's record length and maximum as the format allows them.
  [[nodiscard]] bool recordLayoutValid() const;
  // Every field of a stored layout lies inside the record and has its type's
  // width, "__sc__" in the last 4 bytes: nothing reads or writes outside a
  // record because a stored header said so.
  [[nodiscard]] bool descriptorsValid() const;
  [[nodiscard]] bool fieldsApart() const;
  // readRecords over the used slots below the next-index mark, each read
  // with getRecord (tables whose records are all in memory).
  [[nodiscard]] bool readUsedSlots(std::uint32_t recIdx, std::uint32_t nbrRec, char* bP, std::uint32_t& nextRecIdx,
                     std::uint32_t& nbrRetrRec);
  // Host-order record fields matching the where terms.
  [[nodiscard]] bool matches(const char* record, const T_QualArea* qual) const;

  std::uint32_t volatileFlags_m = 0;
  CCacheUsage cacheUsage_m;
  T_TableId tableId_m = C_FREE_TABLE;
  T_RelProtectInfo relPrInfo_m = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
  char tableName_m[DM_MAX_TABLE_NAME_SIZE + 1] = {};
  std::uint32_t maxNbrRecords_m = 0;
  std::uint32_t bitMapSize_m = 0;
  T_DMpersistencyLevel persistencyLevel_m = E_DM_DISK_PROT;
  std::uint32_t persistentFlags_m = 0;
  std::uint32_t recordLen_m = 0;
  std::uint32_t nextRecIdx_m = 0;
  std::uint32_t nbrRecords_m = 0;
  void* listIdP_m = nullptr;
  CAttributeList attrList_m;
  CController* controllerP_m;

  static std::uint32_t maxNbrRecordsConfig_m;
};

// "RESET SAFE", "DISK", ... for levels 0 to 7, else "unknown".
[[nodiscard]] const char* dm_persistencyLevelText(std::uint32_t level);

#endif
