// The engine's table operations that only the flat interface reaches:
// layout comparison, resizing, record size, field migration, the change
// registrations' removal, the table list, and the conversions that are not
// available.
#include <cstring>
#include <string>

#include "datamngt/core/Attribute.h"
#include "datamngt/core/Controller.h"
#include "datamngt/core/ResultText.h"
#include "datamngt/core/Table.h"
#include "datamngt/error/Error.h"
#include "datamngt/persloss/DmPersloss.h"

namespace {

// The source name given to every assertion and error report in this file, so each report names the
// same controller source whatever line raised it.
const char schemaSource[] = "src/DATAMNGT/sources/core/Controller";

// Renders a flag for the trace texts: a true diff shows as ",diff=1", a false one as ",diff=0".
std::string flag(bool value) { return value ? "1" : "0"; }

// The engine assertions on a table name and, when given, a field name of at
// most fieldMax characters; false when one failed.
bool namesGiven(const char* tableName, const char* fieldName, std::size_t fieldMax, int line) {
  // The table name is checked before the field name, and null is tested before any strlen, so
  // strlen never receives a null pointer.
  if (tableName == nullptr) {
    CError::Assert("tableName!=0", schemaSource, line);
    return false;
  }
  if (std::strlen(tableName) > DM_MAX_TABLE_NAME_SIZE) {
    CError::Assert("strlen(tableName)<= DM_MAX_TABLE_NAME_SIZE", schemaSource, line);
    return false;
  }
  // A fieldMax of 0 skips the field name entirely; dmi_table_layout and dmi_copy_table use this to
  // pass nullptr as the field name.
  if (fieldMax == 0) return true;
  if (fieldName == nullptr) {
    CError::Assert("fieldName!=0", schemaSource, line);
    return false;
  }
  // Both callers that check a field pass DM_MAX_FIELD_NAME_SIZE as fieldMax, so the limit applied
  // matches the assertion text.
  if (std::strlen(fieldName) > fieldMax) {
    CError::Assert("strlen(fieldName)<= DM_MAX_FIELD_NAME_SIZE", schemaSource, line);
    return false;
  }
  return true;
}

// Reports the operation as not implemented with the given text and returns that same code, so each
// stub below is a single return.
T_DMresult notImplemented(const std::string& text, int line) {
  CError::NRecError(DM_ERR_FUNCTION_NOT_IMPLEMENTED, text.c_str(), schemaSource, line);
  return DM_ERR_FUNCTION_NOT_IMPLEMENTED;
}

}  // namespace

// The layout comparison runs under asReader. The record count mNbrRec is passed through, but
// dmi_table_layout takes it unnamed and never uses it.
T_DMresult CController::dm_table_layout(const char* tableName, const T_FieldDescriptItf* fieldDescriptItf, bool* diff,
                                        bool* convPossible, bool* sumcheckErrDetected, std::uint32_t mNbrRec) {
  return asReader([&] {
    return dmi_table_layout(tableName, fieldDescriptItf, diff, convPossible, sumcheckErrDetected, mNbrRec);
  });
}

T_DMresult CController::dmi_table_layout(const char* tableName, const T_FieldDescriptItf* fieldDescriptItf,
                                         bool* diff, bool* convPossible, bool* sumcheckErrDetected, std::uint32_t) {
  // A bad name returns before any out flag is written, so on that path diff, convPossible and
  // sumcheckErrDetected keep the caller's values.
  if (!namesGiven(tableName, nullptr, 0, __LINE__)) return DM_ERR_TABLE_NOT_EXIST;
  *diff = false;
  *convPossible = false;
  *sumcheckErrDetected = false;
  CTable* table = nullptr;
  T_TableId id = C_FREE_TABLE;
  // tableByName fills table and id. Any non-OK result is returned unchanged, with the three flags
  // already reset to false.
  const T_DMresult found = tableByName(tableName, "Table layout :tableId does not exist :0x", table, id, __LINE__);
  if (found != DM_OK) return found;
  *diff = CAttributeList(fieldDescriptItf, tableName) != table->getAttrList();
  *sumcheckErrDetected = table->isSumcheckErr();
  trace(id, CTraceLog::readinfo, [&] {
    return std::string("tale layout for ") + tableName + " ,diff=" + flag(*diff) +
           ",sumcheckerr=" + flag(*sumcheckErrDetected) + ",result=" + dm_error(DM_OK); });
  return DM_OK;
}

