// The engine of one open database container: it owns the table container,
// the write-back cache, the disk write-access flags, the reset-safe buffer
// pool and the change notification, and packs record and table ids in the
// container's format.
//
// Every public operation is a dm_ wrapper: it requires init to have run (a
// broken order aborts), takes "SEMw" then "SEMr" for a change or "SEMr"
// alone for a read, calls its dmi_ implementation and gives the mutexes back
// in reverse order. The tool never starts the engine's own message task: all
// operations run in the caller's task. Once started, that task serves the
// same operations as requests on its queue (run).
//
// init may run again after dm_close: each open starts from an empty table
// container and a new reset-safe zone and cache.
#ifndef KELDO_DATAMNGT_CORE_CONTROLLER_H
#define KELDO_DATAMNGT_CORE_CONTROLLER_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "datamngt/core/ClassDescription.h"
#include "datamngt/core/Disk.h"
#include "datamngt/core/InitValues.h"
#include "datamngt/core/Notify.h"
#include "datamngt/core/RecordId.h"
#include "datamngt/core/Table.h"
#include "datamngt/core/TableContainer.h"
#include "datamngt/core/TableFilePool.h"
#include "datamngt/core/TraceLog.h"
#include "datamngt/error/dm_types.h"
#include "datamngt/memory/RsMemoryPool.h"
#include "platform/nodecls/udro_thread.h"

class CAttributeList;
struct T_FieldDescriptItf;
class CCache;
class CTable;
class Ostream;
class FsFileName;
struct T_ModArea;
struct T_QualArea;

// The database's version text, named by its diagnostics.
extern const char datamngt_vers[9];

class CController : public CUdroThreadWithMsgQueue {
 public:
  // Paths "not used" until a container is selected; creates "SEMr" and "SEMw".
  CController();
  // Neither closes the container nor writes the cache (that is dm_close).
  ~CController() override;

  // Opens the container of initval (container 2 when container 1 cannot be
  // loaded); success shows in dm_getRunningContainerId. A stored format other
  // than legacy and extended ends the run.
  void init(T_InitValues& initval, bool readWrite, T_DMtableIdFormat currentTableIdFormat);
  // Writes every dirty cached record, drops the file tables, closes the table
  // files kept open, deletes the cache.
  void dm_close();
  // The message loop of the engine's task (ControllerLoop.cpp), which the
  // tool never starts.
  void run() override;
  // One request of the loop: the result stored and the sender's event sent;
  // a lock that must wait is sent to the own queue again after a tick; an
  // unknown kind ends the run.
  void serveRequest(T_xapi_msg& msg);

  // init's set-up steps, in the order it runs them (public for tests):
  // the format, the table container, the engine-wide limits, the disk write
  // control, the bitmap commands and the database allocator;
  void initEngine(T_InitValues& initval, bool readWrite, T_DMtableIdFormat currentTableIdFormat);
  // container 1 or 2 made the current one, its logging settings read and its
  // dm and dmprot directories made;
  void selectContainer(unsigned short nbr, T_InitValues& initval);
  // the persistency-loss state and the reset-safe zone (true: laid out
  // afresh, so the cache must start empty);
  [[nodiscard]] bool initResetSafe(T_InitValues& initval);
  // the cache in its pool buffer, started empty or recovered.
  void initCacheMemory(T_InitValues& initval, bool initCache, bool initCache_dm, bool initCache_dmProt);

