// The engine's record operations. A table id without a table, or the
// no-record id where a record is needed, is a persistency loss; a null or
// misaligned buffer is non-recoverable; refused write access is only
// reported and the change is still made.
#include <cstdint>
#include <cstring>
#include <string>

#include "datamngt/core/Cache.h"
#include "datamngt/core/Controller.h"
#include "datamngt/core/ResultText.h"
#include "datamngt/core/Table.h"
#include "datamngt/error/Error.h"
#include "datamngt/persloss/DmPersloss.h"

namespace {

const char recordsSource[] = "src/DATAMNGT/sources/core/Controller";

// A buffer is accepted only at a 4-byte boundary. Example: address 0x1002 leaves 2 and is refused.
bool aligned(const void* buffer) { return reinterpret_cast<std::uintptr_t>(buffer) % 4 == 0; }

// A caller contract broken: the run ends.
void broken(const std::string& text, int line) {
  CError::NRecError(DM_ERR_RESOURCE, text.c_str(), recordsSource, line);
}

// Reports DM_ERR_NOTIFY through notifyError, unlike broken, which uses NRecError.
void notify(const std::string& text, int line) {
  CError::notifyError(DM_ERR_NOTIFY, text.c_str(), recordsSource, line);
}

// Appended to trace lines. Example: DM_OK gives " ,result=" followed by dm_error's text for DM_OK.
std::string resultText(T_DMresult result) { return std::string(" ,result=") + dm_error(result); }

}  // namespace

// Public wrappers: changes run inside asWriter, queries inside asReader, each around the matching
// dmi_ implementation.
T_DMresult CController::dm_new_record(T_TableId tableId, T_RecordId* recId) {
  return asWriter([&] { return dmi_new_record(tableId, recId); });
}

T_DMresult CController::dm_new_object(T_TableId tableId, T_RecordId* recId) {
  return asWriter([&] { return dmi_new_object(tableId, recId); });
}

T_DMresult CController::dm_get_first_record(T_TableId tableId, T_RecordId* recId) {
  return asReader([&] { return dmi_get_first_record(tableId, recId); });
}

T_DMresult CController::dm_get_next_record(T_RecordId recordIdIn, T_RecordId* recordIdOut) {
  return asReader([&] { return dmi_get_next_record(recordIdIn, recordIdOut); });
}

T_DMresult CController::dm_get_first_next_record(bool first, T_RecordId& ri, void* buffer) {
  return asReader([&] { return dmi_get_first_next_record(first, ri, buffer); });
}

T_DMresult CController::dm_get_record(T_RecordId recId, void* recordInfo) {
  return asReader([&] { return dmi_get_record(recId, recordInfo); });
}

T_DMresult CController::dm_get_record_where(T_TableId tableId, const T_QualArea* qual, std::uint32_t limit,
                                            std::uint32_t offset, void* recordBuffer, std::uint32_t recordBufferSize,
                                            std::uint32_t* nbrRetrievedRecords) {
  return asReader([&] {
    return dmi_get_record_where(tableId, qual, limit, offset, recordBuffer, recordBufferSize, nbrRetrievedRecords);
  });
}

T_DMresult CController::dm_read_records(T_RecordId recId, std::uint32_t nbrRecords, void* buffer,
                                        T_RecordId* nextRecordId, std::uint32_t* nbrRetrievedRecords) {
  return asReader([&] { return dmi_read_records(recId, nbrRecords, buffer, nextRecordId, nbrRetrievedRecords); });
}

T_DMresult CController::dm_put_record(T_RecordId recId, void* recordInfo) {
  return asWriter([&] { return dmi_put_record(recId, recordInfo); });
}

T_DMresult CController::dm_update_record_where(T_TableId tableId, const T_QualArea* qual, const T_ModArea* mod) {
  return asWriter([&] { return dmi_update_record_where(tableId, qual, mod); });
}

T_DMresult CController::dm_remove_record(T_RecordId recId) {
  return asWriter([&] { return dmi_remove_record(recId); });
}

