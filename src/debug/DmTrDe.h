// The database's "dm" debug command set. One instance exists per process,
// made by the first database object over its engine; the database's "dm"
// module routines (registered with the debug dispatcher at every open) lead
// to its executeCmd and help. This is the frame of the set: every command
// word is refused for now, and help shows the set's heading.
#ifndef KELDO_DEBUG_DMTRDE_H
#define KELDO_DEBUG_DMTRDE_H

#include <cstdint>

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
  virtual int handleCmd() = 0;
  // Prints the set's command list.
  virtual void help() = 0;
  virtual ~CTrDe();

  // The command routine of a module: keeps the whole line, the index of the
  // next word and the command word for handleCmd, runs it and answers 1.
  std::uint32_t executeCmd(char* Str, int* IdxP, char* Cmd);
  // Whether the command word is exactly text.
  bool cmd(const char* text) const;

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
  int handleCmd() override;
  void help() override;
  ~CDmTrDe() override;

  // The first instance made; null before.
  static CDmTrDe* instance() { return instance_m; }

  // While true, every flat database entry first makes the database trace go
  // to the calling task's stream.
  static bool callerTracingOn_m;

 private:
  CController* controllerP_m;
  const char* datamngtVersion_m;
  static CDmTrDe* instance_m;
};

// The process's one "dm" command set: made on the first call, over the
// engine and version text given then (the first database object's), and
// destroyed at process exit; later calls answer it unchanged.
CDmTrDe* dmTraceAndDebug(CController* controller, const char* datamngtVersion);

#endif
