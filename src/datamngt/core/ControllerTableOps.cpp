// The engine's table operations by name that the flat interface and the
// debug languages use: creating, identifying, deleting and renaming tables,
// identifying fields, attaching to table changes, walking the tables, and
// the engine's prints for the debug commands.
#include <cctype>
#include <cstring>
#include <string>

#include "datamngt/core/Cache.h"
#include "datamngt/core/Controller.h"
#include "datamngt/core/FileTable.h"
#include "datamngt/core/ResultText.h"
#include "datamngt/core/Table.h"
#include "datamngt/core/TableName.h"
#include "datamngt/error/Error.h"
#include "datamngt/persloss/DmPersloss.h"
#include "platform/trace/Ostream.h"

namespace {

const char tableOpsSource[] = "src/DATAMNGT/sources/core/Controller";

// dmi_create_table returns this code whenever newTable gives null. That includes a wrong
// persistency level, not only a failed insert.
constexpr T_DMresult DM_ERR_MAX_TABLES = 0x3500C;

// Levels that must have a nonzero record maximum. createTableChecks refuses maxNbrRecords 0 at
// E_DM_MEM_DISK, while E_DM_DISK with 0 passes that check.
bool needsMaximum(T_DMpersistencyLevel level) {
  return level == E_DM_RESET_SAFE || level == E_DM_MEM_DISK || level == E_DM_MEM_DISK_PROT ||
         level == E_DM_MEM_DISK_RDONLY;
}

// Levels created as file tables. newTable handles E_DM_RESET_SAFE before asking here, and any
// other level, such as E_DM_VOLATILE, reaches the wrong-level report.
bool fileTableLevel(T_DMpersistencyLevel level) {
  return level == E_DM_DISK || level == E_DM_DISK_PROT || level == E_DM_DISK_RDONLY || level == E_DM_MEM_DISK ||
         level == E_DM_MEM_DISK_PROT || level == E_DM_MEM_DISK_RDONLY || level == E_DM_RAM_DISK;
}

// Only the three pure disk levels may be renamed; any other level makes dmi_rename_table return
// DM_ERR_PERSISTENCY_LEVEL.
bool renamable(T_DMpersistencyLevel level) {
  return level == E_DM_DISK || level == E_DM_DISK_RDONLY || level == E_DM_DISK_PROT;
}

// An engine assertion; false when it failed.
bool holds(bool condition, const char* text, int line) {
  if (!condition) CError::Assert(text, tableOpsSource, line);
  return condition;
}

bool nameHolds(const char* tableName, int line) {
  // The && short-circuit means strlen only runs once the null check has held.
  return holds(tableName != nullptr, "tableName!=0", line) &&
         holds(std::strlen(tableName) <= DM_MAX_TABLE_NAME_SIZE, "strlen(tableName)<= DM_MAX_TABLE_NAME_SIZE", line);
}

}  // namespace

T_DMresult CController::dm_create_table(const char* tableName, std::uint32_t maxNbrRecords,
                                        const T_FieldDescriptItf* fieldDescriptItf,
                                        T_DMpersistencyLevel persistencyLevel, T_TableId* tableId) {
  // This entry always passes internal as false, so dm_tableNameReserved is asked as for an outside
  // caller.
  return asWriter(
      [&] { return dmi_create_table(tableName, maxNbrRecords, fieldDescriptItf, persistencyLevel, tableId, false); });
}

T_DMresult CController::dm_table_ident(const char* tableName, T_TableId* tableId) {
  return asReader([&] { return dmi_table_ident(tableName, tableId); });
}

T_DMresult CController::dm_field_ident(T_TableId tableId, const char* fieldName, T_FieldId* fieldId) {
  return asReader([&] { return dmi_field_ident(tableId, fieldName, fieldId); });
}

T_DMresult CController::dm_delete_table(T_TableId tableId, bool clearData, bool localOnly) {
  return asWriter([&] { return dmi_delete_table(tableId, clearData, localOnly); });
}

T_DMresult CController::dm_rename_table(const char* oldTableName, const char* newTableName) {
  return asWriter([&] { return dmi_rename_table(oldTableName, newTableName); });
}

