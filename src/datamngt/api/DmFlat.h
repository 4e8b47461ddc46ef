// The database's function-level interface: plain dm_ functions on the
// global engine (the first database object's, dataMgnt_g) or on
// d_Database::instance(). They add no checks of their own; every failure is
// the engine's result, report or assertion. Before a database object exists
// only dm_init, dm_error and the "config" functions may be called.
//
// Functions that trace first follow the "dm" debug commands' caller
// tracing: while it is on, the database trace goes to the calling task's
// stream.
#ifndef KELDO_DATAMNGT_API_DMFLAT_H
#define KELDO_DATAMNGT_API_DMFLAT_H

#include <cstddef>
#include <cstdint>

#include "datamngt/core/Cache.h"
#include "datamngt/core/InitValues.h"
#include "datamngt/core/Notify.h"
#include "datamngt/core/ResultText.h"
#include "datamngt/core/Table.h"
#include "datamngt/error/dm_types.h"

typedef T_DMsuspendCallback T_dm_registerOrSuspend;

// The "dm" debug commands' caller tracing: while true, every traced entry
// first makes the database trace the calling task's stream.
extern bool dm_callerTracingOn_g;
typedef T_DMCacheCallBack T_DM_CACHE_CallBack;

// The process's suspend and resume lists. They make XAPI semaphores, so they
// are built in the program's start-up phase (dm_buildNotifyLists) and live
// as long as the process.
extern CNotifySuspend& notifySuspend;
extern CNotifyResume& notifyResume;
void dm_buildNotifyLists();

// Opens d_Database::instance() read-write with values and an empty name,
// then makes the reset-safe zone sync through dm_table_sync.
void dm_init(T_InitValues* values);
void dm_close();
void dm_reInit();

[[nodiscard]] std::uint32_t dm_getRecordIdx(T_RecordId recordId);
[[nodiscard]] std::uint32_t dm_getTableId(T_RecordId recordId);
[[nodiscard]] std::uint32_t dm_getTableType(T_TableId tableId);

[[nodiscard]] T_DMresult dm_nbr_records(T_TableId tableId, std::uint32_t* nbrRecords);
[[nodiscard]] T_DMresult dm_max_nbr_records(T_TableId tableId, std::uint32_t* maxNbrRecords);
// dm_delete_tables2 with the report, the dm tables and not the dmprot ones; 0.
[[nodiscard]] T_DMresult dm_delete_tables(T_bool deleteRsTables);
void dm_delete_tables2(T_bool raisePelo, T_bool deleteRsTables, T_bool deleteDmTables, T_bool deleteDmProtTables);

// Tables by name (the debug languages' entries).
typedef T_DMnotifyCallback T_dm_attach_to_table;
[[nodiscard]] T_DMresult dm_create_table(const char* tableName, std::uint32_t maxNbrRecords,
                                         const T_FieldDescriptItf* fields, T_DMpersistencyLevel persistencyLevel,
                                         T_TableId* tableId);
[[nodiscard]] T_DMresult dm_table_ident(const char* tableName, T_TableId* tableId);
[[nodiscard]] T_DMresult dm_field_ident(T_TableId tableId, const char* fieldName, T_FieldId* fieldId);
// Never local only.
[[nodiscard]] T_DMresult dm_delete_table(T_TableId tableId, T_bool clearData);
// Takes the table out of the engine and keeps its file.
[[nodiscard]] T_DMresult dm_delete_table_local(T_TableId tableId, T_bool clearData);
[[nodiscard]] T_DMresult dm_rename_table(const char* oldTableName, const char* newTableName);
[[nodiscard]] T_DMresult dm_attach_to_table_change(T_TableId tableId, T_dm_attach_to_table callBackFunction,
                                                   std::uint32_t userParm);
[[nodiscard]] T_bool dm_getRedundancyPaths(char* buffer, std::size_t* bufferSize);

[[nodiscard]] T_DMresult dm_new_record(T_TableId tableId, T_RecordId* recId);
[[nodiscard]] T_DMresult dm_get_first_record(T_TableId tableId, T_RecordId* recId);
[[nodiscard]] T_DMresult dm_get_next_record(T_RecordId recordIdIn, T_RecordId* recordIdOut);
[[nodiscard]] T_DMresult dm_get_record(T_RecordId recId, void* recordInfo);
[[nodiscard]] T_DMresult dm_get_record_where(T_TableId tableId, const T_QualArea* qual, std::uint32_t limit,
                                             std::uint32_t offset, void* recordBuffer, std::uint32_t recordBufferSize,
                                             std::uint32_t* nbrRetrievedRecords);
[[nodiscard]] T_DMresult dm_update_record_where(T_TableId tableId, const T_QualArea* qual, const T_ModArea* mod);
[[nodiscard]] T_DMresult dm_put_record(T_RecordId recId, void* recordInfo);
[[nodiscard]] T_DMresult dm_remove_record(T_RecordId recId);
[[nodiscard]] T_DMresult dm_table_sync(T_TableId tableId);
[[nodiscard]] T_DMresult dm_read_records(T_RecordId recId, std::uint32_t nbrRecords, void* buffer,
                                         T_RecordId* nextRecordId, std::uint32_t* nbrRetrievedRecords);