T_DMresult CController::dm_table_sync(T_TableId tableId) {
  // After shutdown a sync returns DM_OK without taking any mutex.
  if (isShutdown_m) return DM_OK;
  return asWriter([&] { return dmi_table_sync(tableId); });
}

T_DMresult CController::dm_trigger_empty_cache() {
  // C_FREE_TABLE selects the all-tables branch of dmi_table_sync, which flushes everything.
  return asWriter([&] { return dmi_table_sync(C_FREE_TABLE); });
}

// *recId is cleared first, so every failure path hands back the no-record id.
T_DMresult CController::dmi_new_record(T_TableId tableId, T_RecordId* recId) {
  *recId = C_FREE_RECORD;
  CTable* table = tableOrLoss(tableId, "New record:tableId does not exist:0x", __LINE__);
  if (table == nullptr) return DM_ERR_TABLE_NOT_EXIST;
  // The name is copied before allocation so the failure notice and the trace can use it.
  const std::string name = table->getTableName();
  noteWriteWhileDisabled(*table, "New record:writing while access is disabled:", __LINE__);
  T_DMresult result = DM_OK;
  // When the table is full, DM_ERR_MAX_RECORDS comes back with a notice, not a persistency loss.
  if (table->allocateNewRecordAndSave(*recId)) {
    notify_m.check(E_DM_RECORD_ADD, tableId, *recId);
  } else {
    *recId = C_FREE_RECORD;
    notify("Max. number of record reached for object " + name, __LINE__);
    result = DM_ERR_MAX_RECORDS;
  }
  // Tables selected for tracing also get the call stack printed.
  if (CTraceLog::match(tableId)) {
    CTraceLog::log(("allocate new record for " + name + ", recordId=" + dm_hex(*recId) + resultText(result)).c_str(),
                   CTraceLog::readinfo);
    printCallStack();
  }
  return result;
}

// Same path as dmi_new_record, but it allocates with allocateNewRecord and traces without the call
// stack.
T_DMresult CController::dmi_new_object(T_TableId tableId, T_RecordId* recId) {
  *recId = C_FREE_RECORD;
  CTable* table = tableOrLoss(tableId, "New object:class does not exist:0x", __LINE__);
  if (table == nullptr) return DM_ERR_TABLE_NOT_EXIST;
  const std::string name = table->getTableName();
  noteWriteWhileDisabled(*table, "New object:writing while access is disabled:", __LINE__);
  T_DMresult result = DM_OK;
  if (table->allocateNewRecord(*recId)) {
    notify_m.check(E_DM_RECORD_ADD, tableId, *recId);
  } else {
    *recId = C_FREE_RECORD;
    notify("Max. nbr of objects reached for class " + name, __LINE__);
    result = DM_ERR_MAX_RECORDS;
  }
  trace(tableId, CTraceLog::readinfo,
        [&] { return "allocate new object for " + name + ", objectId=" + dm_hex(*recId) + resultText(result); });
  return result;
}

// idx is in and out: the search starts at slot 0 and the slot found builds the id. An empty table
// still returns DM_OK, with C_FREE_RECORD.
T_DMresult CController::dmi_get_first_record(T_TableId tableId, T_RecordId* recId) {
  CTable* table = tableOrLoss(tableId, "Get first record:tableId does not exist:0x", __LINE__);
  if (table == nullptr) return DM_ERR_TABLE_NOT_EXIST;
  std::uint32_t idx = 0;
  *recId = table->getRecordIdx(idx) ? dm_makeRecordId(tableIdFormat_m, tableId, idx) : C_FREE_RECORD;
  notify_m.check(E_DM_RECORD_GET_FIRST, tableId, *recId);
  trace(tableId, CTraceLog::readinfo, [&] {
    return std::string("get first record for ") + table->getTableName() + " ,recordId=" + dm_hex(*recId) +
           resultText(DM_OK); });
  return DM_OK;
}