T_DMresult CController::dm_attach_to_table_change(T_TableId tableId, T_DMnotifyCallback callBackFunction,
                                                  std::uint32_t userParm) {
  return asReader([&] { return dmi_attach_to_table_change(tableId, callBackFunction, userParm); });
}

// Refusals that end the run; write access refused is only reported.
bool CController::createTableChecks(const char* tableName, std::uint32_t maxNbrRecords, T_DMpersistencyLevel level,
                                    bool internal) {
  // The write-access check only reports; creation goes on past it.
  if (!disk_m.isWriteAccessAllowed(level)) {
    const std::string text = std::string("Create table ") + tableName + ": writing while access is disabled!";
    CError::RecError(DM_ERR_RESOURCE, text.c_str(), tableOpsSource, __LINE__);
  }
  // The limit text shows both numbers: 5000 records against a configured 4096 gives "(5000>4096)".
  const std::string limit = "(" + std::to_string(maxNbrRecords) + ">" +
                            std::to_string(CTable::getMaxNbrRecordsConfig()) + ")";
  // Every refusal's condition and text are evaluated up front, even those that will not fire.
  const struct {
    bool refused;
    std::string text;
  } refusals[] = {
      {!std::isalpha(static_cast<unsigned char>(tableName[0])),
       std::string("Create table:tableName starts with number:") + tableName},
      {dm_tableNameReserved(tableName, internal), std::string("Create table:tableName not allowed") + tableName},
      {needsMaximum(level) && maxNbrRecords == 0, std::string("Create table:maxnbrRecords=0 not allowed:") + tableName},
      {onlyResetSafeSupport_m && level != E_DM_RESET_SAFE && level != E_DM_VOLATILE && level != E_DM_RAM_DISK,
       std::string("Create table: only rs support :") + tableName},
      {maxNbrRecords > CTable::getMaxNbrRecordsConfig(),
       std::string("Create table: Max. nbr of records exeeded for table ") + tableName + limit},
  };
  // Only the first refusal in array order is reported. A name "1abc" with 0 records at
  // E_DM_MEM_DISK reports only the starts-with-number text.
  for (const auto& r : refusals) {
    if (!r.refused) continue;
    CError::NRecError(DM_ERR_RESOURCE, r.text.c_str(), tableOpsSource, __LINE__);
    return false;
  }
  return true;
}

// The new table at its level's place (a reset-safe table in its pool
// buffer); null after a report that ends the run.
CTable* CController::newTable(const char* tableName, std::uint32_t maxNbrRecords, const T_FieldDescriptItf* fields,
                              T_DMpersistencyLevel level, T_TableId& id) {
  // Each branch builds the CAttributeList from the field descriptions and lets the insert function
  // assign id.
  if (level == E_DM_RESET_SAFE)
    return insertNewRsTable(tableName, maxNbrRecords, CAttributeList(fields, tableName), id);
  if (fileTableLevel(level))
    return insertNewFileTable(tableName, maxNbrRecords, level, CAttributeList(fields, tableName), id);
  CError::NRecError(
      DM_ERR_RESOURCE,
      ("Create table:Wrong persistency level:" + std::to_string(level) + " for table :" + tableName).c_str(),
      tableOpsSource, __LINE__);
  return nullptr;
}

