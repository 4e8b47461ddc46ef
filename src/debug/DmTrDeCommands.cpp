// The "dm" commands other than the DML statements.
#include <cstring>
#include <string>

#include "datamngt/api/DmFlat.h"
#include "datamngt/core/Attribute.h"
#include "datamngt/core/Cache.h"
#include "datamngt/core/Controller.h"
#include "datamngt/core/GarbageCollect.h"
#include "datamngt/core/ResultText.h"
#include "datamngt/core/Table.h"
#include "datamngt/core/TableName.h"
#include "datamngt/core/TraceLog.h"
#include "datamngt/error/DmTrace.h"
#include "datamngt/error/Error.h"
#include "debug/DmTrDe.h"
#include "debug/dml/DML.h"
#include "debug/dml/DmExport.h"
#include "debug/sql/SQL.h"
#include "debug/xml/XML.h"
#include "platform/common/run_stop.h"
#include "platform/fsapi/File.h"
#include "platform/fshost/fs_error_text.h"

namespace {

// The number of records pt prints when the command gives no count.
constexpr unsigned defaultCount = 100;
// Room for a container id of up to 100 characters plus its terminating zero; the buffers are
// zeroed so what is printed always ends.
constexpr std::size_t containerBufferSize = 101;
// Passed as the buffer's size through the size argument of dm_getRedundancyPaths.
constexpr std::size_t redundancyBufferSize = 202;
// The user parameter given to dm_attach_to_table_change, so that notifyTrace is called back with
// it.
constexpr std::uint32_t notifyTraceUser = 66;
// The result whose error text notifyTrace prints when the notify table is already full, before any
// attach is tried.
constexpr T_DMresult DM_ERR_NOTIFY_ATTACH = 0x3501D;

// An option word begins with '/': in "pt /x T1", "/x" is the option (optionOf gives 'x') and "T1"
// the table.
bool isOption(const std::string& word) { return !word.empty() && word[0] == '/'; }

// One field of pt: its value as text.
std::string ptValue(const dmexport::RecordImage& image, const CAttribute& field, bool hex) {
  // A string is shown as text only if the hex option is off and every byte is printable ASCII (32
  // to 126). Otherwise its bytes are shown in hex, prefixed with "0x" only when the hex option is
  // off, because printRecord already writes ":0x" in hex mode.
  const T_DMfieldType type = field.getType();
  if (type == E_DM_STRING || type == E_DM_BINARY_STRING) {
    const std::string text = image.text(field);
    bool printable = !hex;
    for (char c : text) {
      const unsigned char u = static_cast<unsigned char>(c);
      if (u < 32 || u > 126) printable = false;
    }
    if (printable) return text;
    return (hex ? "" : "0x") + dmexport::hexBytes(image.bytes(field));
  }
  // A non-string field is shown from its stored bits. In hex mode it is dm_hex of them. A char is
  // shown as itself when printable, else as chr(n) (bits 10 give "chr(10)"). Signed types are
  // converted through signedValue, and the rest are printed unsigned.
  const std::uint32_t bits = image.bits(field);
  if (hex) return dm_hex(bits);
  if (type == E_DM_CHAR) return bits >= 32 && bits <= 126 ? std::string(1, static_cast<char>(bits))
                                                           : "chr(" + std::to_string(bits) + ")";
  if (dmexport::isSigned(type)) return std::to_string(dmexport::signedValue(type, bits));
  return std::to_string(bits);
}

}  // namespace

// Every caller returns at once on false, so a name that is too long leads to nothing but this
// message.
bool CDmTrDe::nameFits(const std::string& name) {
  if (name.size() <= DM_MAX_TABLE_NAME_SIZE) return true;
  dbg_m << "table name(" << name.c_str() << ") too long" << endl;
  return false;
}

// Hands the session to the SQL command loop, which writes to the same console stream.
void CDmTrDe::cmd_sql() { CSQL(controllerP_m).handleCommands(dbg_m); }