T_DMresult CController::dmi_get_next_record(T_RecordId recordIdIn, T_RecordId* recordIdOut) {
  if (recordIdIn == C_FREE_RECORD) {
    CPersloss::dmPelo(("Get next record:recordId=0x" + dm_hex(recordIdIn)).c_str(), recordsSource, __LINE__,
                      C_FREE_TABLE, 0xFFFF);
    return DM_ERR_INVALID_RECORD_ID;
  }
  const T_TableId tableId = getTableId(recordIdIn);
  CTable* table = tableOrLoss(tableId, "Get next record:tableId does not exist:0x", __LINE__);
  if (table == nullptr) return DM_ERR_TABLE_NOT_EXIST;
  // The search resumes one slot after the given record. Example: a record at index 4 starts the
  // search at 5. C_FREE_RECORD in *recordIdOut ends the walk.
  std::uint32_t idx = getRecordIdx(recordIdIn) + 1;
  *recordIdOut = table->getRecordIdx(idx) ? dm_makeRecordId(tableIdFormat_m, tableId, idx) : C_FREE_RECORD;
  notify_m.check(E_DM_RECORD_GET_NEXT, tableId, *recordIdOut);
  trace(tableId, CTraceLog::readinfo, [&] {
    return std::string("get next record for ") + table->getTableName() + " ,last rec=" + dm_hex(recordIdIn) +
           " ,new rec=" + dm_hex(*recordIdOut) + resultText(DM_OK); });
  return DM_OK;
}

T_DMresult CController::dmi_get_first_next_record(bool first, T_RecordId& ri, void* buffer) {
  // C_FREE_RECORD ends the walk: DM_OK comes back without touching the buffer. Even with first
  // true, ri must carry a record id of the wanted table, because the table id is taken from it.
  if (ri == C_FREE_RECORD) return DM_OK;
  if (buffer == nullptr) {
    broken("Get record:Record buffer pointer=0 ,recId=0x" + dm_hex(ri), __LINE__);
    return DM_ERR_INVALID_RECORD_ID;
  }
  const T_TableId tableId = getTableId(ri);
  CTable* table = tableOrLoss(tableId, "Get first next record:tableId does not exist:0x", __LINE__);
  if (table == nullptr) return DM_ERR_TABLE_NOT_EXIST;
  char* record = static_cast<char*>(buffer);
  // A used slot whose record cannot be read is passed over.
  std::uint32_t idx = first ? 0 : getRecordIdx(ri) + 1;
  bool found = false;
  while (!found && table->getRecordIdx(idx)) {
    found = table->getRecord(idx, record);
    if (!found) ++idx;
  }
  if (!found) {
    ri = C_FREE_RECORD;
    return DM_OK;
  }
  ri = dm_makeRecordId(tableIdFormat_m, tableId, idx);
  if (CTraceLog::match(tableId)) {
    CTraceLog::log((std::string("get first-next record for ") + table->getTableName() + " ,recordId=" + dm_hex(ri) +
                    resultText(DM_OK))
                       .c_str(),
                   CTraceLog::readinfo);
    // The record's data is logged as well, at readdata level.
    CTraceLog::log(table, idx, record, CTraceLog::readdata);
  }
  return DM_OK;
}

T_DMresult CController::dmi_get_record(T_RecordId recId, void* recordInfo) {
  // The checks run in this order: no-record id (persistency loss), null buffer, missing table,
  // then alignment.
  if (recId == C_FREE_RECORD) {
    CPersloss::dmPelo(("Get record:invalid recordId(0x" + dm_hex(recId) + ")").c_str(), recordsSource, __LINE__,
                      C_FREE_TABLE, 0xFFFF);
    return DM_ERR_INVALID_RECORD_ID;
  }
  if (recordInfo == nullptr) {
    broken("Get record:Record buf. ptr=0 ,recId =0x" + dm_hex(recId), __LINE__);
    return DM_ERR_INVALID_RECORD_ID;
  }
  const T_TableId tableId = getTableId(recId);
  CTable* table = tableOrLoss(tableId, "Get record:tableId does not exist:0x", __LINE__);
  if (table == nullptr) return DM_ERR_TABLE_NOT_EXIST;
  if (!aligned(recordInfo)) {
    broken("Get record:Alignment of buffer invalid,recId=0x" + dm_hex(recId), __LINE__);
    return DM_ERR_INVALID_RECORD_ID;
  }
  const std::uint32_t idx = getRecordIdx(recId);
  char* record = static_cast<char*>(recordInfo);
  // A failed read becomes DM_ERR_INVALID_RECORD_ID, and only a successful read is notified.
  const T_DMresult result = table->getRecord(idx, record) ? DM_OK : DM_ERR_INVALID_RECORD_ID;
  if (result == DM_OK) notify_m.check(E_DM_RECORD_GET, tableId, recId);
  if (CTraceLog::match(tableId)) {
    CTraceLog::log((std::string("get record for ") + table->getTableName() + ", recordId=" + dm_hex(recId) +
                    resultText(result))
                       .c_str(),
                   CTraceLog::readinfo);
    CTraceLog::log(table, idx, record, CTraceLog::readdata);
  }
  return result;
}

