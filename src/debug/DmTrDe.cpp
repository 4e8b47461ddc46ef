/*
 * Runs the database's debug command set. The console dispatcher calls executeCmd, which keeps the
 * line, scan index and command word for the getStr, getVal and cmd helpers and then runs
 * handleCmd. CDmTrDe looks the word up in a fixed table of member handlers; when no word matches,
 * it passes the whole line to the dm_ statement parser. dmTraceAndDebug builds one set per process
 * as a function-local static, and instance() reaches it. dm_installDebugSet hands the database
 * three hooks that build the set, run a command on it and print its help, so a command that
 * arrives before the set is built is answered with 0.
 */
#include "debug/DmTrDe.h"

#include <cstring>

#include "datamngt/api/Database.h"
#include "datamngt/api/DmFlat.h"
#include "datamngt/core/Controller.h"
#include "datamngt/core/ResultText.h"
#include "datamngt/error/DmTrace.h"
#include "debug/dml/DmLexReader.h"
#include "platform/log/MigrDbgDispatch.h"
#include "platform/trace/dbg_scan.h"

namespace datamngt {

CTrDe::CTrDe() : idxP_m(nullptr), parms_m(nullptr), cmd_m(nullptr) {}

CTrDe::~CTrDe() = default;

std::uint32_t CTrDe::executeCmd(char* Str, int* IdxP, char* Cmd) {
  // Kept only until the next command; the helpers read from them and step the index through the
  // line.
  parms_m = Str;
  idxP_m = IdxP;
  cmd_m = Cmd;
  // A command says its own outcome on the console; the dispatcher is told 1,
  // "handled", whatever it answered.
  static_cast<void>(handleCmd());
  return 1;
}

// An exact, case-sensitive match; when there is no command word, nothing matches.
bool CTrDe::cmd(const char* text) const { return cmd_m != nullptr && std::strcmp(cmd_m, text) == 0; }

// A longer word would be cut by the scanner: it counts as missing instead.
bool CTrDe::getStr(std::string& word) {
  std::string whole;
  // The next word is read whole first, so its length is known before the scanner copies it into a
  // fixed buffer.
  if (MigrDbgDispatch::getSubstrings(parms_m, whole, *idxP_m) == 0) return false;
  if (whole.size() >= static_cast<std::size_t>(DBG_SCANSTR_SIZE)) {
    ++*idxP_m;
    return false;
  }
  char text[DBG_SCANSTR_SIZE];
  if (dbg_scanstr(parms_m, idxP_m, text) != 0) return false;
  word = text;
  return true;
}

bool CTrDe::getVal(std::uint32_t* value) {
  int number = 0;
  if (dbg_scanint(parms_m, idxP_m, &number) != 0) return false;
  *value = static_cast<std::uint32_t>(number);
  return true;
}

}  // namespace datamngt

CDmTrDe* CDmTrDe::instance_m = nullptr;
// A reference to the global flag, so switching it through the class switches dm_callerTracingOn_g
// itself.
bool& CDmTrDe::callerTracingOn_m = dm_callerTracingOn_g;

CDmTrDe::CDmTrDe(CController* controller, const char* datamngtVersion)
    : controllerP_m(controller), datamngtVersion_m(datamngtVersion != nullptr ? datamngtVersion : "") {
  // Only the first set built becomes the instance; later ones leave it unchanged. A null version
  // is kept as an empty text.
  if (instance_m == nullptr) instance_m = this;
}

// Nothing to give back: the set is destroyed at process exit, when the
// executive must not be called any more.
CDmTrDe::~CDmTrDe() = default;