// The file name is the only argument; dml2table runs it and reports either success or the line of
// the parse error.
void CDmTrDe::cmd_loaddml() {
  std::string file;
  if (!getStr(file)) {
    dbg_m << "Wrong argument given for " << cmd_m << endl;
    return;
  }
  CDML(controllerP_m).dml2table(file.c_str(), dbg_m);
}

void CDmTrDe::cmd_table2dml() {
  std::string file;
  std::string table;
  if (!getStr(file)) {
    dbg_m << "FileName missing for " << cmd_m << endl;
    return;
  }
  char option = 's';
  bool found = getStr(table);
  if (found && isOption(table)) {
    option = optionOf(table);
    found = getStr(table);
  }
  if (!found) {
    dbg_m << "Wrong argument given for " << cmd_m << endl;
    return;
  }
  // The length is checked only after all words are read, so a missing table is reported first.
  if (!nameFits(table)) return;
  CDML(controllerP_m).table2dml(table.c_str(), file.c_str(), option, dbg_m);
}

// The table name is passed as both the table and its name, and the output path is "data/" followed
// by the table name.
void CDmTrDe::cmd_table2xml() {
  std::string table;
  if (!getStr(table)) {
    dbg_m << "FileName missing for " << cmd_m << endl;
    return;
  }
  if (!nameFits(table)) return;
  std::string option;
  // The optional option word is held to the same length bound as a table name; optionOf turns an
  // absent or non-'/' word into 's'.
  if (getStr(option) && !nameFits(option)) return;
  // A table refused or a file not written is said on the console by table2xml itself.
  static_cast<void>(
      CXML(controllerP_m).table2xml(table.c_str(), table.c_str(), ("data/" + table).c_str(), optionOf(option), dbg_m));
}

void CDmTrDe::cmd_db2xml() {
  std::string option;
  if (getStr(option) && !nameFits(option)) return;
  // The whole database goes under "xml", with the option taken as in table2xml.
  CXML(controllerP_m).db2xml("xml", optionOf(option), dbg_m);
}

// Three words are needed in order, and only the first missing one is named.
void CDmTrDe::cmd_table2sql() {
  std::string file, table, database;
  if (!getStr(file)) {
    dbg_m << "FileName missing for " << cmd_m << endl;
  } else if (!getStr(table)) {
    dbg_m << "tableName missing for " << cmd_m << endl;
  } else if (!getStr(database)) {
    dbg_m << "Database name or tablespace name missing for " << cmd_m << endl;
  } else {
    CSQL(controllerP_m).db2sql(file.c_str(), table.c_str(), database.c_str(), dbg_m);
  }
}

void CDmTrDe::cmd_db2sql() {
  std::string file, database;
  if (!getStr(file)) {
    dbg_m << "FileName missing for " << cmd_m << endl;
  } else if (!getStr(database)) {
    dbg_m << "Database name or tablespace name missing for " << cmd_m << endl;
  } else {
    // Same as table2sql but with no table name passed.
    CSQL(controllerP_m).db2sql(file.c_str(), nullptr, database.c_str(), dbg_m);
  }
}

void CDmTrDe::cmd_loadsql() {
  std::string file;
  if (!getStr(file)) {
    dbg_m << "FileName missing for " << cmd_m << endl;
  } else {
    CSQL(controllerP_m).sql2dm(file.c_str(), dbg_m);
  }
}