  // Loads every table file of one directory; false at the first that fails
  // (deleted when recover).
  [[nodiscard]] bool initScanDisk(const char* disk, bool& initCache, bool recover);
  // Opens one table file and registers it, renumbered when its id is taken.
  [[nodiscard]] bool initReadFileTable(const FsFileName& fileName, bool& initCache);
  // Registers the reset-safe table kept in a named pool buffer (false: the
  // caller gives the buffer back).
  [[nodiscard]] bool initReadRsTable(char* tableName, void* ZonePtr);
  // Every pool buffer named with a leading letter reopened as a reset-safe
  // table, or given back.
  void reopenResetSafeTables();
  // Reloads the file tables of the current container.
  [[nodiscard]] bool reInit(bool recoveryTest);
  // Converts the table files of a legacy container to the extended packing.
  [[nodiscard]] bool migrateTables(const char* container, bool migrateDmProt);
  // Legacy: the number below 1000 and the location at most 4; extended: any.
  [[nodiscard]] bool isTableIdValid(T_TableId& tableId) const;

  // Record operations.
  [[nodiscard]] T_DMresult dm_new_record(T_TableId tableId, T_RecordId* recId);
  [[nodiscard]] T_DMresult dm_new_object(T_TableId tableId, T_RecordId* recId);
  [[nodiscard]] T_DMresult dm_get_first_record(T_TableId tableId, T_RecordId* recId);
  [[nodiscard]] T_DMresult dm_get_next_record(T_RecordId recordIdIn, T_RecordId* recordIdOut);
  [[nodiscard]] T_DMresult dm_get_first_next_record(bool first, T_RecordId& ri, void* buffer);
  [[nodiscard]] T_DMresult dm_get_record(T_RecordId recId, void* recordInfo);
  [[nodiscard]] T_DMresult dm_get_record_where(T_TableId tableId, const T_QualArea* qual, std::uint32_t limit,
                                 std::uint32_t offset, void* recordBuffer, std::uint32_t recordBufferSize,
                                 std::uint32_t* nbrRetrievedRecords);
  [[nodiscard]] T_DMresult dm_read_records(T_RecordId recId, std::uint32_t nbrRecords, void* buffer, T_RecordId* nextRecordId,
                             std::uint32_t* nbrRetrievedRecords);
  // Stores recId into the buffer's first word; nothing else of it changes.
  [[nodiscard]] T_DMresult dm_put_record(T_RecordId recId, void* recordInfo);
  [[nodiscard]] T_DMresult dm_update_record_where(T_TableId tableId, const T_QualArea* qual, const T_ModArea* mod);
  [[nodiscard]] T_DMresult dm_remove_record(T_RecordId recId);
  // 0xFFFF: all tables. 0 at once after dm_shutdown.
  [[nodiscard]] T_DMresult dm_table_sync(T_TableId tableId);

  // Table and schema operations.
  [[nodiscard]] T_DMresult dm_class_schema(d_ClassDescription& cd, bool& diff, bool& sumcheckErrDetected, T_TableId& tableId);
  // 0 also when the table exists (tableId is then not written).
  [[nodiscard]] T_DMresult dm_create_class(d_ClassDescription& cd, T_TableId* tableId);
  [[nodiscard]] T_DMresult dm_delete_class(const char* name);
  [[nodiscard]] T_DMresult dm_create_description(const char* tableName, d_ClassDescription& cd);
  [[nodiscard]] T_DMresult dm_nbr_records(T_TableId tableId, std::uint32_t* nbrRecords);
  [[nodiscard]] T_DMresult dm_max_nbr_records(T_TableId tableId, std::uint32_t* maxNbrRecords);

