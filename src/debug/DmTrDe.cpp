#include "debug/DmTrDe.h"

#include <cstring>

namespace datamngt {

CTrDe::CTrDe() : idxP_m(nullptr), parms_m(nullptr), cmd_m(nullptr) {}

CTrDe::~CTrDe() = default;

std::uint32_t CTrDe::executeCmd(char* Str, int* IdxP, char* Cmd) {
  parms_m = Str;
  idxP_m = IdxP;
  cmd_m = Cmd;
  handleCmd();
  return 1;
}

bool CTrDe::cmd(const char* text) const { return cmd_m != nullptr && std::strcmp(cmd_m, text) == 0; }

}  // namespace datamngt

bool CDmTrDe::callerTracingOn_m = false;
CDmTrDe* CDmTrDe::instance_m = nullptr;

CDmTrDe::CDmTrDe(CController* controller, const char* datamngtVersion)
    : controllerP_m(controller), datamngtVersion_m(datamngtVersion != nullptr ? datamngtVersion : "") {
  if (instance_m == nullptr) instance_m = this;
}

// Nothing to give back: the set is destroyed at process exit, when the
// executive must not be called any more.
CDmTrDe::~CDmTrDe() = default;

int CDmTrDe::handleCmd() {
  dbg_m << "Command " << (cmd_m != nullptr ? cmd_m : "") << " not supported" << endl;
  return 0;
}

void CDmTrDe::help() {
  dbg_m << "Data management subsystem (" << datamngtVersion_m << ") " << endl;
  dbg_m << endl;
}

CDmTrDe* dmTraceAndDebug(CController* controller, const char* datamngtVersion) {
  static CDmTrDe dataMgnt_traceAndDebug(controller, datamngtVersion);
  return &dataMgnt_traceAndDebug;
}
