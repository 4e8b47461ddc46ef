// The engine's table and schema operations that the object interface uses:
// comparing a record class with its table, creating and deleting a class's
// table, describing a stored table, and the record counts.
#include <cctype>
#include <cstring>
#include <string>

#include "datamngt/core/Attribute.h"
#include "datamngt/core/Controller.h"
#include "datamngt/core/FileTable.h"
#include "datamngt/core/ResultText.h"
#include "datamngt/core/RsTable.h"
#include "datamngt/core/Table.h"
#include "datamngt/core/TableName.h"
#include "datamngt/error/Error.h"
#include "datamngt/persloss/DmPersloss.h"

namespace {

// The source name that every error report in this file passes, together with __LINE__.
const char tablesSource[] = "src/DATAMNGT/sources/core/Controller";

// The name is also the table file's name: it must stay inside its directory.
bool nameNotAllowed(const char* name) { return dm_tableNameReserved(name, false) || dm_tableNameUnsafe(name); }

// Only the three disk levels count. E_DM_RESET_SAFE and any other value give false, which lets
// dmi_create_class accept exactly reset-safe or these levels.
bool fileLevel(T_DMpersistencyLevel level) {
  return level == E_DM_DISK || level == E_DM_DISK_PROT || level == E_DM_DISK_RDONLY;
}

// Renders a boolean as "1" or "0" for trace texts.
std::string flag(bool value) { return value ? "1" : "0"; }

}  // namespace

// Reserved names and names that would leave the container's directories.
bool CController::reservedTableName(const char* name) { return nameNotAllowed(name); }

// Each public dm_ method runs its dmi_ counterpart in a lambda that captures by reference and
// returns its result. The schema, description and counts go through asReader; creating and
// deleting a class go through asWriter.
T_DMresult CController::dm_class_schema(d_ClassDescription& cd, bool& diff, bool& sumcheckErrDetected,
                                        T_TableId& tableId) {
  return asReader([&] { return dmi_class_schema(cd, diff, sumcheckErrDetected, tableId); });
}

T_DMresult CController::dm_create_class(d_ClassDescription& cd, T_TableId* tableId) {
  return asWriter([&] { return dmi_create_class(cd, tableId); });
}

T_DMresult CController::dm_delete_class(const char* name) {
  return asWriter([&] { return dmi_delete_class(name); });
}

T_DMresult CController::dm_create_description(const char* tableName, d_ClassDescription& cd) {
  return asReader([&] { return dmi_create_description(tableName, cd); });
}

T_DMresult CController::dm_nbr_records(T_TableId tableId, std::uint32_t* nbrRecords) {
  return asReader([&] { return dmi_nbr_records(tableId, nbrRecords); });
}

T_DMresult CController::dm_max_nbr_records(T_TableId tableId, std::uint32_t* maxNbrRecords) {
  return asReader([&] { return dmi_max_nbr_records(tableId, maxNbrRecords); });
}

// A class whose maximum alone differs from its table's: whether the
// difference is settled. Read-only, a class without maximum or with a larger
// one takes the table as it is; read-write, a disk table takes the class's
// maximum when its records fit.
bool CController::maximumSettled(CTable& table, const d_ClassDescription& cd) {
  const std::uint32_t old = table.getMaxNbrRecords_0();
  const std::uint32_t wanted = cd.maxNbrObjects_m;
  const std::string name = table.getTableName();
  if (!readWrite_m) {
    if (wanted == 0) return true;
    // Example, read-only: old 100 and wanted 50 is not settled, so dmi_class_schema reports diff.
    // Old 50 and wanted 100 is recorded as a notification and counts as settled.
    if (old >= wanted) return false;
    CError::RecError(DM_ERR_NOTIFY,
                     (name + ":new max(" + std::to_string(wanted) + ")> old max(" + std::to_string(old) + ")").c_str(),
                     tablesSource, __LINE__);
    return true;
  }
  // A reset-safe table's maximum is never adjusted here. A refusal by setMaxNbrRec also leaves the
  // difference unsettled.
  if (table.getPersistencyLevel() == E_DM_RESET_SAFE || !table.setMaxNbrRec(wanted)) return false;
  CError::fileLog(("Auto adjust Extent(" + name + ")max. nbr of objects(" + std::to_string(old) + "," +
                   std::to_string(wanted) + ")")
                      .c_str(),
                  tablesSource, __LINE__);
  return true;
}