// handleCmd searches this table in order, and the first entry whose word matches the command word
// exactly wins; "renDataStruct" runs cmd_rename_table.
const CDmTrDe::CommandEntry CDmTrDe::commands_m[] = {
    {"sql", &CDmTrDe::cmd_sql},
    {"loaddml", &CDmTrDe::cmd_loaddml},
    {"table2dml", &CDmTrDe::cmd_table2dml},
    {"table2xml", &CDmTrDe::cmd_table2xml},
    {"db2xml", &CDmTrDe::cmd_db2xml},
    {"table2sql", &CDmTrDe::cmd_table2sql},
    {"db2sql", &CDmTrDe::cmd_db2sql},
    {"loadsql", &CDmTrDe::cmd_loadsql},
    {"errLog", &CDmTrDe::cmd_errLog},
    {"callerTracing", &CDmTrDe::cmd_callerTracing},
    {"getRunningContainer", &CDmTrDe::cmd_getRunningContainer},
    {"getRedundancyPaths", &CDmTrDe::cmd_getRedundancyPaths},
    {"memUsage", &CDmTrDe::cmd_memUsage},
    {"pWriteLockInfo", &CDmTrDe::cmd_pWriteLockInfo},
    {"dbVer", &CDmTrDe::cmd_dbVer},
    {"dbTableIdFormat", &CDmTrDe::cmd_dbTableIdFormat},
    {"dbFormat", &CDmTrDe::cmd_dbFormat},
    {"pti", &CDmTrDe::cmd_pti},
    {"ptn", &CDmTrDe::cmd_ptn},
    {"renDataStruct", &CDmTrDe::cmd_rename_table},
    {"trt", &CDmTrDe::cmd_trt},
    {"trr", &CDmTrDe::cmd_trr},
    {"trf", &CDmTrDe::cmd_trf},
    {"try", &CDmTrDe::cmd_try},
    {"tri", &CDmTrDe::cmd_tri},
    {"tro", &CDmTrDe::cmd_tro},
    {"rsPool", &CDmTrDe::cmd_rsPool},
    {"clean", &CDmTrDe::cmd_clean},
    {"dm_gc", &CDmTrDe::cmd_dm_gc},
    {"notify", &CDmTrDe::cmd_notify},
    {"notifyTrace", &CDmTrDe::cmd_notifyTrace},
    {"pt", &CDmTrDe::cmd_pt},
    {"dm_table_lock", &CDmTrDe::cmd_dm_table_lock},
    {"dm_table_unlock", &CDmTrDe::cmd_dm_table_unlock},
    {"dm_lock", &CDmTrDe::cmd_dm_lock},
    {"dm_unlock", &CDmTrDe::cmd_dm_unlock},
    {"cache", &CDmTrDe::cmd_cache},
    {"diskWriteControl", &CDmTrDe::cmd_diskWriteControl},
    {"diskWrite", &CDmTrDe::cmd_diskWrite},
    {"dmdirWrite", &CDmTrDe::cmd_dmdirWrite},
    {"helpCP", &CDmTrDe::cmd_helpCP},
    {"sstIntercept", &CDmTrDe::cmd_sstIntercept},
};

int CDmTrDe::handleCmd() {
  for (const CommandEntry& entry : commands_m) {
    if (!cmd(entry.word)) continue;
    (this->*entry.run)();
    return 1;
  }
  // The whole line, not just the word, goes to the statement parser.
  parseCmd(parms_m);
  return 1;
}

void CDmTrDe::parseCmd(const char* line) {
  // An optional "dm " is stripped, so "dm dm_sync;" and "dm_sync;" both reach the parser as
  // "dm_sync;".
  const char* rest = std::strncmp(line, "dm ", 3) == 0 ? line + 3 : line;
  if (std::strncmp(rest, "dm_", 3) != 0) {
    // The message names the command word rather than the whole line.
    dbg_m << "Command " << (cmd_m != nullptr ? cmd_m : "") << " not supported" << endl;
    return;
  }
  // The reader wraps this call's text and lives only for this call, so the lexer and the parser
  // are registered anew for each statement before dm_yacc runs.
  CDmLexReader_String reader(rest);
  dmLex_m.reg(&reader);
  dmYacc_m.reg(&dmLex_m, controllerP_m);
  CDmYacc::T_dm_yacc_errors errors;
  // The parser's own message is printed when dm_yacc fails; on success nothing is printed here.
  if (!dmYacc_m.dm_yacc(errors)) dbg_m << errors.ErrorMsg.c_str() << endl;
}