// Resizing runs under asWriter, while layout comparison and record size run under asReader.
T_DMresult CController::dm_set_max_nbr_records(T_TableId tableId, std::uint32_t maxNbrRecords) {
  return asWriter([&] { return dmi_set_max_nbr_records(tableId, maxNbrRecords); });
}

T_DMresult CController::dmi_set_max_nbr_records(T_TableId tableId, std::uint32_t maxNbrRecords) {
  // A null from tableOrLoss means the id names no table and becomes DM_ERR_TABLE_NOT_EXIST.
  CTable* table = tableOrLoss(tableId, "Set max nbr records:tableId does not exist:0x", __LINE__);
  if (table == nullptr) return DM_ERR_TABLE_NOT_EXIST;
  // A refusal from setMaxNbrRec is returned as DM_ERR_CONVERSION. The result is fixed before the
  // trace so that the trace text shows it.
  const T_DMresult result = table->setMaxNbrRec(maxNbrRecords) ? DM_OK : DM_ERR_CONVERSION;
  trace(tableId, CTraceLog::readinfo, [&] {
    return std::string("set max number of records for ") + table->getTableName() +
           " number=" + std::to_string(maxNbrRecords) + " ,result=" + dm_error(result); });
  return result;
}

T_DMresult CController::dm_get_record_size(T_TableId tableId, std::uint32_t* recordSize) {
  return asReader([&] { return dmi_get_record_size(tableId, recordSize); });
}

T_DMresult CController::dmi_get_record_size(T_TableId tableId, std::uint32_t* recordSize) {
  CTable* table = tableOrLoss(tableId, "Get record size:tableId does not exist:0x", __LINE__);
  // Lookup failure returns before *recordSize is touched; the size is only written on DM_OK.
  if (table == nullptr) return DM_ERR_TABLE_NOT_EXIST;
  *recordSize = table->getRecordLen();
  trace(tableId, CTraceLog::readinfo,
        [&] { return std::string("get record size for ") + table->getTableName() + " ,result=" + dm_error(DM_OK); });
  return DM_OK;
}

// Detaching runs under asReader, as attaching does, although it changes the registrations held in
// notify_m.
T_DMresult CController::dm_dettach_to_table_change(T_TableId tableId) {
  return asReader([&] { return dmi_dettach_to_table_change(tableId); });
}

T_DMresult CController::dmi_dettach_to_table_change(T_TableId tableId) {
  trace(tableId, CTraceLog::writeinfo, [&] { return "Function dettach called for table id = 0x" + dm_hex(tableId); });
  // A failed dettach is reported as a resource error, but the caller still receives DM_OK.
  if (!notify_m.dettach(tableId))
    CError::NRecError(DM_ERR_RESOURCE, "Dettach to table change:wrong dimension of notify array.", schemaSource,
                      __LINE__);
  return DM_OK;
}

T_DMresult CController::dm_migrate_field(const char* tableName, const char* fieldName,
                                         T_DMmigrateCallback callBackFunction) {
  return asWriter([&] { return dmi_migrate_field(tableName, fieldName, callBackFunction); });
}

T_DMresult CController::dmi_migrate_field(const char* tableName, const char* fieldName,
                                          T_DMmigrateCallback callBackFunction) {
  // Every name failure here returns DM_ERR_TABLE_NOT_EXIST, including a null or overlong field
  // name.
  if (!namesGiven(tableName, fieldName, DM_MAX_FIELD_NAME_SIZE, __LINE__)) return DM_ERR_TABLE_NOT_EXIST;
  CTable* table = nullptr;
  T_TableId id = C_FREE_TABLE;
  const T_DMresult found = tableByName(tableName, "Migrate field:tableId does not exist:0x", table, id, __LINE__);
  if (found != DM_OK) return found;
  // Its outcome is not checked: the migration goes on after it.
  noteWriteWhileDisabled(*table, "Migrate field:writing while access is disabled:", __LINE__);
  // Logging and the call stack print happen only when the table id matches the trace filter.
  if (CTraceLog::match(id)) {
    CTraceLog::log(("Migrate field function called for tableId = 0x" + dm_hex(id)).c_str(), CTraceLog::writeinfo);
    printCallStack();
  }
  // The field is looked up before migrating, so a missing field and a failed migrateField both
  // return DM_ERR_FIELD_NOT_EXIST.
  if (table->getAttribute(fieldName) == nullptr) return DM_ERR_FIELD_NOT_EXIST;
  return table->migrateField(fieldName, callBackFunction) ? DM_OK : DM_ERR_FIELD_NOT_EXIST;
}