// With no word the logging state is reported. A non-empty refusal for "on" or "clear" stops the
// command before anything changes. "on" clears the log before enabling it.
void CDmTrDe::cmd_errLog() {
  std::string option;
  const bool given = getStr(option);
  // "on" and "clear" remove the file first: never a file of the session.
  const std::string refusal =
      option == "on" || option == "clear" ? dm_diagnosticsRefusal(dmErrorLogName) : std::string();
  if (!given) {
    dbg_m << (CError::isErrorLogging() ? "Error logging enabled" : "Error logging disabled") << endl;
  } else if (!refusal.empty()) {
    dbg_m << refusal.c_str() << ": not written" << endl;
  } else if (option == "on") {
    CError::clearErrorLog();
    CError::enableErrorLogging();
    dbg_m << "Error logging on" << endl;
  } else if (option == "off") {
    CError::disableErrorLogging();
    dbg_m << "Error logging off" << endl;
  } else if (option == "clear") {
    CError::clearErrorLog();
    dbg_m << "Error log file cleared" << endl;
  } else {
    dbg_m << "Unknown option" << endl;
  }
}

// A toggle. Turning it off puts the database trace back on dm_trcStream_g, since while the flag
// was on each entry redirected it to the caller's stream. Turning it on only sets the flag.
void CDmTrDe::cmd_callerTracing() {
  if (callerTracingOn_m) {
    dm_trc_g = &dm_trcStream_g;
    dbg_m << "caller tracing off" << endl;
    callerTracingOn_m = false;
  } else {
    dbg_m << "caller tracing on" << endl;
    callerTracingOn_m = true;
  }
}

void CDmTrDe::cmd_getRunningContainer() {
  char container[containerBufferSize] = {};
  if (dm_getRunningContainerId(container)) {
    dbg_m << container << endl;
  } else {
    dbg_m << "dm_getRunningContainer returns false" << endl;
  }
}

// The size goes in as the whole buffer, so the call knows how much it may fill.
void CDmTrDe::cmd_getRedundancyPaths() {
  char paths[redundancyBufferSize] = {};
  std::size_t size = sizeof paths;
  if (dm_getRedundancyPaths(paths, &size)) {
    dbg_m << paths << endl;
  } else {
    dbg_m << "dm_getRedundancyPaths returns false" << endl;
  }
}

// The cache part is printed only when the controller has a cache.
void CDmTrDe::cmd_memUsage() {
  controllerP_m->printMemUSage(dbg_m);
  controllerP_m->getRsMemoryPool().printMemUsage(dbg_m);
  if (controllerP_m->getCache() != nullptr) controllerP_m->getCache()->printMemUsage(dbg_m);
  controllerP_m->getTableContainer().printMemUsage(dbg_m);
}

// Only a given nonzero value asks for a reset: "pWriteLockInfo 1" resets, while "pWriteLockInfo"
// or "pWriteLockInfo 0" only prints.
void CDmTrDe::cmd_pWriteLockInfo() {
  std::uint32_t reset = 0;
  const bool given = getVal(&reset);
  CController::printMaxWriteLockInfo(dbg_m, given && reset != 0);
}

// An argument must name an existing directory: reading a missing container
// would create its "config" file.
bool CDmTrDe::containerArgument(std::string& container, const char* failure) {
  // A given word must fit DM_MAX_PATH_NAME_LEN and exist as a directory. looked starts at 1, and a
  // value other than 1 that is not an absence is the host's reason, added after the failure text.
  if (getStr(container)) {
    int looked = 1;
    if (container.size() <= DM_MAX_PATH_NAME_LEN && FsDirectory::exist(container.c_str(), looked)) return true;
    // A look the host refused is named with its reason, never taken for a container that is not there.
    dbg_m << failure;
    if (looked != 1 && !fsSaysAbsent(looked)) dbg_m << ": " << fsErrorText(looked).c_str();
    dbg_m << endl;
    return false;
  }
  // With no word, the running container is used, and failing to read it is its own message.
  char running[containerBufferSize] = {};
  if (!dm_getRunningContainerId(running)) {
    dbg_m << "Unable to read the current container" << endl;
    return false;
  }
  container = running;
  return true;
}

