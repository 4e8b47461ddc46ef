/*
 * Forwards the flat dm_ interface to the global engine dataMgnt_g, or to d_Database::instance()
 * where the database object itself must act, mostly as one-line pass-throughs that convert T_bool
 * to bool and back. A traced entry first calls followCaller, then asserts that the global engine
 * exists, then makes the engine call. The suspend and resume lists sit in raw static storage and
 * are built in place once by dm_buildNotifyLists. Registering on those lists, or finishing
 * dm_suspend or dm_resume, before they are built fails a precondition. The "config" key functions
 * skip the engine and call d_Database's static members, so they only follow caller tracing.
 */
#include "datamngt/api/DmFlat.h"

#include <new>

#include "datamngt/api/Database.h"
#include "datamngt/core/Controller.h"
#include "datamngt/error/DmTrace.h"
#include "datamngt/error/Error.h"
#include "memory/prozone/prozone.h"
#include "platform/nodecls/udro_assert.h"
#include "platform/trace/Ostream.h"

namespace {

// The source text given with every precondition failure and error report from this file, each time
// together with the line of the check.
const char flatSource[] = "src/DATAMNGT/sources/core/dm_flat";

// Raw, aligned bytes rather than objects, so nothing is built at static initialisation and no
// destructor runs at exit; the objects exist only once dm_buildNotifyLists has placed them here.
alignas(CNotifySuspend) unsigned char suspendStorage[sizeof(CNotifySuspend)];
alignas(CNotifyResume) unsigned char resumeStorage[sizeof(CNotifyResume)];
// Guards both in-place constructions; requireNotifyLists checks it before a list is used through
// its reference.
bool notifyListsBuilt = false;

// An assertion rather than a null result: any engine call made before a database object has given
// the process its global engine stops here.
CController& engine() {
  if (dataMgnt_g == nullptr) udro_precondition_failed("dataMgnt_g", flatSource, __LINE__);
  return *dataMgnt_g;
}

// Every traced entry first: with the debug commands' caller tracing on, the
// database trace goes to the calling task's own stream from now on.
void followCaller() {
  // Once set, dm_trc_g keeps that stream even after the flag goes back to false; nothing in this
  // file resets it.
  if (dm_callerTracingOn_g) dm_trc_g = Ostream::getStream(0);
}

// The prefix of every traced engine call: the trace is redirected first, then the engine is
// checked, and the reference is returned so the call can chain on it.
CController& traced() {
  followCaller();
  return engine();
}

void requireNotifyLists() {
  if (!notifyListsBuilt) udro_precondition_failed("notifyListsBuilt", flatSource, __LINE__);
}

// A callback the full list cannot take would never run: as for a table's
// notification, the array's dimension is at fault.
void registerOn(CNotifySuspendResume& list, T_dm_registerOrSuspend callback, std::uint32_t userParm, int line) {
  // The line comes from the dm_registerOn entry, so a full-list report names which list was full.
  requireNotifyLists();
  if (!list.attach(callback, userParm))
    CError::NRecError(DM_ERR_RESOURCE, "Register on suspend or resume:wrong dimension of notify array.", flatSource,
                      line);
}

// The reset-safe zone's sync routine: the sync's result is the zone's to judge.
std::uint32_t syncForZone(std::uint32_t tableId) { return dm_table_sync(static_cast<T_TableId>(tableId)); }

}  // namespace

// Starts false, so followCaller changes nothing until caller tracing is switched on.
bool dm_callerTracingOn_g = false;

// Binding a reference needs no object yet; every use of these lists in this file comes after
// requireNotifyLists.
CNotifySuspend& notifySuspend = *reinterpret_cast<CNotifySuspend*>(suspendStorage);
CNotifyResume& notifyResume = *reinterpret_cast<CNotifyResume*>(resumeStorage);

void dm_buildNotifyLists() {
  // A second call returns here, so lists that already hold callbacks are not rebuilt and their
  // registrations survive.
  if (notifyListsBuilt) return;
  new (suspendStorage) CNotifySuspend;
  new (resumeStorage) CNotifyResume;
  notifyListsBuilt = true;
}

void dm_init(T_InitValues* values) {
  d_Database::instance()->open("", d_Database::readWrite, values);
  // Registered only after open returns, so this path never hands the zone its sync routine while
  // the database is still closed.
  prozone_register_dmSync_callback(syncForZone);
}

void dm_close() { d_Database::instance()->close(); }

// A reinit that fails reports it and ends the run itself.
void dm_reInit() { static_cast<void>(engine().reInit(false)); }