  // Tables by name (ControllerTableOps.cpp). A name that could leave the
  // container's directories is refused with 0x35016 and no report.
  // 0x35002 when the name exists; a reset-safe table gets its pool buffer.
  [[nodiscard]] T_DMresult dm_create_table(const char* tableName, std::uint32_t maxNbrRecords,
                             const T_FieldDescriptItf* fieldDescriptItf, T_DMpersistencyLevel persistencyLevel,
                             T_TableId* tableId);
  // 0, or 0x35003 when no table has the name.
  [[nodiscard]] T_DMresult dm_table_ident(const char* tableName, T_TableId* tableId);
  // The field's handle (its attribute); an unknown field is a persistency loss.
  [[nodiscard]] T_DMresult dm_field_ident(T_TableId tableId, const char* fieldName, T_FieldId* fieldId);
  // clearData: only the records go, the table stays.
  [[nodiscard]] T_DMresult dm_delete_table(T_TableId tableId, bool clearData, bool localOnly);
  // 0x3500B for a table not on a disk level (a reset-safe one keeps its name).
  [[nodiscard]] T_DMresult dm_rename_table(const char* oldTableName, const char* newTableName);
  // At most 10 registrations; an eleventh ends the run. 0xFFFF: all tables.
  [[nodiscard]] T_DMresult dm_attach_to_table_change(T_TableId tableId, T_DMnotifyCallback callBackFunction,
                                       std::uint32_t userParm);
  // Without a mutex: moves *tableId to the first table at or after it (across
  // the locations when *tableLimit is 0) and copies its name (15 bytes),
  // level, record counts and record length; 0x35003 when there is none.
  [[nodiscard]] T_DMresult dm_getTableByName(char* tableName, T_TableId* tableId, T_DMpersistencyLevel* plevel,
                               std::uint32_t* pNbrRecords, std::uint32_t* pMaxNbrRecords, std::uint32_t* recordLen,
                               T_TableId* tableLimit);
  // "container/dm,container/dmprot"; false with the size needed when
  // *bufferSize is too small.
  [[nodiscard]] bool dm_getRedundancyPaths(char* buffer, std::size_t* bufferSize);
  void printMemUSage(Ostream& os) const;
  // The longest "SEMw" hold and the return addresses seen at its end.
  static void printMaxWriteLockInfo(Ostream& os, bool clearDiff);
  // Table operations that only the flat interface reaches (ControllerSchema.cpp).
  // The layout comparison leaves convPossible false and ignores mNbrRec.
  [[nodiscard]] T_DMresult dm_table_layout(const char* tableName, const T_FieldDescriptItf* fieldDescriptItf, bool* diff,
                             bool* convPossible, bool* sumcheckErrDetected, std::uint32_t mNbrRec);
  // 0x35005 when the table refuses the maximum.
  [[nodiscard]] T_DMresult dm_set_max_nbr_records(T_TableId tableId, std::uint32_t maxNbrRecords);
  [[nodiscard]] T_DMresult dm_get_record_size(T_TableId tableId, std::uint32_t* recordSize);
  // No registration of the table (or of every table) ends the run.
  [[nodiscard]] T_DMresult dm_dettach_to_table_change(T_TableId tableId);
  // 0x3500F for a field the table does not have.
  [[nodiscard]] T_DMresult dm_migrate_field(const char* tableName, const char* fieldName, T_DMmigrateCallback callBackFunction);
  [[nodiscard]] T_DMresult dm_migrate_field_default(const char* tableName, const char* fieldName, std::uint32_t initValue);
  // Not available: each ends the run with 0x35033.
  [[nodiscard]] T_DMresult dm_convert_table(T_TableId tableId, const T_FieldDescriptItf* fieldDescriptItf);
  [[nodiscard]] T_DMresult dm_change_persistency_level(T_TableId tableId, T_DMpersistencyLevel persistencyLevel);
  [[nodiscard]] T_DMresult dm_copy_table(T_TableId tableId, const char* tableName);
  // indices: the indexed fields' names separated by ",".
  [[nodiscard]] T_DMresult dm_create_index(const char* tableName, const char* indexName, T_IndexType type, const char* indices,
                             T_IndexSearch search, bool descending);
  // Without a mutex; null when there is no such table.
  [[nodiscard]] const CAttributeList* dm_getFieldList(T_TableId tableId);
  // RAM-disk tables (ControllerRamDisk.cpp); an existing table of the name
  // is deleted first. The reset-safe table rsTableName carries the device
  // mounted at mounthPath; maxNbrRecords of at least 1216.
  [[nodiscard]] T_DMresult dm_prepare_ramdisk(const char* deviceName, const char* mounthPath, const char* rsTableName,
                                std::uint32_t maxNbrRecords, const T_FieldDescriptItf* fields, T_TableId* tableId);
  // A file table of level E_DM_RAM_DISK with maxNbrRecords - 1200 records.
  [[nodiscard]] T_DMresult dm_create_ramdisk_table(const char* fileTableName, std::uint32_t maxNbrRecords,
                                     const T_FieldDescriptItf* fields, T_TableId* tableId);

