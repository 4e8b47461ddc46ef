// The database's "dm" debug command set. One instance exists per process,
// made by the first database object over its engine (through the hooks
// dm_installDebugSet puts into the database); the database's "dm" module
// routines, registered with the debug dispatcher at every open, lead to its
// executeCmd and help.
//
// A typo never ends the session: input the engine would treat as fatal is
// refused here with a message first.
#ifndef KELDO_DEBUG_DMTRDE_H
#define KELDO_DEBUG_DMTRDE_H

#include <cstdint>
#include <string>

#include "datamngt/core/Notify.h"
#include "debug/dml/DmLex.h"
#include "debug/dml/DmYacc.h"
#include "platform/trace/OstreamSinks.h"

class CController;

namespace datamngt {

// The base of a debug command set: the line being handled and the output.
class CTrDe {
 public:
  CTrDe();
  CTrDe(const CTrDe&) = delete;
  CTrDe& operator=(const CTrDe&) = delete;

  // Runs the command word cmd_m; what it answers is not looked at.
  [[nodiscard]] virtual int handleCmd() = 0;
  // Prints the set's command list.
  virtual void help() = 0;
  virtual ~CTrDe();

  // The command routine of a module: keeps the whole line, the index of the
  // next word and the command word for handleCmd, runs it and answers 1.
  [[nodiscard]] std::uint32_t executeCmd(char* Str, int* IdxP, char* Cmd);
  // Whether the command word is exactly text.
  [[nodiscard]] bool cmd(const char* text) const;
  // The next word (leading '-' dropped); a missing word, one beginning with
  // ';' or one over 255 characters counts as missing.
  [[nodiscard]] bool getStr(std::string& word);
  // The next word as a decimal number of at most 10 digits.
  [[nodiscard]] bool getVal(std::uint32_t* value);

 protected:
  int* idxP_m;
  char* parms_m;
  char* cmd_m;
  // Lines end in a line feed and a carriage return; they reach standard output.
  DebugStream dbg_m;
};

}  // namespace datamngt

class CDmTrDe : public datamngt::CTrDe {
 public:
  // datamngtVersion is the database's version text, named by the help.
  CDmTrDe(CController* controller, const char* datamngtVersion);
  [[nodiscard]] int handleCmd() override;
  void help() override;
  ~CDmTrDe() override;

  // The first instance made; null before.
  [[nodiscard]] static CDmTrDe* instance() { return instance_m; }

  // While true, every flat database entry first makes the database trace go
  // to the calling task's stream (the flag is the database's own).
  static bool& callerTracingOn_m;

  void parseCmd(const char* line);
  void printCommandParsingHelp();
  void cmd_rename_table();
  void cmd_pt();

 private:
  typedef void (CDmTrDe::*Command)();
  struct CommandEntry {
    const char* word;
    Command run;
  };
  static const CommandEntry commands_m[];

  // A table name of more than 14 characters: false after the refusal.
  [[nodiscard]] bool nameFits(const std::string& name);
  // Says why the file trace stays in memory, when it does.
  void tellTraceRefusal();
  // The option of an option word ('/' and the option's letter); 's' else.
  [[nodiscard]] static char optionOf(const std::string& word) {
    return word.size() > 1 && word[0] == '/' ? word[1] : 's';
  }
  void cmd_sql();
  void cmd_loaddml();
  void cmd_table2dml();
  void cmd_table2xml();
  void cmd_db2xml();
  void cmd_table2sql();
  void cmd_db2sql();
  void cmd_loadsql();
  void cmd_errLog();
  void cmd_callerTracing();
  void cmd_getRunningContainer();
  void cmd_getRedundancyPaths();
  void cmd_memUsage();
  void cmd_pWriteLockInfo();
  void cmd_dbVer();
  void cmd_dbTableIdFormat();
  void cmd_dbFormat();
  // The container of dbVer and the two format commands: the argument (an
  // existing directory of at most 100 characters) or the running one.
  [[nodiscard]] bool containerArgument(std::string& container, const char* failure);
  void cmd_pti();
  void cmd_ptn();
  void cmd_trt();
  void cmd_trr();
  void cmd_trf();
  void cmd_try();
  void cmd_tri();
  void cmd_tro();
  void cmd_rsPool();
  void cmd_clean();
  void cmd_dm_gc();
  void cmd_notify();
  void cmd_notifyTrace();
  void cmd_dm_table_lock();
  void cmd_dm_table_unlock();
  // A table id naming a table: false after "tableId=0x... does not exist.".
  [[nodiscard]] bool tableExists(std::uint32_t tableId);
  void cmd_dm_lock();
  void cmd_dm_unlock();
  void cmd_cache();
  void cmd_diskWriteControl();
  void cmd_diskWrite();
  void cmd_dmdirWrite();
  void cmd_helpCP();
  void cmd_sstIntercept();
  // One record of pt: each field on its line, then the line of stars.
  void printRecord(T_RecordId record, char option);

  CController* controllerP_m;
  const char* datamngtVersion_m;
  CDmLex dmLex_m;
  CDmYacc dmYacc_m;
  static CDmTrDe* instance_m;
};

// The process's one "dm" command set: made on the first call, over the
// engine and version text given then (the first database object's), and
// destroyed at process exit; later calls answer it unchanged.
[[nodiscard]] CDmTrDe* dmTraceAndDebug(CController* controller, const char* datamngtVersion);

// Installs the set's hooks in the database, so that the first database
// object builds it and "dm" reaches it. Programs call it once at start-up.
void dm_installDebugSet();

// The change-notification callback of "notifyTrace": one line on the
// database trace.
void notifyTrace(T_DMevent event, T_TableId tableId, T_RecordId recordId, std::uint32_t userParm);

#endif