// These three lookups use engine() and not traced(): they assert the engine but never redirect the
// trace.
std::uint32_t dm_getRecordIdx(T_RecordId recordId) { return engine().getRecordIdx(recordId); }
std::uint32_t dm_getTableId(T_RecordId recordId) { return engine().getTableId(recordId); }
std::uint32_t dm_getTableType(T_TableId tableId) { return engine().getTableType(tableId); }

T_DMresult dm_nbr_records(T_TableId tableId, std::uint32_t* nbrRecords) {
  return traced().dm_nbr_records(tableId, nbrRecords);
}

T_DMresult dm_max_nbr_records(T_TableId tableId, std::uint32_t* maxNbrRecords) {
  return traced().dm_max_nbr_records(tableId, maxNbrRecords);
}

T_DMresult dm_delete_tables(T_bool deleteRsTables) {
  // dm_delete_tables2 returns nothing, so DM_OK comes back whatever the engine did; for example,
  // passing 1 raises the report and deletes the rs and dm tables, but never the dmprot ones.
  traced().dm_delete_tables2(true, deleteRsTables != 0, true, false);
  return DM_OK;
}

void dm_delete_tables2(T_bool raisePelo, T_bool deleteRsTables, T_bool deleteDmTables, T_bool deleteDmProtTables) {
  // Each T_bool is compared with zero, so any nonzero byte counts as true, not only 1.
  traced().dm_delete_tables2(raisePelo != 0, deleteRsTables != 0, deleteDmTables != 0, deleteDmProtTables != 0);
}

T_DMresult dm_create_table(const char* tableName, std::uint32_t maxNbrRecords, const T_FieldDescriptItf* fields,
                           T_DMpersistencyLevel persistencyLevel, T_TableId* tableId) {
  return traced().dm_create_table(tableName, maxNbrRecords, fields, persistencyLevel, tableId);
}

T_DMresult dm_table_ident(const char* tableName, T_TableId* tableId) {
  return traced().dm_table_ident(tableName, tableId);
}

T_DMresult dm_field_ident(T_TableId tableId, const char* fieldName, T_FieldId* fieldId) {
  return traced().dm_field_ident(tableId, fieldName, fieldId);
}

T_DMresult dm_delete_table(T_TableId tableId, T_bool clearData) {
  // The third engine argument is the local-only switch: false here, true in dm_delete_table_local.
  return traced().dm_delete_table(tableId, clearData != 0, false);
}

T_DMresult dm_delete_table_local(T_TableId tableId, T_bool clearData) {
  return traced().dm_delete_table(tableId, clearData != 0, true);
}

T_DMresult dm_rename_table(const char* oldTableName, const char* newTableName) {
  return traced().dm_rename_table(oldTableName, newTableName);
}

T_DMresult dm_attach_to_table_change(T_TableId tableId, T_dm_attach_to_table callBackFunction, std::uint32_t userParm) {
  return traced().dm_attach_to_table_change(tableId, callBackFunction, userParm);
}

T_bool dm_getRedundancyPaths(char* buffer, std::size_t* bufferSize) {
  // The engine's bool becomes 1 or 0 for the T_bool interface.
  return traced().dm_getRedundancyPaths(buffer, bufferSize) ? 1 : 0;
}

T_DMresult dm_new_record(T_TableId tableId, T_RecordId* recId) { return traced().dm_new_record(tableId, recId); }

T_DMresult dm_get_first_record(T_TableId tableId, T_RecordId* recId) {
  return traced().dm_get_first_record(tableId, recId);
}

T_DMresult dm_get_next_record(T_RecordId recordIdIn, T_RecordId* recordIdOut) {
  return traced().dm_get_next_record(recordIdIn, recordIdOut);
}

T_DMresult dm_get_record(T_RecordId recId, void* recordInfo) { return traced().dm_get_record(recId, recordInfo); }

T_DMresult dm_get_record_where(T_TableId tableId, const T_QualArea* qual, std::uint32_t limit, std::uint32_t offset,
                               void* recordBuffer, std::uint32_t recordBufferSize, std::uint32_t* nbrRetrievedRecords) {
  return traced().dm_get_record_where(tableId, qual, limit, offset, recordBuffer, recordBufferSize,
                                      nbrRetrievedRecords);
}

T_DMresult dm_update_record_where(T_TableId tableId, const T_QualArea* qual, const T_ModArea* mod) {
  return traced().dm_update_record_where(tableId, qual, mod);
}

T_DMresult dm_put_record(T_RecordId recId, void* recordInfo) { return traced().dm_put_record(recId, recordInfo); }

T_DMresult dm_remove_record(T_RecordId recId) { return traced().dm_remove_record(recId); }

T_DMresult dm_table_sync(T_TableId tableId) { return traced().dm_table_sync(tableId); }