T_DMresult CController::dmi_get_record_where(T_TableId tableId, const T_QualArea* qual, std::uint32_t limit,
                                             std::uint32_t offset, void* recordBuffer, std::uint32_t recordBufferSize,
                                             std::uint32_t* nbrRetrievedRecords) {
  CTable* table = tableOrLoss(tableId, "Get first record:tableId does not exist:0x", __LINE__);
  if (table == nullptr) return DM_ERR_TABLE_NOT_EXIST;
  if (recordBuffer == nullptr) {
    broken("Get record where:Record buf. ptr=0 ,tableId =0x" + dm_hex(tableId), __LINE__);
    return DM_ERR_NOT_FOUND_WHERE;
  }
  if (!aligned(recordBuffer)) {
    broken("Get record:Alignment of buffer invalid,tableId=0x" + dm_hex(tableId), __LINE__);
    return DM_ERR_NOT_FOUND_WHERE;
  }
  // Any false answer from getRecordWhere becomes DM_ERR_NOT_FOUND_WHERE, including a buffer too
  // small for the records.
  return table->getRecordWhere(0, qual, limit, offset, static_cast<char*>(recordBuffer), recordBufferSize,
                               nbrRetrievedRecords)
             ? DM_OK
             : DM_ERR_NOT_FOUND_WHERE;
}

T_DMresult CController::dmi_read_records(T_RecordId recId, std::uint32_t nbrRecords, void* buffer,
                                         T_RecordId* nextRecordId, std::uint32_t* nbrRetrievedRecords) {
  const T_TableId tableId = getTableId(recId);
  CTable* table = tableOrLoss(tableId, "Read records:tableId does not exist:0x", __LINE__);
  if (table == nullptr) return DM_ERR_TABLE_NOT_EXIST;
  if (!aligned(buffer)) {
    broken("Read records:Alignment of buffer invalid,recId=0x" + dm_hex(recId), __LINE__);
    return DM_ERR_INVALID_RECORD_ID;
  }
  // The table file is read directly: records still cached go there first.
  flushAll();
  std::uint32_t nextIdx = 0;
  *nbrRetrievedRecords = 0;
  const bool more = table->readRecords(getRecordIdx(recId), nbrRecords, static_cast<char*>(buffer), nextIdx,
                                       *nbrRetrievedRecords);
  *nextRecordId = more ? dm_makeRecordId(tableIdFormat_m, tableId, nextIdx) : C_FREE_RECORD;
  notify_m.check(E_DM_READ_RECORDS, tableId, recId);
  return DM_OK;
}