T_DMresult CController::dmi_create_table(const char* tableName, std::uint32_t maxNbrRecords,
                                         const T_FieldDescriptItf* fieldDescriptItf,
                                         T_DMpersistencyLevel persistencyLevel, T_TableId* tableId, bool internal) {
  // Null is rejected before dm_tableNameUnsafe sees the name. Every name failure here yields
  // DM_ERR_INVALID_TABLE_NAME, whereas ident and rename return DM_ERR_TABLE_NOT_EXIST.
  if (!holds(tableName != nullptr, "tableName!=0", __LINE__)) return DM_ERR_INVALID_TABLE_NAME;
  if (dm_tableNameUnsafe(tableName)) return DM_ERR_INVALID_TABLE_NAME;
  // Two limits apply at once: at most DM_MAX_TABLE_NAME_SIZE characters, and strictly fewer than
  // FILENAME_SIZE.
  if (!nameHolds(tableName, __LINE__) ||
      !holds(std::strlen(tableName) < FILENAME_SIZE, "strlen(tableName)< FILENAME_SIZE", __LINE__))
    return DM_ERR_INVALID_TABLE_NAME;
  // A refusal for the record count or the level is also returned as DM_ERR_INVALID_TABLE_NAME.
  if (!createTableChecks(tableName, maxNbrRecords, persistencyLevel, internal)) return DM_ERR_INVALID_TABLE_NAME;
  T_TableId existing = C_FREE_TABLE;
  T_DMresult result = DM_OK;
  // An existing name gives DM_ERR_TABLE_EXISTS without touching *tableId, and the trace below
  // still runs.
  if (tableContainer_m.tableIdent(tableName, existing)) {
    result = DM_ERR_TABLE_EXISTS;
  } else {
    T_TableId id = C_FREE_TABLE;
    CTable* table = newTable(tableName, maxNbrRecords, fieldDescriptItf, persistencyLevel, id);
    // This early return skips the trace.
    if (table == nullptr) return DM_ERR_MAX_TABLES;
    // *tableId is written before the header attempt, so on DM_ERR_FILE_SYSTEM the caller still
    // receives the new id.
    table->setTableId(id);
    *tableId = id;
    // A table whose file could not take its header is no table made: the fault is the table file's, reported.
    if (!table->updateHeader()) {
      result = DM_ERR_FILE_SYSTEM;
    } else {
      // The table-add notification is sent only after the header was written.
      notify_m.check(E_DM_TABLE_ADD, id, C_FREE_RECORD);
    }
  }
  traceName(tableName, CTraceLog::writeinfo,
            [&] { return std::string("create table ,table name ") + tableName + " ,result=" + dm_error(result); });
  return result;
}

T_DMresult CController::dmi_table_ident(const char* tableName, T_TableId* tableId) {
  if (!nameHolds(tableName, __LINE__)) return DM_ERR_TABLE_NOT_EXIST;
  T_TableId id = C_FREE_TABLE;
  const T_DMresult result = tableContainer_m.tableIdent(tableName, id) ? DM_OK : DM_ERR_TABLE_NOT_EXIST;
  // *tableId is written only on success. The trace shows whatever value tableIdent left in id.
  if (result == DM_OK) *tableId = id;
  traceName(tableName, CTraceLog::readinfo, [&] {
    return std::string("get table identity ,table name=") + tableName + " ,table identity=" + std::to_string(id) +
           " ,result=" + dm_error(result); });
  return result;
}

T_DMresult CController::dmi_field_ident(T_TableId tableId, const char* fieldName, T_FieldId* fieldId) {
  // The limit here is one character above DM_MAX_FIELD_NAME_SIZE, while the migrate operations
  // allow at most DM_MAX_FIELD_NAME_SIZE.
  if (!holds(fieldName != nullptr, "fieldName!=0", __LINE__) ||
      !holds(std::strlen(fieldName) <= DM_MAX_FIELD_NAME_SIZE + 1, "strlen(fieldName)<= (DM_MAX_FIELD_NAME_SIZE+1)",
             __LINE__))
    return DM_ERR_FIELD_NOT_EXIST;
  CTable* table = tableOrLoss(tableId, "Field ident:tableId does not exist:0x", __LINE__);
  if (table == nullptr) return DM_ERR_TABLE_NOT_EXIST;
  // An empty name is never looked up and counts as invalid.
  CAttribute* attribute = fieldName[0] != '\0' ? table->getAttribute(fieldName) : nullptr;
  if (attribute == nullptr) {
    // An invalid field is both notified and reported through dmPelo before DM_ERR_FIELD_NOT_EXIST
    // is returned.
    CError::notifyError(DM_ERR_NOTIFY, (std::string(table->getTableName()) + ":Invalid field name :" + fieldName).c_str(),
                        tableOpsSource, __LINE__);
    CPersloss::dmPelo("dm_field_ident: Invalid field name", tableOpsSource, __LINE__, C_FREE_TABLE, 0xFFFF);
    return DM_ERR_FIELD_NOT_EXIST;
  }
  *fieldId = reinterpret_cast<T_FieldId>(attribute);
  // The id written just above is the CAttribute's address reinterpreted, so it designates the
  // field only while that attribute exists.
  trace(tableId, CTraceLog::readinfo, [&] {
    return std::string("get field identity for ") + table->getTableName() + " ,field name=" + fieldName +
           " ,result=" + dm_error(DM_OK); });
  return DM_OK;
}