T_DMresult dm_read_records(T_RecordId recId, std::uint32_t nbrRecords, void* buffer, T_RecordId* nextRecordId,
                           std::uint32_t* nbrRetrievedRecords) {
  return traced().dm_read_records(recId, nbrRecords, buffer, nextRecordId, nbrRetrievedRecords);
}

T_DMresult dm_trigger_empty_cache() { return traced().dm_trigger_empty_cache(); }

T_DMresult dm_table_lock(T_TableId tableId, std::uint32_t maxWaitTime) {
  return traced().dm_table_lock(tableId, maxWaitTime);
}

T_DMresult dm_table_unlock(T_TableId tableId) { return traced().dm_table_unlock(tableId); }

T_DMresult dm_lock(std::uint32_t maxWaitTime) { return traced().dm_lock(maxWaitTime); }

T_DMresult dm_unlock() { return traced().dm_unlock(); }

T_DMresult dm_enable_writing_access_to_disk() {
  // traced() runs only for its redirect and its engine check; the change itself goes through
  // d_Database, so that disableWriteAccess also suspends the flush task before withdrawing write
  // access.
  traced();
  return d_Database::instance()->enableWriteAccess();
}

T_DMresult dm_disable_writing_access_to_disk() {
  traced();
  return d_Database::instance()->disableWriteAccess();
}

// Neither traced nor engine-checked: it goes straight to instance(), which makes the first
// database object if none was ever constructed.
T_bool is_dm_writing_access_disabled() { return d_Database::instance()->is_dm_writing_access_disabled() ? 1 : 0; }

T_DMresult dm_enable_writing_access_to_dm_dir() { return traced().dm_enable_writing_access_to_dm_dir(); }

T_DMresult dm_disable_writing_access_to_dm_dir() { return traced().dm_disable_writing_access_to_dm_dir(); }

void dm_suspend() {
  // The engine suspends first and the callbacks run afterwards; if the lists were never built, the
  // precondition fails with the engine already suspended.
  traced().dm_suspend();
  requireNotifyLists();
  notifySuspend.check();
}

void dm_shutdown() { traced().dm_shutdown(); }

void dm_resume() {
  // The same order as dm_suspend: the engine resumes before the resume callbacks run.
  traced().dm_resume();
  requireNotifyLists();
  notifyResume.check();
}

void dm_registerOnSuspend(T_dm_registerOrSuspend callback, std::uint32_t userParm) {
  // The engine check still applies, so registering before a global engine exists fails even though
  // the lists themselves do not need it.
  traced();
  registerOn(notifySuspend, callback, userParm, __LINE__);
}

void dm_registerOnResume(T_dm_registerOrSuspend callback, std::uint32_t userParm) {
  traced();
  registerOn(notifyResume, callback, userParm, __LINE__);
}

T_bool dm_getRunningContainerId(char* containerId) { return traced().dm_getRunningContainerId(containerId) ? 1 : 0; }

T_DMresult dm_getDatabaseVersion(const char* containerId, char* version, char* name) {
  // No engine assertion on this path, so these key functions work on a container whether or not a
  // database is open.
  followCaller();
  return d_Database::getDatabaseVersion(containerId, version, name);
}

T_DMresult dm_setDatabaseVersion(const char* containerId, const char* version, const char* name) {
  followCaller();
  return d_Database::setDatabaseVersion(containerId, version, name);
}

T_DMresult dm_getDatabaseShelfNt(const char* containerId, char* shelf, char* nt) {
  followCaller();
  return d_Database::getDatabaseShelfNt(containerId, shelf, nt);
}

T_DMresult dm_setDatabaseShelfNt(const char* containerId, const char* shelf, const char* nt) {
  followCaller();
  return d_Database::setDatabaseShelfNt(containerId, shelf, nt);
}

T_DMresult dm_getDatabaseFormat(const char* containerId, char* format) {
  followCaller();
  return d_Database::getDatabaseFormat(containerId, format);
}

T_DMresult dm_setDatabaseFormat(const char* containerId, const char* format) {
  followCaller();
  return d_Database::setDatabaseFormat(containerId, format);
}

T_DMresult dm_getDatabaseTableIdFormat(const char* containerId, T_DMtableIdFormat* format) {
  followCaller();
  return d_Database::getDatabaseTableIdFormat(containerId, format);
}

T_DMresult dm_setDatabaseTableIdFormat(const char* containerId, T_DMtableIdFormat format) {
  followCaller();
  return d_Database::setDatabaseTableIdFormat(containerId, format);
}

T_DMresult CheckDisk() {
  followCaller();
  // The report is recorded and the call still answers DM_OK.
  CError::RecError(DM_ERR_FUNCTION_NOT_IMPLEMENTED, "CheckDisk not supported", flatSource, __LINE__);
  return DM_OK;
}