  // Advisory locks: only these four operations look at them. A wait polls
  // every millisecond under "SEMr"; 0 tries once.
  [[nodiscard]] T_DMresult dm_table_lock(T_TableId tableId, std::uint32_t maxWaitTime);
  [[nodiscard]] T_DMresult dm_table_unlock(T_TableId tableId);
  [[nodiscard]] T_DMresult dm_lock(std::uint32_t maxWaitTime);
  [[nodiscard]] T_DMresult dm_unlock();

  // Disk and dm-directory write access (disabling flushes the cache first).
  [[nodiscard]] T_DMresult dm_enable_writing_access_to_disk();
  [[nodiscard]] T_DMresult dm_disable_writing_access_to_disk();
  [[nodiscard]] T_DMresult dm_enable_writing_access_to_dm_dir();
  [[nodiscard]] T_DMresult dm_disable_writing_access_to_dm_dir();
  // The negation of the process-wide effective flag; no lock, no init test.
  [[nodiscard]] static bool is_dm_writing_access_disabled();

  // Writes the dirty cached records of every table under "SEMw" and "SEMr".
  [[nodiscard]] T_DMresult dm_trigger_empty_cache();
  // The database wipe; ends the run (returns only while reports are captured,
  // with both mutexes given back).
  void dm_delete_tables2(bool raisePelo, bool deleteRsTables, bool deleteDmTables, bool deleteDmProtTables);
  // Keeps "SEMw": writers wait until dm_resume; the cache is written first.
  void dm_shutdown();
  void dm_suspend();
  void dm_resume();

  // Container maintenance and cache commands (ControllerContainer.cpp).
  // Checks every table file of the container's dm directory, then, when all
  // are sound, of its dmprot directory: the last failing file's code. The
  // running container is checked under both mutexes, its cache written first.
  [[nodiscard]] T_DMresult dm_checkContainer(const char* containerId);
  // The target's "config" gets the source's format as its dmprot format (or
  // the source's "config" when it has none); its dmprot directory becomes a
  // copy of the source's (0x3501E when the copy fails). Without a source the
  // target's dmprot directory is only made.
  [[nodiscard]] T_DMresult dm_completeDbContainer(const char* srcCont, const char* trgCont);
  // Removes every file below dir, keeping the directories; links are neither
  // followed nor removed.
  [[nodiscard]] T_DMresult dm_clean_directory(const char* dir);
  // Empties the cache and forgets the reset-safe tables (their buffers stay).
  [[nodiscard]] T_DMresult dm_clear_resetsafe();
  // The next start lays the pool out afresh.
  [[nodiscard]] T_DMresult dm_clean_reset_safe_area();
  // Does nothing; the message loop's request of it is an assertion.
  [[nodiscard]] T_DMresult dm_database_clean_reset(bool deleteRsTables, bool deleteDmTables, bool deleteDmProtTables);
  // Drops the cache's records, written or not.
  [[nodiscard]] T_DMresult dm_reset_cache();
  [[nodiscard]] T_DMresult dm_garbage_collection();
  // Each group of 8 bytes as "<<< " and the bytes in hexadecimal on the trace stream.
  void printParms(const void* buffer, unsigned long length);
  // "xx " per byte, lower case; String holds 3 x Length + 1 characters.
  void composeRawData(const char* bufP, char* String, unsigned long Length) const;

  // Copies the running container's path; the engine's initialisation result.
  [[nodiscard]] bool dm_getRunningContainerId(char* containerId);
  // The message loop's count of failed requests.
  void reportError(std::uint16_t msgid, int error_code);