T_DMresult CController::dmi_class_schema(d_ClassDescription& cd, bool& diff, bool& sumcheckErrDetected,
                                         T_TableId& tableId) {
  diff = false;
  CTable* table = nullptr;
  // If the lookup fails, its result is returned with diff false and the other outputs untouched.
  const T_DMresult found = tableByName(cd.name_m, "Class schema does not exist :0x", table, tableId, __LINE__);
  if (found != DM_OK) return found;
  diff = CAttributeList(cd) != table->getAttrList();
  if (!diff && table->getPersistencyLevel() != cd.persistencyLevel_m) diff = true;
  // The maximum is weighed only when attributes and level already match, so maximumSettled, which
  // may change a disk table's maximum, runs only for a class that differs in its maximum alone.
  if (!diff && table->getMaxNbrRecords_0() != cd.maxNbrObjects_m) diff = !maximumSettled(*table, cd);
  sumcheckErrDetected = table->isSumcheckErr();
  // Offsets and record size are written into cd whether or not diff is set, taken from the stored
  // table rather than from the class.
  table->getAttrList().setDbOffset(cd);
  cd.recordSize_m = table->getRecordLen();
  trace(tableId, CTraceLog::readinfo, [&] {
    return std::string("class shema for ") + cd.name_m + " ,diff=" + flag(diff) +
           ",sumcheckerr=" + flag(sumcheckErrDetected) + ",result=" + dm_error(DM_OK); });
  return DM_OK;
}

// The name's limits are assertions; write access is only reported; every
// other refusal ends the run.
bool CController::createClassChecks(const d_ClassDescription& cd) {
  const char* name = cd.name_m;
  // strnlen is bounded by the array's size, so a name that fills the array without a terminator is
  // not read past.
  const std::size_t len = strnlen(name, sizeof cd.name_m);
  // The assertion text names the limit that was exceeded: DM_MAX_TABLE_NAME_SIZE is tested first.
  if (len > DM_MAX_TABLE_NAME_SIZE || len >= FILENAME_SIZE) {
    CError::Assert(len > DM_MAX_TABLE_NAME_SIZE ? "strlen(tableName)<= DM_MAX_TABLE_NAME_SIZE"
                                                : "strlen(tableName)< FILENAME_SIZE",
                   tablesSource, __LINE__);
    return false;
  }
  const T_DMpersistencyLevel level = cd.persistencyLevel_m;
  // Refused write access is only recorded; the checks below still run and may let the class be
  // created.
  if (!disk_m.isWriteAccessAllowed(level)) {
    const std::string text = std::string("Create class ") + name + ": writing while access is disabled!";
    CError::RecError(DM_ERR_RESOURCE, text.c_str(), tablesSource, __LINE__);
  }
  // Every condition is evaluated when the array is built. Only the first refused one, in this
  // order, is reported. An empty name has '\0' first, which is not alphabetic, so it is refused as
  // starting with a number.
  const struct {
    bool refused;
    const char* text;
  } refusals[] = {
      {!std::isalpha(static_cast<unsigned char>(name[0])), "Create class: ClassName starts with number:"},
      {reservedTableName(name), "Create class:tableName not allowed"},
      {level == E_DM_RESET_SAFE && cd.maxNbrObjects_m == 0, "Create class: maxnbrRecords=0 not allowed:"},
      {fileLevel(level) && onlyResetSafeSupport_m, "Create class:Only rs support:"},
      {cd.maxNbrObjects_m > CTable::getMaxNbrRecordsConfig(), "Create class:Max. nbr of objects exeeded:"},
  };
  for (const auto& r : refusals) {
    if (!r.refused) continue;
    CError::NRecError(DM_ERR_RESOURCE, (std::string(r.text) + name).c_str(), tablesSource, __LINE__);
    return false;
  }
  return true;
}

