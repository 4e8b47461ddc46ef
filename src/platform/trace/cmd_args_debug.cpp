/*
 * Answers the debug hook "cmd" with queries on the command-line parameter store, plus setting the
 * active view. dbgCmdArgCmd matches the command word by prefix against a small table of handlers.
 * Each handler scans its own argument from the line at *index, asks the store and writes one
 * answer to the task's trace stream. cmdArgsRegisterToDebug links the help printer and the command
 * entry point under the name "cmd".
 */
#include "platform/trace/cmd_args_debug.h"

#include <cstring>

#include "platform/common/cmd_args.h"
#include "platform/common/dbg_link.h"
#include "platform/trace/Ostream.h"
#include "platform/trace/dbg_scan.h"

namespace {

// Stream 0 gets its trace id reset to 0 on every call, so each answer goes out under id 0 whatever
// id the stream held before.
Ostream& taskStream() {
  Ostream* out = Ostream::getStream(0);
  out->setTraceId(0);
  return *out;
}

// True only when dbg_scanstr reports 0; name must hold DBG_SCANSTR_SIZE bytes.
bool scanName(char* line, int* index, char* name) { return dbg_scanstr(line, index, name) == 0; }

std::uint32_t showFlag(char* line, int* index) {
  char name[DBG_SCANSTR_SIZE];
  // A missing name returns 0 before anything is printed, so the dispatcher treats the line as
  // unhandled.
  if (!scanName(line, index, name)) return 0;
  taskStream() << "getFlag - " << name << " is " << (cmd_get_flag(name) ? "found" : "not found") << endl;
  return 1;
}

std::uint32_t showValue(char* line, int* index) {
  char name[DBG_SCANSTR_SIZE];
  if (!scanName(line, index, name)) return 0;
  unsigned long value = 0;
  Ostream& out = taskStream();
  out << "getValue - " << name << " is ";
  if (cmd_get_param_value(name, &value)) {
    out << value << endl;
  } else {
    out << "not found" << endl;
  }
  return 1;
}

std::uint32_t showString(char* line, int* index) {
  char name[DBG_SCANSTR_SIZE];
  if (!scanName(line, index, name)) return 0;
  char value[CmdArgs::valueBufferSize_c];
  Ostream& out = taskStream();
  out << "getString - " << name;
  if (cmd_get_param_string(name, value)) {
    out << " is " << value << endl;
  } else {
    out << " is not found" << endl;
  }
  return 1;
}

std::uint32_t showView(char* line, int* index) {
  int view = 0;
  std::uint32_t rc = dbg_scanint(line, index, &view);
  // The view number is optional: DBG_ERR_NO_WORD leaves view at 0 and the query still runs, while
  // any other scan failure leaves the line unhandled.
  if (rc != 0 && rc != DBG_ERR_NO_WORD) return 0;
  char text[CmdArgs::lineBufferSize_c];
  std::uint32_t id = cmd_get_view(static_cast<unsigned long>(view), text);
  Ostream& out = taskStream();
  // cmd_get_view signals an unknown view with CmdArgs::invalidViewId_c, and then text is not
  // printed.
  if (id == CmdArgs::invalidViewId_c) {
    out << "View is not found" << endl;
  } else {
    out << "ViewId = " << id << endl << text << endl;
  }
  return 1;
}

std::uint32_t setView(char* line, int* index) {
  int view = 0;
  // Unlike getView, the number is required here; any scan status but 0 returns 0.
  if (dbg_scanint(line, index, &view) != 0) return 0;
  std::uint32_t rc = cmd_set_view(static_cast<unsigned long>(view));
  Ostream& out = taskStream();
  if (rc == CmdArgs::success_c) {
    out << "ViewId = " << view << " is Set" << endl;
  } else {
    // The failure code is printed in hex, and the stream is put back to decimal so later writers
    // are not affected.
    out << "View is not found, error Code = " << hex << rc << dec << endl;
  }
  return 1;
}

std::uint32_t showVersion(char*, int*) {
  char version[CmdArgs::lineBufferSize_c];
  udro_get_running_sw_version(version);
  taskStream() << "Version : " << version << endl;
  return 1;
}

std::uint32_t showParamInfo(char*, int*) {
  unsigned long views = 0;
  char text[CmdArgs::lineBufferSize_c];
  cmd_get_paramInfo(&views, text);
  taskStream() << "nbrOfViews =  " << views << endl << "Param Info : " << text << endl;
  return 1;
}

// Command words, compared by prefix.
const struct {
  const char* word;
  // Each handler returns 1 once it has answered and 0 only when its argument could not be scanned.
  std::uint32_t (*run)(char* line, int* index);
} commands[] = {
    {"flag", showFlag},         {"value", showValue},          {"string", showString},        {"getView", showView},
    {"setView", setView},       {"buildVersion", showVersion}, {"paramInfo", showParamInfo},
};

// Printed one line each by dbgCmdArgHelp.
const char* const helpLines[] = {
    "setView <viewId>   - To set the command line parameters ",
    "getView [viewId]   - To get the view parameters",
    "flag    <str>      - To check the flag parameter is set",
    "value   <str>      - To get the rValue of given parameter",
    "string  <str>      - To get the rValue of the given string",
    "buildVersion       - To get the version of the appl. software",
    "paramInfo          - To get the no.of Views and the param Info",
};

}  // namespace

void cmdArgsRegisterToDebug() { dbg_link("cmd", dbgCmdArgHelp, dbgCmdArgCmd); }

void dbgCmdArgHelp() {
  Ostream& out = taskStream();
  out << endl;
  for (const char* line : helpLines) out << line << endl;
}

std::uint32_t dbgCmdArgCmd(char* line, int* index, char* cmdWord) {
  for (const auto& c : commands) {
    // A word matches when it begins with a table word, so "flags" runs flag. The first matching
    // row wins.
    if (std::strncmp(cmdWord, c.word, std::strlen(c.word)) == 0) return c.run(line, index);
  }
  // A 0 lets dispatchModule offer the line to the next hook registered as "cmd", if there is one.
  return 0;
}