T_DMresult CController::dmi_delete_table(T_TableId tableId, bool clearData, bool localOnly) {
  CTable* table = tableOrLoss(tableId, "Delete table:tableId does not exist:0x", __LINE__);
  if (table == nullptr) return DM_ERR_TABLE_NOT_EXIST;
  // A locked table is unlocked first. nbrTableLocks_m is decremented only when the unlock result
  // converts to true.
  if (table->isLocked() && dmi_table_unlock(tableId)) --nbrTableLocks_m;
  // The name is copied now because deleteTable may remove the table before the closing trace needs
  // it.
  const std::string name = table->getTableName();
  // With writing disabled, the delete notification is still sent and DM_OK returned, but the table
  // stays.
  if (!writeAllowed(*table, "Delete table:writing access disabled:", __LINE__)) {
    notify_m.check(E_DM_TABLE_DELETE, tableId, C_FREE_RECORD);
    return DM_OK;
  }
  // clearData empties the records and moves the cache to disk but keeps the table. Only the else
  // branch deletes the table and notifies.
  if (clearData) {
    T_RecordId record = C_FREE_RECORD;
    // Any failure to read a record ends the walk. The next record is asked for from the id just
    // removed.
    if (dmi_get_first_record(tableId, &record) != DM_OK) record = C_FREE_RECORD;
    while (record != C_FREE_RECORD) {
      const T_RecordId current = record;
      // A record that cannot be removed fails the deletion: the table is not gone.
      if (const T_DMresult removed = dmi_remove_record(current); removed != DM_OK) return removed;
      if (dmi_get_next_record(current, &record) != DM_OK) record = C_FREE_RECORD;
    }
    if (dmCacheP_m != nullptr) dmCacheP_m->moveToDisk(tableId);
  } else {
    notify_m.check(E_DM_TABLE_DELETE, tableId, C_FREE_RECORD);
    tableContainer_m.deleteTable(tableId, localOnly);
  }
  // The trace matches on either the id or the name saved before deletion.
  if (CTraceLog::match(tableId) || CTraceLog::matchTableName(name.c_str())) {
    CTraceLog::log(("delete table ,table name= " + name + " ,result=" + dm_error(DM_OK)).c_str(),
                   CTraceLog::readinfo);
    printCallStack();
  }
  return DM_OK;
}

T_DMresult CController::dmi_rename_table(const char* oldTableName, const char* newTableName) {
  // Both names are checked for null first, because the trace below concatenates them.
  if (!holds(newTableName != nullptr, "newTableName", __LINE__) ||
      !holds(oldTableName != nullptr, "oldTableName", __LINE__))
    return DM_ERR_TABLE_NOT_EXIST;
  // The trace filter is asked with id 0, since no table id is known at this point.
  if (CTraceLog::match(0)) {
    CTraceLog::log((std::string("rename_table - old table ") + oldTableName + "- new table " + newTableName).c_str(),
                   CTraceLog::writeinfo);
  }
  // Only the new name is checked here. The old name is only resolved by tableByName.
  if (dm_tableNameUnsafe(newTableName)) return DM_ERR_INVALID_TABLE_NAME;
  if (!holds(std::strlen(newTableName) <= DM_MAX_TABLE_NAME_SIZE, "strlen(newTableName)<= DM_MAX_TABLE_NAME_SIZE",
             __LINE__))
    return DM_ERR_INVALID_TABLE_NAME;
  CTable* table = nullptr;
  T_TableId id = C_FREE_TABLE;
  const T_DMresult found = tableByName(oldTableName, "Rename table:tableId does not exist:0x", table, id, __LINE__);
  if (found != DM_OK) return found;
  T_TableId other = C_FREE_TABLE;
  // A name held by any table is refused, so renaming a table to its own name also returns
  // DM_ERR_TABLE_EXISTS.
  if (tableContainer_m.tableIdent(newTableName, other)) return DM_ERR_TABLE_EXISTS;
  if (!renamable(table->getPersistencyLevel())) return DM_ERR_PERSISTENCY_LEVEL;
  // A failed file rename is reported through dmPelo, yet DM_OK is still returned.
  if (!table->rename(newTableName)) {
    CPersloss::dmPelo((std::string("Rename table(") + newTableName + ") file system error.").c_str(), tableOpsSource,
                      __LINE__, C_FREE_TABLE, 0xFFFF);
  }
  return DM_OK;
}