[[nodiscard]] T_DMresult dm_trigger_empty_cache();

[[nodiscard]] T_DMresult dm_table_lock(T_TableId tableId, std::uint32_t maxWaitTime);
[[nodiscard]] T_DMresult dm_table_unlock(T_TableId tableId);
[[nodiscard]] T_DMresult dm_lock(std::uint32_t maxWaitTime);
[[nodiscard]] T_DMresult dm_unlock();

[[nodiscard]] T_DMresult dm_enable_writing_access_to_disk();
[[nodiscard]] T_DMresult dm_disable_writing_access_to_disk();
[[nodiscard]] T_bool is_dm_writing_access_disabled();
[[nodiscard]] T_DMresult dm_enable_writing_access_to_dm_dir();
[[nodiscard]] T_DMresult dm_disable_writing_access_to_dm_dir();

// dm_suspend and dm_resume run the registered callbacks afterwards.
void dm_suspend();
void dm_shutdown();
void dm_resume();
void dm_registerOnSuspend(T_dm_registerOrSuspend callback, std::uint32_t userParm);
void dm_registerOnResume(T_dm_registerOrSuspend callback, std::uint32_t userParm);

[[nodiscard]] T_bool dm_getRunningContainerId(char* containerId);

// The "config" keys of a named container (d_Database's static operations).
[[nodiscard]] T_DMresult dm_getDatabaseVersion(const char* containerId, char* version, char* name);
[[nodiscard]] T_DMresult dm_setDatabaseVersion(const char* containerId, const char* version, const char* name);
[[nodiscard]] T_DMresult dm_getDatabaseShelfNt(const char* containerId, char* shelf, char* nt);
[[nodiscard]] T_DMresult dm_setDatabaseShelfNt(const char* containerId, const char* shelf, const char* nt);
[[nodiscard]] T_DMresult dm_getDatabaseFormat(const char* containerId, char* format);
[[nodiscard]] T_DMresult dm_setDatabaseFormat(const char* containerId, const char* format);
[[nodiscard]] T_DMresult dm_getDatabaseTableIdFormat(const char* containerId, T_DMtableIdFormat* format);
[[nodiscard]] T_DMresult dm_setDatabaseTableIdFormat(const char* containerId, T_DMtableIdFormat format);

// One recoverable report 0x35033 "CheckDisk not supported"; 0.
[[nodiscard]] T_DMresult CheckDisk();
// Whether the global engine's cache took the callback (only the first is kept).
[[nodiscard]] T_bool dm_register_cache_callback(T_DM_CACHE_CallBack callback);

// The engine operations that no flow of the tool calls; each traced.
// The layout's three flags come back as one byte each.
[[nodiscard]] T_DMresult dm_table_layout(const char* tableName, const T_FieldDescriptItf* fieldDescriptItf,
                                         T_bool* diff, T_bool* convPossible, T_bool* sumcheckErrDetected);
[[nodiscard]] T_DMresult dm_convert_table(T_TableId tableId, const T_FieldDescriptItf* fieldDescriptItf);
[[nodiscard]] T_DMresult dm_change_persistency_level(T_TableId tableId, T_DMpersistencyLevel persistencyLevel);
[[nodiscard]] T_DMresult dm_set_max_nbr_records(T_TableId tableId, std::uint32_t maxNbrRecords);
[[nodiscard]] T_DMresult dm_get_record_size(T_TableId tableId, std::uint32_t* recordSize);
[[nodiscard]] T_DMresult dm_copy_table(T_TableId tableId, const char* tableName);
// Ends the run with 0x35033: no index is ever built.
[[nodiscard]] T_DMresult dm_create_index(const char* tableName, const char* indexName, T_IndexType type,
                                         const char* indices, T_IndexSearch search, T_bool descending);
[[nodiscard]] T_DMresult dm_dettach_to_table_change(T_TableId tableId);
[[nodiscard]] T_DMresult dm_migrate_field(const char* tableName, const char* fieldName,
                                          T_DMmigrateCallback callBackFunction);
[[nodiscard]] T_DMresult dm_migrate_field_default(const char* tableName, const char* fieldName,
                                                  std::uint32_t initValue);
[[nodiscard]] T_DMresult dm_clear_resetsafe();
[[nodiscard]] T_DMresult dm_clean_reset_safe_area();
[[nodiscard]] T_DMresult dm_reset_cache();
[[nodiscard]] T_DMresult dm_garbage_collection();
[[nodiscard]] T_DMresult dm_clean_directory(const char* dir);
void dm_database_clean_reset(T_bool deleteRsTables, T_bool deleteDmTables, T_bool deleteDmProtTables);
[[nodiscard]] T_DMresult dm_checkContainer(const char* containerId);
[[nodiscard]] T_DMresult dm_completeDbContainer(const char* srcCont, const char* trgCont);
[[nodiscard]] T_DMresult dm_prepare_ramdisk(const char* deviceName, const char* mounthPath, const char* rsTableName,
                                            std::uint32_t maxNbrRecords, const T_FieldDescriptItf* fields,
                                            T_TableId* tableId);
[[nodiscard]] T_DMresult dm_create_ramdisk_table(const char* fileTableName, std::uint32_t maxNbrRecords,
                                                 const T_FieldDescriptItf* fields, T_TableId* tableId);

#endif