// Both buffers have room for DM_VERSION_LEN characters and are zeroed, so they print as terminated
// strings even if left short.
void CDmTrDe::cmd_dbVer() {
  const char* failure = "Unable to read the version";
  std::string container;
  if (!containerArgument(container, failure)) return;
  char version[DM_VERSION_LEN + 1] = {};
  char name[DM_VERSION_LEN + 1] = {};
  if (dm_getDatabaseVersion(container.c_str(), version, name) != DM_OK) {
    dbg_m << failure << endl;
    return;
  }
  dbg_m << "database container(" << container.c_str() << ") : name(" << name << "), version(" << version << ")"
        << endl;
}

void CDmTrDe::cmd_dbTableIdFormat() {
  const char* failure = "Unable to read the format";
  std::string container;
  if (!containerArgument(container, failure)) return;
  // Starts at the legacy format and is printed as its number.
  T_DMtableIdFormat format = E_DM_LEGACY_TABLE_ID_FORMAT;
  if (dm_getDatabaseTableIdFormat(container.c_str(), &format) != DM_OK) {
    dbg_m << failure << endl;
    return;
  }
  dbg_m << "database container(" << container.c_str() << ") : tableId format("
        << static_cast<unsigned long>(format) << ")" << endl;
}

void CDmTrDe::cmd_dbFormat() {
  const char* failure = "Unable to read the format";
  std::string container;
  if (!containerArgument(container, failure)) return;
  char format[DM_VERSION_LEN + 1] = {};
  if (dm_getDatabaseFormat(container.c_str(), format) != DM_OK) {
    dbg_m << failure << endl;
    return;
  }
  dbg_m << "db format(" << format << ")" << endl;
}

// With no name the whole table container is printed; otherwise the table is looked up by name.
void CDmTrDe::cmd_pti() {
  std::string name;
  if (!getStr(name)) {
    dbg_m << controllerP_m->getTableContainer();
    return;
  }
  if (!nameFits(name)) return;
  T_TableId id = C_FREE_TABLE;
  const CTable* table = dmexport::tableNamed(*controllerP_m, name.c_str(), id);
  if (table != nullptr) {
    dbg_m << *table;
  } else {
    dbg_m << name.c_str() << " unknown" << endl;
  }
}

void CDmTrDe::cmd_ptn() { controllerP_m->getTableContainer().printNames(dbg_m); }

void CDmTrDe::cmd_rename_table() {
  std::string oldName, newName;
  if (!getStr(oldName) || !getStr(newName)) {
    dbg_m << "usage: renDataStruct oldName newName" << endl;
    return;
  }
  if (!nameFits(oldName) || !nameFits(newName)) return;
  // A new name that dm_checkCreateName rejects is reported as DM_ERR_INVALID_TABLE_NAME and no
  // rename is tried; any failure is printed as its result in hex.
  const T_DMresult result =
      dm_checkCreateName(newName.c_str()) != DM_OK ? DM_ERR_INVALID_TABLE_NAME
                                                   : dm_rename_table(oldName.c_str(), newName.c_str());
  if (result != DM_OK) {
    dbg_m << "Rename failed: 0x" << dm_hex(result).c_str() << endl;
  } else {
    dbg_m << "Data structure renamed." << endl;
  }
}

void CDmTrDe::cmd_trt() {
  std::string name;
  if (!getStr(name)) {
    dbg_m << "missing option" << endl;
    return;
  }
  if (!nameFits(name)) return;
  // setTableName answering false means no further table can be traced; either way, a reason for
  // the file trace staying in memory follows.
  dbg_m << (CTraceLog::setTableName(name.c_str()) ? "trace on" : "max. trace reached") << endl;
  tellTraceRefusal();
}

void CDmTrDe::cmd_trr() {
  std::string name;
  if (!getStr(name)) {
    dbg_m << "missing option" << endl;
    return;
  }
  if (!nameFits(name)) return;
  if (CTraceLog::remTableName(name.c_str())) {
    dbg_m << "trace off for " << name.c_str() << endl;
  } else {
    dbg_m << "traces already disabled for table " << name.c_str() << endl;
  }
}