T_DMresult CController::dm_migrate_field_default(const char* tableName, const char* fieldName,
                                                 std::uint32_t initValue) {
  return asWriter([&] { return dmi_migrate_field_default(tableName, fieldName, initValue); });
}

T_DMresult CController::dmi_migrate_field_default(const char* tableName, const char* fieldName,
                                                  std::uint32_t initValue) {
  // Unlike dmi_migrate_field, this path makes no write-disabled note and no trace. It only sets
  // the field's init value and persists it through updateHeader.
  if (!namesGiven(tableName, fieldName, DM_MAX_FIELD_NAME_SIZE, __LINE__)) return DM_ERR_TABLE_NOT_EXIST;
  CTable* table = nullptr;
  T_TableId id = C_FREE_TABLE;
  const T_DMresult found =
      tableByName(tableName, "Migrate field default:tableId does not exist:0x", table, id, __LINE__);
  if (found != DM_OK) return found;
  CAttribute* field = table->getAttribute(fieldName);
  if (field == nullptr) return DM_ERR_FIELD_NOT_EXIST;
  field->setInitValue(initValue);
  // If the header cannot be written, the result is DM_ERR_FILE_SYSTEM, while the new init value
  // already stays set on the field in memory.
  return table->updateHeader() ? DM_OK : DM_ERR_FILE_SYSTEM;
}

T_DMresult CController::dm_convert_table(T_TableId tableId, const T_FieldDescriptItf* fieldDescriptItf) {
  return asWriter([&] { return dmi_convert_table(tableId, fieldDescriptItf); });
}

T_DMresult CController::dmi_convert_table(T_TableId tableId, const T_FieldDescriptItf*) {
  return notImplemented("Convert table:Table Id ==" + dm_hex(tableId), __LINE__);
}

T_DMresult CController::dm_change_persistency_level(T_TableId tableId, T_DMpersistencyLevel persistencyLevel) {
  return asWriter([&] { return dmi_change_persistency_level(tableId, persistencyLevel); });
}

T_DMresult CController::dmi_change_persistency_level(T_TableId tableId, T_DMpersistencyLevel) {
  return notImplemented("Change persistency level;Table Id:0x" + dm_hex(tableId), __LINE__);
}

T_DMresult CController::dm_copy_table(T_TableId tableId, const char* tableName) {
  return asWriter([&] { return dmi_copy_table(tableId, tableName); });
}

T_DMresult CController::dmi_copy_table(T_TableId tableId, const char* tableName) {
  // The name is checked before the stub report, so a null or overlong name yields
  // DM_ERR_TABLE_NOT_EXIST instead of DM_ERR_FUNCTION_NOT_IMPLEMENTED.
  if (!namesGiven(tableName, nullptr, 0, __LINE__)) return DM_ERR_TABLE_NOT_EXIST;
  return notImplemented("Copy table:Table Id =" + dm_hex(tableId), __LINE__);
}

// Only the table name reaches dmi_create_index; the index parameters are dropped unnamed.
T_DMresult CController::dm_create_index(const char* tableName, const char*, T_IndexType, const char*, T_IndexSearch,
                                        bool) {
  return asWriter([&] { return dmi_create_index(tableName); });
}

T_DMresult CController::dmi_create_index(const char* tableName) {
  // A null name produces an empty name in the report text rather than a null dereference.
  return notImplemented(std::string("Create table index :Table Name :") + (tableName != nullptr ? tableName : ""),
                        __LINE__);
}

// No reader or writer lock is taken here, only requireInit. The id indexes tableContainer_m
// directly, and the result points at the attribute list the table holds, or is null for an empty
// slot.
const CAttributeList* CController::dm_getFieldList(T_TableId tableId) {
  requireInit();
  CTable* table = tableContainer_m[tableId];
  return table != nullptr ? &table->getAttrList() : nullptr;
}