  [[nodiscard]] CTableContainer& getTableContainer() { return tableContainer_m; }
  [[nodiscard]] const char* getFullPathDisk() const { return fullPathDisk_m; }
  [[nodiscard]] const char* getFullPathProtDisk() const { return fullPathProtDisk_m; }
  [[nodiscard]] const char* getFullPathDiskRdonly() const { return fullPathDiskRdonly_m; }
  [[nodiscard]] const char* getFullPathRamDisk() const { return fullPathRamDisk_m; }
  [[nodiscard]] const char* getCurrentDbContainer() const { return currentDbContainer_m; }
  [[nodiscard]] bool isContainerSelected() const { return containerSelected_m; }
  [[nodiscard]] CDisk& getDisk() { return disk_m; }
  [[nodiscard]] CCache* getCache() const { return dmCacheP_m; }
  [[nodiscard]] CTableFilePool& getTableFiles() { return tableFiles_m; }
  [[nodiscard]] CNotifyTable& getNotifyTable() { return notify_m; }
  [[nodiscard]] CRsMemoryPool& getRsMemoryPool() { return rsMemoryPool_m; }
  [[nodiscard]] T_DMtableIdFormat getTableIdFormat() const { return tableIdFormat_m; }
  [[nodiscard]] bool isReadWrite() const { return readWrite_m; }
  void enableDmRdonlyAccess() { dmRdonlyAccess_m = true; }
  void disableDmRdonlyAccess() { dmRdonlyAccess_m = false; }
  [[nodiscard]] std::uint32_t getErrorCount() const { return errorCount_m; }
  // The longest "SEMw" hold of the process in milliseconds.
  [[nodiscard]] static std::uint32_t getMaxWriteLockTime();

  [[nodiscard]] std::uint32_t getRecordIdx(T_RecordId id) const { return dm_recordIdx(tableIdFormat_m, id); }
  void setRecordIdx(T_RecordId& id, std::uint32_t idx) const { id = dm_packRecordIdx(tableIdFormat_m, idx); }
  [[nodiscard]] T_TableId getTableId(T_RecordId id) const { return dm_tableId(tableIdFormat_m, id); }
  void setTableId(T_RecordId& id, T_TableId table) const { id = dm_addTableId(tableIdFormat_m, id, table); }
  [[nodiscard]] static bool isCrashBitSet(T_RecordId id) { return dm_isCrashBitSet(id); }
  static void resetCrashBit(T_RecordId& id) { id &= ~DM_CRASH_BIT; }
  [[nodiscard]] std::uint32_t getTableType(T_TableId table) const { return dm_tableType(tableIdFormat_m, table); }
  [[nodiscard]] std::uint32_t getTableLoc(T_TableId table) const { return dm_tableLoc(tableIdFormat_m, table); }

  // The mutexes; writeLock and writeUnlock keep the hold statistics.
  void readLock();
  void readUnlock();
  void writeLock();
  void writeUnlock();