void CDmTrDe::cmd_trf() {
  std::uint32_t size = 0;
  if (!getVal(&size)) {
    dbg_m << "missing option" << endl;
    return;
  }
  // Changing the size can leave the file trace in memory, hence the refusal report after it.
  CTraceLog::setSize(size);
  tellTraceRefusal();
}

void CDmTrDe::tellTraceRefusal() {
  if (!CTraceLog::fileRefusal().empty()) dbg_m << CTraceLog::fileRefusal().c_str() << endl;
}

void CDmTrDe::cmd_try() {
  std::uint32_t type = 0;
  if (!getVal(&type)) {
    dbg_m << "missing option" << endl;
    return;
  }
  // The type is passed to CTraceLog as given, with no range check here.
  CTraceLog::setType(type);
}

void CDmTrDe::cmd_tri() { CTraceLog::info(&dbg_m); }

void CDmTrDe::cmd_tro() {
  CTraceLog::off();
  dbg_m << "trace off" << endl;
}

void CDmTrDe::cmd_rsPool() { dbg_m << controllerP_m->getRsMemoryPool(); }

// Every form ends the run through the persistency-loss report.
void CDmTrDe::cmd_clean() {
  std::string what;
  // All three kinds start selected and each word clears the other two. For example, "clean rs"
  // calls dm_delete_tables2(1, 1, 0, 0), while an unknown word returns before anything is deleted.
  bool rs = true, dm = true, dmprot = true;
  if (!getStr(what)) {
    dbg_m << "delete all tables" << endl;
  } else if (what == "dm") {
    dbg_m << "delete dm tables" << endl;
    rs = dmprot = false;
  } else if (what == "dmprot") {
    dbg_m << "delete dmProt tables" << endl;
    rs = dm = false;
  } else if (what == "rs") {
    dbg_m << "delete reset safe tables" << endl;
    dm = dmprot = false;
  } else {
    dbg_m << "Unknown option" << endl;
    return;
  }
  dm_delete_tables2(1, rs ? 1 : 0, dm ? 1 : 0, dmprot ? 1 : 0);
}

// Each call flips the global garbage-collection flag; no message is printed.
void CDmTrDe::cmd_dm_gc() { doGc_g = !doGc_g; }

void CDmTrDe::cmd_notify() { dbg_m << controllerP_m->getNotifyTable(); }

void CDmTrDe::cmd_notifyTrace() {
  // Capacity is checked first, so a full table is reported without trying to attach.
  if (controllerP_m->getNotifyTable().size() >= DM_MAX_NOTIFY_REG) {
    dbg_m << dm_error(DM_ERR_NOTIFY_ATTACH) << endl;
    return;
  }
  const T_DMresult result = dm_attach_to_table_change(C_FREE_TABLE, notifyTrace, notifyTraceUser);
  if (result != DM_OK) {
    dbg_m << dm_error(result) << endl;
    return;
  }
  dbg_m << "Route all notifications to trace" << endl;
}

// The form is pt [/option] table [start [count]]. With start 5 and count 2, it prints the first
// two records the walk meets whose index is at least 5.
void CDmTrDe::cmd_pt() {
  std::string word;
  if (!getStr(word)) {
    dbg_m << "No argument given for " << cmd_m << endl;
    return;
  }
  char option = 's';
  if (isOption(word)) {
    option = optionOf(word);
    if (!getStr(word)) {
      dbg_m << "Not enough arguments given for " << cmd_m << endl;
      return;
    }
  }
  std::uint32_t start = 0;
  std::uint32_t count = defaultCount;
  // A count not given keeps the default.
  if (getVal(&start)) static_cast<void>(getVal(&count));
  // The name is checked only after every argument has been read.
  if (!nameFits(word)) return;
  T_TableId id = C_FREE_TABLE;
  // The name must resolve to an id and that id must name a table in the container before the walk
  // starts.
  if (dm_table_ident(word.c_str(), &id) != DM_OK) {
    dbg_m << "invalid table name" << endl;
    return;
  }
  if (!tableExists(id)) return;
  std::uint32_t printed = 0;
  // False is the walk's stop at the count or at a stop request: a walk the
  // engine cannot go on with is its own persistency-loss report.
  static_cast<void>(dmexport::forEachRecord(id, [&](T_RecordId record) {
    // A stop asked for (a stop signal, the console's output lost) ends the print.
    if (run_stop_pending() != 0) return false;
    // Records before start are skipped before the count is checked, so skipped records never use
    // up the count.
    if (controllerP_m->getRecordIdx(record) < start) return true;
    // Reaching the count stops the walk instead of skipping the rest one by one.
    if (printed == count) return false;
    printRecord(record, option);
    ++printed;
    return true;
  }));
}