namespace {

// help prints these in this order; dispatch does not use them.
const char* const helpLines[] = {
    "cache flush|clear|timeout<sec>: display/flush/clear the cache",
    "callerTracing                 : trace in stream of caller",
    "clean dm|dmprot|rs            : delete data structures",
    "dbVer                         : get database version",
    "dbTableIdFormat               : get database tableId format",
    "diskWriteControl on|off       : enable/disable disk write cont.",
    "diskWrite enable|disable      : enable/disable disk write",
    "dmdirWrite enable|disable     : enable/disable dmdir write",
    "errLog on|off|clear           : write all errors to a file",
    "memUsage                      : display the memory usage",
    "pWriteLockInfo (0|1)          : display the max writelock information, 1=reset",
    "notify                        : display reg. table users",
    "notifyTrace                   : print notifications to trace",
    "pt tableName startrec nbrRec  : print table(def.first 100 rec)",
    "pti tablename                 : print table info",
    "ptn                           : print table names",
    "renDataStruct oldName newName : rename data structure",
    "rsPool                        : display reset safe mem.pool",
    "trt tableName|*               : trace table (command can be repeated)",
    "trr tableName                 : stop trace for table",
    "trf fileSize  (0=memorytrace) : trace to file (file size in kb)",
    "try type                      : trace type",
    "  type=1(readinfo),2(readdata),4(writeinfo),8(writedata),15 (all)",
    "tri                           : trace info",
    "tro                           : trace off",
    "loaddml fileName              : Parse DML file",
    "table2dml fileNm /x tableNm   : Create DML file from table",
    "helpCP                        : Print help on command parser",
    "sstIntercept                  : Intercept CError commands",
    "table2xml tableNm /x          : Create XML file from table",
    "db2xml /x                     : Create XML file for all tables",
    "table2sql fileNm tableNm dbName: Create SQL file from table",
    "db2sql fileName dbName        : Create SQL file for all tables in a tablespace",
    "loadsql fileName              : Parse SQL file",
    "sql                           : start SQL command interpreter",
    "getRunningContainer           : retrieve the running container",
    "getRedundancyPaths            : retrieve the directories which are redundant",
};

// printCommandParsingHelp prints these; the empty entries come out as blank lines.
const char* const parsingHelpLines[] = {
    "Command Parser is a simple syntactical analyser which parses",
    "the following database commands. The syntax for the database",
    "commands are in regular expressions.",
    "The DML commands are only supported from a DML file.",
    "",
    "dm_create_table (TableName=nm, MaxNbrRecords=nbr, Persistency=pl,\\",
    "(FieldName=fn,FieldType=ft,FieldLength=fl,FieldInit=iv) \\",
    "[,(FieldName=fn,FieldType=ft,FieldLength=fl,FieldInit=iv)]*);",
    "",
    "dm_delete_table (TableName=nm);",
    "",
    "Manipulations on records can be done only by selecting the table",
    "first and then selecting the record. Following commands are used",
    "to select the table and record",
    "dm_select_table (TableName=nm);",
    "dm_select_record slFlg;",
    "",
    "dm_select_record (fn=fnVal [&&fn=fnVal] [||fn=fnVal]);",
    "",
    "Records can be added/changed/deleted via the following commands",
    "dm_add_record (fn=fnVal [,fn=fnVal]);",
    "dm_change_record(fn=fnVal[,fn=fnVal]);",
    "dm_delete_record;",
    "",
    "dm_sync : synchronize all tables",
    "",
    "Values and types of the data used in the the above explanation:",
    "nm    :  String",
    "nbr   :  Integer",
    "pl    :  disk/Diskprotected/Diskrdonly/Resetsafe",
    "fn    :  String",
    "ft    :  UNSIGNED_CHAR/CHAR/UNSIGNED_SHORT/SHORT/INT/",
    "         UNSIGNED_LONG/LONG/STRING",
    "fl    :  Integer",
    "iv    :  Initial value depending upon the field type",
    "slFlg :  first/next",
    "fnVal :  Field value depending upon the field type",
    "",
    "",
    "Example: ",
    "dm_create_table (TableName=myTable, MaxNbrRecords=100, Persistency=disk,",
    "(FieldName=myField, FieldType=UNSIGNED_INT,FieldLength=4,FieldInit=1));",
    "dm_select_table (TableName=myTable);",
    "dm_add_record (myField=10);",
    "dm_add_record (myField=20);",
    "dm_select_record first;",
    "dm_select_record next;",
    "dm_select_record (myField=20);",
    "dm_change_record (myField=15);",
    "dm_delete_record;",
    "dm_delete_table (TableName=myTable);",
    "",
};

// Made for "dm" to reach it through CDmTrDe::instance().
void buildSet(CController* controller, const char* datamngtVersion) {
  // The static set's constructor stores it as the instance, so the returned pointer is not needed.
  static_cast<void>(dmTraceAndDebug(controller, datamngtVersion));
}

std::uint32_t setCommand(char* line, int* index, char* cmdWord) {
  CDmTrDe* set = CDmTrDe::instance();
  // 0 tells the dispatcher the command was not handled, which is the answer until buildSet has
  // run.
  return set != nullptr ? set->executeCmd(line, index, cmdWord) : 0;
}

void setHelp() {
  // Prints nothing until the set is built.
  if (CDmTrDe* set = CDmTrDe::instance()) set->help();
}

}  // namespace