T_DMresult CController::dmi_put_record(T_RecordId recId, void* recordInfo) {
  if (recordInfo == nullptr) {
    broken("Put record:Record buffer pointer=0,recId=0x" + dm_hex(recId), __LINE__);
    return DM_ERR_INVALID_RECORD_ID;
  }
  const T_TableId tableId = getTableId(recId);
  CTable* table = tableOrLoss(tableId, "Put record:tableId does not exist:0x", __LINE__);
  if (table == nullptr) return DM_ERR_TABLE_NOT_EXIST;
  // The write-access report comes before the alignment check, so a misaligned put is still
  // reported as a write while disabled.
  noteWriteWhileDisabled(*table, "Put record:writing while access is disabled:", __LINE__);
  if (!aligned(recordInfo)) {
    broken("Put record:Alignment of buffer invalid,recId=0x" + dm_hex(recId), __LINE__);
    return DM_ERR_INVALID_RECORD_ID;
  }
  char* record = static_cast<char*>(recordInfo);
  // The caller's buffer is changed: its first sizeof(T_RecordId) bytes are overwritten with recId,
  // so the stored record carries its own id.
  std::memcpy(record, &recId, sizeof recId);
  const std::uint32_t idx = getRecordIdx(recId);
  const T_DMresult result = table->putRecord(idx, record) ? DM_OK : DM_ERR_INVALID_RECORD_ID;
  if (CTraceLog::match(tableId)) {
    CTraceLog::log((std::string("put record for ") + table->getTableName() + " ,recordId=" + dm_hex(recId) +
                    resultText(result))
                       .c_str(),
                   CTraceLog::writeinfo);
    CTraceLog::log(table, idx, record, CTraceLog::writedata);
    printCallStack();
  }
  if (result == DM_OK) notify_m.check(E_DM_RECORD_CHANGE, tableId, recId);
  return result;
}

T_DMresult CController::dmi_update_record_where(T_TableId tableId, const T_QualArea* qual, const T_ModArea* mod) {
  CTable* table = tableOrLoss(tableId, "Put record:tableId does not exist:0x", __LINE__);
  if (table == nullptr) return DM_ERR_TABLE_NOT_EXIST;
  noteWriteWhileDisabled(*table, "Put record:writing while access is disabled:", __LINE__);
  // No change notification is sent, and the messages reuse the put-record texts.
  return table->updateRecordWhere(qual, mod) ? DM_OK : DM_ERR_NOT_FOUND_WHERE;
}

T_DMresult CController::dmi_remove_record(T_RecordId recId) {
  const T_TableId tableId = getTableId(recId);
  CTable* table = tableOrLoss(tableId, "Remove record:tableId does not exist:0x", __LINE__);
  if (table == nullptr) return DM_ERR_TABLE_NOT_EXIST;
  noteWriteWhileDisabled(*table, "Remove rec:writing while access is disabled,data:", __LINE__);
  // The crash bit is reset before removal, even when the removal then fails.
  resetCrashBit(recId);
  const T_DMresult result = table->removeRecord(recId) ? DM_OK : DM_ERR_INVALID_RECORD_ID;
  if (result == DM_OK) notify_m.check(E_DM_RECORD_DELETE, tableId, recId);
  if (CTraceLog::match(tableId)) {
    CTraceLog::log((std::string("remove record for ") + table->getTableName() + " recordId=" + dm_hex(recId) +
                    resultText(result))
                       .c_str(),
                   CTraceLog::writeinfo);
    printCallStack();
  }
  return result;
}

T_DMresult CController::dmi_table_sync(T_TableId tableId) {
  if (tableId == C_FREE_TABLE) {
    // Syncing all tables while CDisk write access is off is reported and still returns DM_OK.
    if (!CDisk::isWriteAccessEnabled()) {
      CError::RecError(DM_ERR_RESOURCE, "table sync for all tables:writing access disabled!", recordsSource, __LINE__);
      return DM_OK;
    }
    flushAll();
    trace(C_FREE_TABLE, CTraceLog::writeinfo, [&] { return "Table sync for table id = 0x" + dm_hex(tableId); });
    return DM_OK;
  }
  CTable* table = tableOrLoss(tableId, "Table sync:tableId does not exist:0x", __LINE__);
  if (table == nullptr) return DM_ERR_TABLE_NOT_EXIST;
  // A refused table also returns DM_OK. Only this table's cached records go to disk; no full flush
  // is made.
  if (!writeAllowed(*table, "Table sync:writing access disabled:", __LINE__)) return DM_OK;
  if (dmCacheP_m != nullptr) dmCacheP_m->moveToDisk(tableId);
  trace(tableId, CTraceLog::writeinfo, [&] { return std::string("table sync for ") + table->getTableName() + resultText(DM_OK); });
  return DM_OK;
}