T_DMresult CController::dmi_create_class(d_ClassDescription& cd, T_TableId* tableId) {
  const std::string name = cd.name_m;
  // A refused check, an existing name, an unknown level and a table that could not be inserted all
  // return DM_OK with *tableId unwritten. Each of these is reported, or traced, before returning.
  if (!createClassChecks(cd)) return DM_OK;
  T_TableId existing = C_FREE_TABLE;
  // An existing name is only traced with the DM_ERR_TABLE_EXISTS text; the call itself still
  // answers DM_OK.
  if (tableContainer_m.tableIdent(name.c_str(), existing)) {
    traceName(name.c_str(), CTraceLog::writeinfo,
              [&] { return "create class ,class name " + name + " ,result=" + dm_error(DM_ERR_TABLE_EXISTS); });
    return DM_OK;
  }
  const T_DMpersistencyLevel level = cd.persistencyLevel_m;
  if (level != E_DM_RESET_SAFE && !fileLevel(level)) {
    CError::NRecError(DM_ERR_RESOURCE,
                      ("Create class:Wrong persistency level:" + std::to_string(level) + " for class :" + name).c_str(),
                      tablesSource, __LINE__);
    return DM_OK;
  }
  T_TableId id = C_FREE_TABLE;
  // Reset-safe classes become CRsTable, and the three disk levels become CFileTable. Both are
  // given an attribute list built from cd.
  CTable* table = level == E_DM_RESET_SAFE ? insertNewRsTable(name.c_str(), cd.maxNbrObjects_m, CAttributeList(cd), id)
                                           : insertNewFileTable(name.c_str(), cd.maxNbrObjects_m, level,
                                                                CAttributeList(cd), id);
  if (table == nullptr) return DM_OK;
  // The id comes from the container insertion, so it can be set on the table only now.
  table->setTableId(id);
  *tableId = id;
  // A table whose file could not take its header is no table made: the fault is the table file's, reported.
  if (!table->updateHeader()) return DM_ERR_FILE_SYSTEM;
  // The addition is announced after the header is written. Offsets and record size then go into cd
  // as in dmi_class_schema.
  notify_m.check(E_DM_TABLE_ADD, id, C_FREE_RECORD);
  table->getAttrList().setDbOffset(cd);
  cd.recordSize_m = table->getRecordLen();
  traceName(name.c_str(), CTraceLog::writeinfo, [&] { return "create class ,class name " + name + " ,result=" + dm_error(DM_OK); });
  return DM_OK;
}

CTable* CController::insertNewFileTable(const char* name, std::uint32_t maxNbrRecords, T_DMpersistencyLevel level,
                                        const CAttributeList& attrList, T_TableId& id) {
  CFileTable* table = new CFileTable(this, name, maxNbrRecords, level, attrList);
  if (table == nullptr) return nullptr;
  // The container answers C_FREE_TABLE when it takes no table. The table is then deleted here, and
  // id keeps C_FREE_TABLE.
  id = tableContainer_m.insertElement(table);
  if (id != C_FREE_TABLE) return table;
  delete table;
  return nullptr;
}

// A table whose image could not be made (a buffer missing, which the pool has
// reported, or a layout refused) is dropped.
CTable* CController::insertNewRsTable(const char* name, std::uint32_t maxNbrRecords, const CAttributeList& attrList,
                                      T_TableId& id) {
  CRsTable* table = new CRsTable(this, name, maxNbrRecords, attrList);
  if (table == nullptr) return nullptr;
  // The image is made before insertion, so a table whose create fails never enters the container.
  id = table->create(true) ? tableContainer_m.insertElement(table) : C_FREE_TABLE;
  if (id != C_FREE_TABLE) return table;
  delete table;
  return nullptr;
}