void CDmTrDe::help() {
  dbg_m << "Data management subsystem (" << datamngtVersion_m << ") " << endl;
  dbg_m << endl;
  for (const char* line : helpLines) dbg_m << line << endl;
}

void CDmTrDe::printCommandParsingHelp() {
  for (const char* line : parsingHelpLines) dbg_m << line << endl;
}

CDmTrDe* dmTraceAndDebug(CController* controller, const char* datamngtVersion) {
  // Built on the first call only; later calls get the same set and their arguments are ignored.
  static CDmTrDe dataMgnt_traceAndDebug(controller, datamngtVersion);
  return &dataMgnt_traceAndDebug;
}

// Only the hooks are installed here; the set itself is built when buildSet is called through its
// hook.
void dm_installDebugSet() { dm_installDebugHooks(T_dmDebugHooks{buildSet, setCommand, setHelp}); }

void notifyTrace(T_DMevent event, T_TableId tableId, T_RecordId recordId, std::uint32_t /*userParm*/) {
  // Indexed directly by the event's value, so the order of the entries follows the record events
  // counted from zero.
  static const char* const recordTexts[] = {
      "Notif record add for 0x", "Notif record delete for 0x", "Notif record change for 0x", nullptr, nullptr, nullptr,
      "Notif record getFirst for 0x", "Notif record getNext for 0x", "Notif record Get for 0x",
      "Notif records read for 0x"};
  static const char* const tableTexts[] = {"Notif table layout change for table 0x", "Notif table add for table 0x",
                                           "Notif table delete for table 0x"};
  // Table events are tested first and use their offset from E_DM_TABLE_LAYOUT_CHANGE; an event
  // past E_DM_READ_RECORDS that is not a table event prints nothing.
  if (event >= E_DM_TABLE_LAYOUT_CHANGE && event <= E_DM_TABLE_DELETE) {
    *dm_trc_g << tableTexts[event - E_DM_TABLE_LAYOUT_CHANGE] << dm_hex(tableId).c_str() << endl;
  } else if (event <= E_DM_READ_RECORDS) {
    *dm_trc_g << recordTexts[event] << dm_hex(recordId).c_str() << " table 0x" << dm_hex(tableId).c_str() << endl;
  }
}