// A record that cannot be read prints nothing, not even the line of stars. In hex mode ('x') the
// separator is ":0x" and values come from ptValue in hex.
void CDmTrDe::printRecord(T_RecordId record, char option) {
  dmexport::RecordImage image;
  const CTable* table = dmexport::readRecord(*controllerP_m, record, image);
  if (table == nullptr) return;
  const CAttributeList& list = table->getAttrList();
  for (std::uint32_t i = 0; i < list.getNbrOfAttr(); ++i) {
    const CAttribute* field = list.getAttribute(static_cast<unsigned long>(i));
    dbg_m << field->getName() << (option == 'x' ? ":0x" : " : ") << ptValue(image, *field, option == 'x').c_str()
          << endl;
  }
  dbg_m << "*************************" << endl;
}

bool CDmTrDe::tableExists(std::uint32_t tableId) {
  // Ids above 0xFFFF are refused before the container, indexed by T_TableId, is looked at.
  if (tableId <= 0xFFFF && controllerP_m->getTableContainer()[static_cast<T_TableId>(tableId)] != nullptr)
    return true;
  dbg_m << "tableId=0x" << dm_hex(tableId).c_str() << " does not exist." << endl;
  return false;
}

void CDmTrDe::cmd_dm_table_lock() {
  std::uint32_t tableId = 0, wait = 0;
  if (!getVal(&tableId) || !getVal(&wait)) {
    dbg_m << "Wrong argument given for " << cmd_m << endl;
    return;
  }
  // Existence is checked on the low 16 bits, and the lock gets the id cast to T_TableId; both a
  // table id and a wait value are required.
  if (!tableExists(tableId & 0xFFFF)) return;
  dbg_m << (dm_table_lock(static_cast<T_TableId>(tableId), wait) == DM_OK ? "Lock obtained " : "Lock failed (timeout) ")
        << endl;
}

void CDmTrDe::cmd_dm_table_unlock() {
  std::uint32_t tableId = 0;
  if (!getVal(&tableId)) {
    dbg_m << "Wrong argument given for " << cmd_m << endl;
    return;
  }
  if (!tableExists(tableId & 0xFFFF)) return;
  dbg_m << (dm_table_unlock(static_cast<T_TableId>(tableId)) == DM_OK ? "Unlock obtained " : "Unlock failed ") << endl;
}

void CDmTrDe::cmd_dm_lock() {
  std::uint32_t wait = 0;
  if (!getVal(&wait)) {
    dbg_m << "Wrong argument given for " << cmd_m << endl;
    return;
  }
  // wait is passed straight to dm_lock, and any result other than DM_OK is reported as a timeout.
  dbg_m << (dm_lock(wait) == DM_OK ? "Lock obtained " : "Lock failed (timeout) ") << endl;
}

void CDmTrDe::cmd_dm_unlock() { dbg_m << (dm_unlock() == DM_OK ? "Unlock obtained " : "Unlock failed ") << endl; }