 private:
  // The implementations behind the wrappers; they take no mutex.
  [[nodiscard]] T_DMresult dmi_new_record(T_TableId tableId, T_RecordId* recId);
  [[nodiscard]] T_DMresult dmi_new_object(T_TableId tableId, T_RecordId* recId);
  [[nodiscard]] T_DMresult dmi_get_first_record(T_TableId tableId, T_RecordId* recId);
  [[nodiscard]] T_DMresult dmi_get_next_record(T_RecordId recordIdIn, T_RecordId* recordIdOut);
  [[nodiscard]] T_DMresult dmi_get_first_next_record(bool first, T_RecordId& ri, void* buffer);
  [[nodiscard]] T_DMresult dmi_get_record(T_RecordId recId, void* recordInfo);
  [[nodiscard]] T_DMresult dmi_get_record_where(T_TableId tableId, const T_QualArea* qual, std::uint32_t limit,
                                  std::uint32_t offset, void* recordBuffer, std::uint32_t recordBufferSize,
                                  std::uint32_t* nbrRetrievedRecords);
  [[nodiscard]] T_DMresult dmi_read_records(T_RecordId recId, std::uint32_t nbrRecords, void* buffer, T_RecordId* nextRecordId,
                              std::uint32_t* nbrRetrievedRecords);
  [[nodiscard]] T_DMresult dmi_put_record(T_RecordId recId, void* recordInfo);
  [[nodiscard]] T_DMresult dmi_update_record_where(T_TableId tableId, const T_QualArea* qual, const T_ModArea* mod);
  [[nodiscard]] T_DMresult dmi_remove_record(T_RecordId recId);
  [[nodiscard]] T_DMresult dmi_table_sync(T_TableId tableId);
  [[nodiscard]] T_DMresult dmi_class_schema(d_ClassDescription& cd, bool& diff, bool& sumcheckErrDetected, T_TableId& tableId);
  [[nodiscard]] T_DMresult dmi_create_class(d_ClassDescription& cd, T_TableId* tableId);
  [[nodiscard]] T_DMresult dmi_delete_class(const char* name);
  [[nodiscard]] T_DMresult dmi_create_description(const char* tableName, d_ClassDescription& cd);
  [[nodiscard]] T_DMresult dmi_nbr_records(T_TableId tableId, std::uint32_t* nbrRecords);
  [[nodiscard]] T_DMresult dmi_max_nbr_records(T_TableId tableId, std::uint32_t* maxNbrRecords);
  // internal: the engine's own index tables may be made.
  [[nodiscard]] T_DMresult dmi_create_table(const char* tableName, std::uint32_t maxNbrRecords,
                              const T_FieldDescriptItf* fieldDescriptItf, T_DMpersistencyLevel persistencyLevel,
                              T_TableId* tableId, bool internal);
  [[nodiscard]] bool createTableChecks(const char* tableName, std::uint32_t maxNbrRecords, T_DMpersistencyLevel level,
                                       bool internal);
  [[nodiscard]] CTable* newTable(const char* tableName, std::uint32_t maxNbrRecords, const T_FieldDescriptItf* fields,
                                 T_DMpersistencyLevel level, T_TableId& id);
  [[nodiscard]] T_DMresult dmi_table_ident(const char* tableName, T_TableId* tableId);
  [[nodiscard]] T_DMresult dmi_field_ident(T_TableId tableId, const char* fieldName, T_FieldId* fieldId);
  [[nodiscard]] T_DMresult dmi_delete_table(T_TableId tableId, bool clearData, bool localOnly);
  [[nodiscard]] T_DMresult dmi_rename_table(const char* oldTableName, const char* newTableName);
  [[nodiscard]] T_DMresult dmi_attach_to_table_change(T_TableId tableId, T_DMnotifyCallback callBackFunction,
                                        std::uint32_t userParm);
  [[nodiscard]] T_DMresult dmi_table_layout(const char* tableName, const T_FieldDescriptItf* fieldDescriptItf, bool* diff,
                              bool* convPossible, bool* sumcheckErrDetected, std::uint32_t mNbrRec);
  [[nodiscard]] T_DMresult dmi_set_max_nbr_records(T_TableId tableId, std::uint32_t maxNbrRecords);
  [[nodiscard]] T_DMresult dmi_get_record_size(T_TableId tableId, std::uint32_t* recordSize);
  [[nodiscard]] T_DMresult dmi_dettach_to_table_change(T_TableId tableId);
  [[nodiscard]] T_DMresult dmi_migrate_field(const char* tableName, const char* fieldName, T_DMmigrateCallback callBackFunction);
  [[nodiscard]] T_DMresult dmi_migrate_field_default(const char* tableName, const char* fieldName, std::uint32_t initValue);
  [[nodiscard]] T_DMresult dmi_convert_table(T_TableId tableId, const T_FieldDescriptItf* fieldDescriptItf);
  [[nodiscard]] T_DMresult dmi_change_persistency_level(T_TableId tableId, T_DMpersistencyLevel persistencyLevel);
  [[nodiscard]] T_DMresult dmi_copy_table(T_TableId tableId, const char* tableName);
  [[nodiscard]] T_DMresult dmi_create_index(const char* tableName);
  [[nodiscard]] T_DMresult dmi_completeDbContainer(const char* srcCont, const char* trgCont);
  [[nodiscard]] T_DMresult dmi_clean_directory(const char* dir);
  [[nodiscard]] T_DMresult dmi_clear_resetsafe();
  [[nodiscard]] T_DMresult dmi_clean_reset_safe_area();
  void dmi_database_clean_reset(bool deleteRsTables, bool deleteDmTables, bool deleteDmProtTables);
  [[nodiscard]] T_DMresult dmi_reset_cache();
  // dm_checkContainer's pass over one directory.
  [[nodiscard]] T_DMresult checkTableFiles(const std::string& directory, bool cleanCache, bool reportRecordSums);
  [[nodiscard]] bool dmi_table_lock(T_TableId tableId);
  [[nodiscard]] bool dmi_table_unlock(T_TableId tableId);
  [[nodiscard]] T_DMresult dmi_enable_writing_access_to_disk();
  [[nodiscard]] T_DMresult dmi_disable_writing_access_to_disk();
  [[nodiscard]] T_DMresult dmi_enable_writing_access_to_dm_dir();
  [[nodiscard]] T_DMresult dmi_disable_writing_access_to_dm_dir();
  // locksHeld: give "SEMr" and "SEMw" back before the run ends.
  void dmi_delete_tables2(bool raisePelo, bool deleteRsTables, bool deleteDmTables, bool deleteDmProtTables,
                          bool locksHeld);
  void dmi_shutdown();