T_DMresult CController::dmi_attach_to_table_change(T_TableId tableId, T_DMnotifyCallback callBackFunction,
                                                   std::uint32_t userParm) {
  trace(tableId, CTraceLog::writeinfo, [&] { return "Function attach called for table id = 0x" + dm_hex(tableId); });
  // A failed attach is reported as a resource error, but the caller still receives DM_OK.
  if (!notify_m.attach(tableId, callBackFunction, userParm)) {
    CError::NRecError(DM_ERR_RESOURCE, "Attach to table change:wrong dimension of notify array.", tableOpsSource,
                      __LINE__);
  }
  return DM_OK;
}

T_DMresult CController::dm_getTableByName(char* tableName, T_TableId* tableId, T_DMpersistencyLevel* plevel,
                                          std::uint32_t* pNbrRecords, std::uint32_t* pMaxNbrRecords,
                                          std::uint32_t* recordLen, T_TableId* tableLimit) {
  // No lock is taken, only requireInit. The caller's *tableId and *tableLimit go to getValidEntry,
  // and a false result ends the walk with DM_ERR_TABLE_NOT_EXIST.
  requireInit();
  if (!tableContainer_m.getValidEntry(*tableId, *tableLimit)) return DM_ERR_TABLE_NOT_EXIST;
  const CTable* table = tableContainer_m.getPtrToTable(*tableId);
  if (table == nullptr) return DM_ERR_TABLE_NOT_EXIST;
  // The caller's buffer must take up to DM_MAX_TABLE_NAME_SIZE characters.
  dm_copyText(tableName, table->getTableName(), DM_MAX_TABLE_NAME_SIZE);
  *plevel = table->getPersistencyLevel();
  *pNbrRecords = table->getNbrRecords();
  *pMaxNbrRecords = table->getMaxNbrRecords();
  *recordLen = table->getRecordLen();
  return DM_OK;
}

bool CController::dm_getRedundancyPaths(char* buffer, std::size_t* bufferSize) {
  requireInit();
  const std::string container = currentDbContainer_m;
  // For container "/db" this gives "/db/dm,/db/dmprot": 17 characters, so 18 bytes with the
  // terminator.
  const std::string paths = container + "/dm," + container + "/dmprot";
  if (*bufferSize < paths.size() + 1) {
    *bufferSize = 2 * container.size() + 12;
    return false;
  }
  // A container ending in '/' fails after the size check and returns false with nothing copied.
  if (!holds(container.empty() || container.back() != '/',
             "currentDbContainer_m[strlen(currentDbContainer_m)-1]!='/'", __LINE__))
    return false;
  std::memcpy(buffer, paths.c_str(), paths.size() + 1);
  // After a successful copy, the result is still initResult_m, so true also needs a successful
  // initialisation.
  return initResult_m;
}

void CController::printMemUSage(Ostream& os) const {
  // Only sizeof(CController) is printed; memory the controller reaches through pointers is not
  // counted.
  os << "DataMgntCtrl memory(application memory) usage : " << static_cast<unsigned long>(sizeof(CController)) << endl;
}