// Neither traced nor engine-checked; the callback goes to CCache's static setter directly.
T_bool dm_register_cache_callback(T_DM_CACHE_CallBack callback) { return CCache::setCacheCallBack(callback) ? 1 : 0; }

// The engine operations that no flow of the tool calls.

T_DMresult dm_table_layout(const char* tableName, const T_FieldDescriptItf* fieldDescriptItf, T_bool* diff,
                           T_bool* convPossible, T_bool* sumcheckErrDetected) {
  // Local bools start false, so a flag the engine leaves untouched comes back as 0.
  bool d = false;
  bool c = false;
  bool s = false;
  // The three outputs are written whatever the result, even an error.
  const T_DMresult result = traced().dm_table_layout(tableName, fieldDescriptItf, &d, &c, &s, 0);
  *diff = d ? 1 : 0;
  *convPossible = c ? 1 : 0;
  *sumcheckErrDetected = s ? 1 : 0;
  return result;
}

T_DMresult dm_convert_table(T_TableId tableId, const T_FieldDescriptItf* fieldDescriptItf) {
  return traced().dm_convert_table(tableId, fieldDescriptItf);
}

T_DMresult dm_change_persistency_level(T_TableId tableId, T_DMpersistencyLevel persistencyLevel) {
  return traced().dm_change_persistency_level(tableId, persistencyLevel);
}

T_DMresult dm_set_max_nbr_records(T_TableId tableId, std::uint32_t maxNbrRecords) {
  return traced().dm_set_max_nbr_records(tableId, maxNbrRecords);
}

T_DMresult dm_get_record_size(T_TableId tableId, std::uint32_t* recordSize) {
  return traced().dm_get_record_size(tableId, recordSize);
}

T_DMresult dm_copy_table(T_TableId tableId, const char* tableName) { return traced().dm_copy_table(tableId, tableName); }

T_DMresult dm_create_index(const char* tableName, const char* indexName, T_IndexType type, const char* indices,
                           T_IndexSearch search, T_bool descending) {
  // descending is compared with zero like every other T_bool here.
  return traced().dm_create_index(tableName, indexName, type, indices, search, descending != 0);
}

T_DMresult dm_dettach_to_table_change(T_TableId tableId) { return traced().dm_dettach_to_table_change(tableId); }

T_DMresult dm_migrate_field(const char* tableName, const char* fieldName, T_DMmigrateCallback callBackFunction) {
  return traced().dm_migrate_field(tableName, fieldName, callBackFunction);
}

T_DMresult dm_migrate_field_default(const char* tableName, const char* fieldName, std::uint32_t initValue) {
  return traced().dm_migrate_field_default(tableName, fieldName, initValue);
}

T_DMresult dm_clear_resetsafe() { return traced().dm_clear_resetsafe(); }
T_DMresult dm_clean_reset_safe_area() { return traced().dm_clean_reset_safe_area(); }
T_DMresult dm_reset_cache() { return traced().dm_reset_cache(); }
T_DMresult dm_garbage_collection() { return traced().dm_garbage_collection(); }
T_DMresult dm_clean_directory(const char* dir) { return traced().dm_clean_directory(dir); }

void dm_database_clean_reset(T_bool deleteRsTables, T_bool deleteDmTables, T_bool deleteDmProtTables) {
  // The engine does nothing here and answers DM_OK.
  static_cast<void>(
      traced().dm_database_clean_reset(deleteRsTables != 0, deleteDmTables != 0, deleteDmProtTables != 0));
}

// Like the rest of this block, a plain traced pass-through whose result is the engine's.
T_DMresult dm_checkContainer(const char* containerId) { return traced().dm_checkContainer(containerId); }

T_DMresult dm_completeDbContainer(const char* srcCont, const char* trgCont) {
  return traced().dm_completeDbContainer(srcCont, trgCont);
}

T_DMresult dm_prepare_ramdisk(const char* deviceName, const char* mounthPath, const char* rsTableName,
                              std::uint32_t maxNbrRecords, const T_FieldDescriptItf* fields, T_TableId* tableId) {
  // mounthPath is passed on unchanged under its own name.
  return traced().dm_prepare_ramdisk(deviceName, mounthPath, rsTableName, maxNbrRecords, fields, tableId);
}

T_DMresult dm_create_ramdisk_table(const char* fileTableName, std::uint32_t maxNbrRecords,
                                   const T_FieldDescriptItf* fields, T_TableId* tableId) {
  return traced().dm_create_ramdisk_table(fileTableName, maxNbrRecords, fields, tableId);
}