  struct RequestKind;
  // Null for a kind the loop does not serve.
  [[nodiscard]] static const RequestKind* requestKind(kword kind);
  [[nodiscard]] bool serveLock(kword kind, const kword* block, T_DMresult& result);

  // The wrapper of every locked operation.
  template <typename Op>
  [[nodiscard]] T_DMresult asWriter(Op op);
  template <typename Op>
  [[nodiscard]] T_DMresult asReader(Op op);
  void requireInit() const;
  // The polling loop of the two lock operations, under "SEMr".
  template <typename Grant>
  [[nodiscard]] T_DMresult pollLock(std::uint32_t maxWaitTime, Grant grant);

  // The table of an id; null after the persistency loss named by text + id.
  [[nodiscard]] CTable* tableOrLoss(T_TableId tableId, const char* text, int line);
  // The table named name: 0x35003 when there is none, the persistency loss
  // text + id when the name has no table object.
  [[nodiscard]] T_DMresult tableByName(const char* name, const char* text, CTable*& table, T_TableId& tableId, int line);
  // Refused write access for a table's level: the recoverable text + name.
  [[nodiscard]] bool writeAllowed(const CTable& table, const char* text, int line);
  // The same report alone, where the write goes ahead all the same.
  void noteWriteWhileDisabled(const CTable& table, const char* text, int line);
  // Every dirty cached record to the table files (platform assertion
  // without a cache).
  void flushAll();
  // A trace line of a table (by id or by name): a literal, or a callable
  // that builds the text, called only when the trace takes the line.
  void trace(T_TableId tableId, CTraceLog::Type type, const char* text) const;
  void traceName(const char* name, CTraceLog::Type type, const char* text) const;
  template <class Make>
  void trace(T_TableId tableId, CTraceLog::Type type, Make make) const {
    if (CTraceLog::match(tableId) && CTraceLog::wants(type)) CTraceLog::log(std::string(make()).c_str(), type);
  }
  template <class Make>
  void traceName(const char* name, CTraceLog::Type type, Make make) const {
    if (CTraceLog::matchTableName(name) && CTraceLog::wants(type)) CTraceLog::log(std::string(make()).c_str(), type);
  }
  void printCallStack() const;
  // The folder at path "detected" in the file log, or made (CDir::makeDirLogged);
  // false where it is not there after a fault reported.
  [[nodiscard]] bool logDirectory(const char* path);
  // init's scan of the directories of the selected container.
  [[nodiscard]] bool scanContainer(bool& initCache_dm, bool& initCache_dmProt, bool recover);
  void loadContainers(T_InitValues& initval, bool& initCache_dm, bool& initCache_dmProt);
  [[nodiscard]] bool createClassChecks(const d_ClassDescription& cd);
  // The five reserved names and names that would leave the table directory.
  [[nodiscard]] static bool reservedTableName(const char* name);
  [[nodiscard]] T_DMresult ramDiskChecks(const char* name, std::uint32_t maxNbrRecords, const char* argument,
                           const char* operation);
  // A new table of its kind registered in its location's vector (id set);
  // null, nothing kept, when it cannot be made or registered.
  [[nodiscard]] CTable* insertNewFileTable(const char* name, std::uint32_t maxNbrRecords, T_DMpersistencyLevel level,
                                           const CAttributeList& attrList, T_TableId& id);
  [[nodiscard]] CTable* insertNewRsTable(const char* name, std::uint32_t maxNbrRecords, const CAttributeList& attrList,
                                         T_TableId& id);
  [[nodiscard]] bool maximumSettled(CTable& table, const d_ClassDescription& cd);
  // The ends of init for an unknown stored format.
  void unknownFormat(T_InitValues& initval, T_DMtableIdFormat format);

