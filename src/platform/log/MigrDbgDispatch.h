// The debug mode's module dispatcher. Modules register by name (the database
// registers "dm" at every open, so a name may stand several times); each
// console line goes to dbgInput, which either names a module or, once the
// operator has entered one, belongs to it.
//
// At the top level the first word of a line selects: "exit" ends the session,
// "help" lists the modules or shows one module's help, a module name alone
// enters the module, a module name and a command word run that command.
// Inside a module every line is the module's, except "exit" (back to the top
// level) and "help". Module names are compared as registered, so only
// lower-case names can be reached from the top level.
#ifndef KELDO_PLATFORM_LOG_MIGRDBGDISPATCH_H
#define KELDO_PLATFORM_LOG_MIGRDBGDISPATCH_H

#include <string>

#include "platform/log/MigrDbgItf.h"
#include "platform/log/MigrPtrVector.h"

class MigrDbgBase;

class MigrDbgDispatch : public MigrDbgItf {
 public:
  // The process's dispatcher, made on first use; it lives as long as the
  // process. Other instances serve tests.
  static MigrDbgDispatch* getInstance();
  MigrDbgDispatch() = default;
  MigrDbgDispatch(const MigrDbgDispatch&) = delete;
  MigrDbgDispatch& operator=(const MigrDbgDispatch&) = delete;

  // Appends a module entry; names are neither compared nor lower-cased here.
  void dbgLink(const char* cmd, help_proc_type help_proc, cmd_proc_type cmd_proc) override;
  ~MigrDbgDispatch() override;

  // Interprets one console line; false when the session is to end.
  bool dbgInput(char* line);

  // Copies word nr (from 0) of str1 into str2: 1, or 0 with str2 untouched
  // when str1 has fewer words.
  static int getSubstrings(const char* str1, std::string& str2, int nr);
  static void strTolower(std::string& text);
  // A word character: its code, taken as signed 8 bits, above 32 and not
  // 127. Blanks, control characters and bytes from 128 on separate words.
  static bool ISGRAPH(char c);

  // The registered modules, in registration order.
  int moduleCount() const { return dbgApplication_m.size(); }
  const MigrDbgBase& module(int i) const;
  // The module the operator is in; empty at the top level.
  const std::string& currentModule() const { return moduleName_m; }

 private:
  void listModules() const;
  void topLevelHelp(const char* line) const;
  // Runs the modules named word; false when none is.
  bool walkModules(char* line, const std::string& word);
  void prompt() const;

  MigrPtrVector dbgApplication_m;
  std::string moduleName_m;
  static MigrDbgDispatch* instance_m;
};

#endif