T_DMresult CController::dmi_delete_class(const char* name) {
  T_TableId id = C_FREE_TABLE;
  // An unknown name is answered without a report.
  if (!tableContainer_m.tableIdent(name, id)) return DM_ERR_TABLE_NOT_EXIST;
  CTable* table = tableContainer_m[id];
  // A name that resolves to an empty slot is a persistency loss.
  if (table == nullptr) {
    CPersloss::dmPelo((std::string("Class schema does not exist:") + name).c_str(), tablesSource, __LINE__,
                      C_FREE_TABLE, 0xFFFF);
    return DM_ERR_TABLE_NOT_EXIST;
  }
  // The lock count drops only when dmi_table_unlock reports the unlock as done.
  if (table->isLocked() && dmi_table_unlock(id)) --nbrTableLocks_m;
  // The deletion is announced, and any lock released, before writeAllowed is asked.
  notify_m.check(E_DM_TABLE_DELETE, id, C_FREE_RECORD);
  if (!writeAllowed(*table, "Delete class:writing access disabled:", __LINE__)) return DM_OK;
  // The trace after deleteTable uses this copy of the name.
  const std::string kept = name;
  tableContainer_m.deleteTable(id, false);
  // The trace and the call stack are printed only for names that CTraceLog matches.
  if (CTraceLog::matchTableName(kept.c_str())) {
    CTraceLog::log(("delete class ,class name " + kept + " ,result=" + dm_error(DM_OK)).c_str(), CTraceLog::writeinfo);
    printCallStack();
  }
  return DM_OK;
}

T_DMresult CController::dmi_create_description(const char* tableName, d_ClassDescription& cd) {
  CTable* table = nullptr;
  T_TableId id = C_FREE_TABLE;
  const T_DMresult found = tableByName(tableName, "Class schema does not exist :0x", table, id, __LINE__);
  if (found != DM_OK) return found;
  // The description mirrors the stored table. The maximum comes from getMaxNbrRecords_0, the same
  // accessor dmi_class_schema compares against.
  cd.copy(tableName, table->getAttrList());
  cd.persistencyLevel_m = table->getPersistencyLevel();
  cd.maxNbrObjects_m = table->getMaxNbrRecords_0();
  return DM_OK;
}

T_DMresult CController::dmi_nbr_records(T_TableId tableId, std::uint32_t* nbrRecords) {
  // An unknown id returns DM_ERR_TABLE_NOT_EXIST with *nbrRecords unwritten.
  CTable* table = tableOrLoss(tableId, "Nbr records:tableId does not exist:0x", __LINE__);
  if (table == nullptr) return DM_ERR_TABLE_NOT_EXIST;
  *nbrRecords = table->getNbrRecords();
  trace(tableId, CTraceLog::readinfo, [&] {
    return std::string("get number of records for ") + table->getTableName() +
           " number=" + std::to_string(*nbrRecords) + " ,result=" + dm_error(DM_OK); });
  return DM_OK;
}

T_DMresult CController::dmi_max_nbr_records(T_TableId tableId, std::uint32_t* maxNbrRecords) {
  // As for the record count, *maxNbrRecords stays unwritten for an unknown id. This value comes
  // from getMaxNbrRecords, not getMaxNbrRecords_0.
  CTable* table = tableOrLoss(tableId, "Max nbr records:tableId does not exist:0x", __LINE__);
  if (table == nullptr) return DM_ERR_TABLE_NOT_EXIST;
  *maxNbrRecords = table->getMaxNbrRecords();
  trace(tableId, CTraceLog::readinfo, [&] {
    return std::string("get max number of records for ") + table->getTableName() +
           " number=" + std::to_string(*maxNbrRecords) + " ,result=" + dm_error(DM_OK); });
  return DM_OK;
}
