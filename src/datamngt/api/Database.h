// The object database of one container directory: it owns one engine and
// the engine's cache-flush task "tran", opens the container read-write or
// read-only, registers the database's "dm" debug commands at every open, and
// flushes and closes it; a closed database may be opened again. Its static
// members read and write the descriptive keys of any container's "config"
// file without opening the database.
//
// The first database object constructed is instance() and its engine is the
// process's global engine (dataMgnt_g), on which the flat dm_ functions and
// the debug commands work, whichever database is opened later.
#ifndef KELDO_DATAMNGT_API_DATABASE_H
#define KELDO_DATAMNGT_API_DATABASE_H

#include <cstdint>

#include "datamngt/api/ExitSafe.h"
#include "datamngt/core/Cache.h"
#include "datamngt/core/ClassDescription.h"
#include "datamngt/core/Controller.h"
#include "datamngt/core/InitValues.h"
#include "datamngt/error/dm_types.h"

// The start-up values of an engine when open is given none.
T_InitValues defaultInitValues();

class d_Database {
 public:
  enum AccessStatus { readWrite = 0, readOnly = 1 };

  // Closed; the first object of the process becomes instance() and, while
  // there is no global engine yet, gives it its engine and the "dm" commands.
  d_Database();
  d_Database(const d_Database&) = delete;
  d_Database& operator=(const d_Database&) = delete;
  // Closes an open database; at process exit it leaves everything as it is.
  virtual ~d_Database();

  // The first database object, made here when none was ever constructed.
  static d_Database* instance();

  // Without values: the defaults on the named container (then also the
  // fallback); with values: an empty name, the containers taken from values
  // (whose MaxNbrRecords becomes the limit of the container's format). Open
  // twice aborts.
  void open(const char* databaseName, AccessStatus access, T_InitValues* values = nullptr);
  // Writes every dirty cached record and closes; closed twice aborts.
  void close();
  // Writes every dirty cached record of all tables.
  void flushCache();
  // Suspends the flush task, then withdraws disk write access.
  std::uint32_t disableWriteAccess();
  std::uint32_t enableWriteAccess();
  [[nodiscard]] bool is_dm_writing_access_disabled() const;
  // The class description of a stored table.
  std::uint32_t getClassDescription(const char* tableName, d_ClassDescription& cd);
  // The running container (101 bytes) and the engine's initialisation result.
  [[nodiscard]] bool getRunningContainerId(char* containerId);

  // Keys of a named container's "config" file; each returns 0. A missing
  // directory is made first. Texts out take 64 characters and the NUL.
  static std::uint32_t getDatabaseVersion(const char* containerId, char* version, char* name);
  static std::uint32_t setDatabaseVersion(const char* containerId, const char* version, const char* name);
  static std::uint32_t getDatabaseShelfNt(const char* containerId, char* shelf, char* nt);
  static std::uint32_t setDatabaseShelfNt(const char* containerId, const char* shelf, const char* nt);
  static std::uint32_t getDatabaseFormat(const char* containerId, char* format);
  static std::uint32_t setDatabaseFormat(const char* containerId, const char* format);
  static std::uint32_t getDatabaseTableIdFormat(const char* containerId, T_DMtableIdFormat* format);
  // Sets "tableIdFormat" and "dmProtTableIdFormat"; a trailing '/' is accepted.
  static std::uint32_t setDatabaseTableIdFormat(const char* containerId, T_DMtableIdFormat format);

  // The same keys of the running container of this open database.
  std::uint32_t getDatabaseVersion(char* version, char* name);
  std::uint32_t setDatabaseVersion(const char* version, const char* name);
  std::uint32_t getDatabaseShelfNt(char* shelf, char* nt);
  std::uint32_t setDatabaseShelfNt(const char* shelf, const char* nt);
  std::uint32_t getDatabaseFormat(char* format);
  std::uint32_t setDatabaseFormat(const char* format);
  std::uint32_t getDatabaseTableIdFormat(T_DMtableIdFormat* format);
  std::uint32_t setDatabaseTableIdFormat(T_DMtableIdFormat format);

  CController* getEngine() const { return dataMgnt_m.get(); }
  [[nodiscard]] bool isOpen() const { return open_m; }
  AccessStatus getAccessStatus() const { return accessStatus_m; }

 private:
  friend class d_ExtentBase;

  d_ExitSafe<CController> dataMgnt_m;
  AccessStatus accessStatus_m;
  bool open_m;
  d_ExitSafe<CEmptyCacheWatchdog> cacheWatchdog_m;

  static d_Database* instance_m;
};

// The "dm" command set lives in the debug layer above the database, which
// installs these hooks: build makes the set once, over the first database
// object's engine and the database's version text; cmd and help are the
// set's command and help routines. Without hooks "dm" answers nothing.
struct T_dmDebugHooks {
  void (*build)(CController* controller, const char* datamngtVersion);
  std::uint32_t (*cmd)(char* line, int* index, char* cmdWord);
  void (*help)();
};
void dm_installDebugHooks(const T_dmDebugHooks& hooks);
// The "dm" module routines registered at every open.
std::uint32_t dm_trb_cmd(char* line, int* index, char* cmdWord);
void dm_trb_help();

#endif