// With no word the cache is printed if there is one. "flush" syncs every table through
// C_FREE_TABLE. "timeout" with a value sets it and without one prints it. The "clear" message is
// printed even when there is no cache.
void CDmTrDe::cmd_cache() {
  std::string what;
  CCache* cache = controllerP_m->getCache();
  if (!getStr(what)) {
    if (cache != nullptr) dbg_m << *cache;
  } else if (what == "clear") {
    if (cache != nullptr) cache->init();
    dbg_m << "Cache cleared - write or delete records are lost" << endl;
  } else if (what == "usage") {
    controllerP_m->getTableContainer().printCacheUsage(dbg_m);
  } else if (what == "flush") {
    if (const T_DMresult result = dm_table_sync(C_FREE_TABLE); result != DM_OK) {
      dbg_m << dm_error(result) << endl;
      return;
    }
    dbg_m << "Cache flushed - write and delete records are synchronized on disk" << endl;
  } else if (what == "timeout") {
    std::uint32_t seconds = 0;
    if (getVal(&seconds)) {
      CEmptyCacheWatchdog::setTimeout(seconds);
      dbg_m << "Cache flush timeout changed" << endl;
    } else {
      dbg_m << "Current cache flush timeout: " << static_cast<unsigned long>(CEmptyCacheWatchdog::getTimeout())
            << " seconds" << endl;
    }
  } else {
    dbg_m << "Unknown option" << endl;
  }
}

// The disk state is printed after every form, including after an unknown option.
void CDmTrDe::cmd_diskWriteControl() {
  std::string what;
  if (getStr(what)) {
    if (what == "on" || what == "off") {
      controllerP_m->getDisk().setWriteControl(what == "on");
    } else {
      dbg_m << "Unknown option" << endl;
    }
  }
  dbg_m << controllerP_m->getDisk();
}

namespace {

// Pairs an enable and a disable call with the text naming what they switch.
struct WriteSwitch {
  T_DMresult (*enable)();
  T_DMresult (*disable)();
  const char* what;
};

}  // namespace

void CDmTrDe::cmd_diskWrite() {
  static const WriteSwitch disk = {dm_enable_writing_access_to_disk, dm_disable_writing_access_to_disk,
                                   "writing access to disk"};
  static const WriteSwitch dmdir = {dm_enable_writing_access_to_dm_dir, dm_disable_writing_access_to_dm_dir,
                                    "writing access to /dm directory"};
  // One routine serves both commands: the word "diskWrite" picks the disk switch, and any other
  // word picks the /dm directory switch.
  const WriteSwitch& sw = cmd("diskWrite") ? disk : dmdir;
  std::string what;
  if (getStr(what)) {
    if (what == "enable" || what == "disable") {
      const bool enable = what == "enable";
      const T_DMresult result = enable ? sw.enable() : sw.disable();
      dbg_m << (enable ? "Enable " : "Disable ") << sw.what << (result == DM_OK ? " obtained " : " failed ") << endl;
    } else {
      dbg_m << "Unknown option" << endl;
      // An unknown word ends the command without printing the disk state; no word just prints it.
      return;
    }
  }
  dbg_m << controllerP_m->getDisk();
}

// cmd_m still holds "dmdirWrite", so cmd_diskWrite picks the /dm directory switch.
void CDmTrDe::cmd_dmdirWrite() { cmd_diskWrite(); }

void CDmTrDe::cmd_helpCP() { printCommandParsingHelp(); }

void CDmTrDe::cmd_sstIntercept() {
  std::string what;
  // With no word the command does nothing.
  if (!getStr(what)) return;
  if (what == "CErrorBegin") {
    CError::sstInterceptBegin();
    dbg_m << "CError sst intercept bBgin" << endl;
  } else if (what == "CErrorEnd") {
    std::uint32_t number = 0;
    // sstInterceptEnd fills number, which is then printed.
    CError::sstInterceptEnd(number);
    dbg_m << "CError sst intercept " << static_cast<unsigned long>(number) << " End" << endl;
  } else {
    dbg_m << "Error CError sst intercept - unknown" << endl;
  }
}