  CCache* dmCacheP_m;
  CDisk disk_m;
  // Before the table container: its tables close their files at destruction.
  CTableFilePool tableFiles_m;
  CTableContainer tableContainer_m;
  TContainerStat statusCurrentDbContainer_m;
  char currentDbContainer_m[DM_MAX_PATH_NAME_LEN + 1];
  char fullPathDisk_m[DM_MAX_PATH_NAME_LEN + 1];
  char fullPathProtDisk_m[DM_MAX_PATH_NAME_LEN + 1];
  char fullPathDiskRdonly_m[DM_MAX_PATH_NAME_LEN + 1];
  char fullPathRamDisk_m[DM_MAX_PATH_NAME_LEN + 1];
  char pathDisk_m[DM_MAX_PATH_NAME_LEN + 1];
  char pathProtDisk_m[DM_MAX_PATH_NAME_LEN + 1];
  CRsMemoryPool rsMemoryPool_m;
  T_DMtableIdFormat tableIdFormat_m;
  std::uint32_t errorCount_m;
  int nbrTableLocks_m;
  bool globalLock_m;
  CNotifyTable notify_m;
  bool initResult_m;
  bool initDone_m;
  bool isShutdown_m;
  std::uint32_t readMutexId_m;
  std::uint32_t writeMutexId_m;
  bool onlyResetSafeSupport_m;
  bool readWrite_m;
  bool dmRdonlyAccess_m;
  // A container was selected by this open (the paths name it).
  bool containerSelected_m;
};

// Makes the mount directory, mounts the RAM device there (asking the file
// system to make it over memory when there is none) and removes the
// directory again: 1, 17 when the device cannot be made, 29 when the mount fails.
[[nodiscard]] int createRamDiskFile(const char* deviceName, const char* mountPath, void* memory, std::uint32_t size);

template <typename Op>
T_DMresult CController::asWriter(Op op) {
  requireInit();
  writeLock();
  readLock();
  const T_DMresult result = op();
  readUnlock();
  writeUnlock();
  return result;
}

template <typename Op>
T_DMresult CController::asReader(Op op) {
  requireInit();
  readLock();
  const T_DMresult result = op();
  readUnlock();
  return result;
}

#endif
