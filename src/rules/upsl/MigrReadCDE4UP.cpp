/*
 * Gives one process-wide instance for reading CDE profile parameters with the user-port limits.
 * The instance is made on the first getMigrReadCDEInstance call, and its two lookups forward to
 * MigrReadCDE with cdeUpslVariant and the instance's contentCDE_m.
 */
#include "rules/upsl/MigrReadCDE4UP.h"

#include <new>

#include "platform/log/LogStream.h"
#include "platform/nodecls/udro_assert.h"
#include "rules/common/MigrReadCDE.h"

MigrReadCDE4UP* MigrReadCDE4UP::_migrReadCDEInstance = nullptr;

MigrReadCDE4UP* MigrReadCDE4UP::getMigrReadCDEInstance() {
  if (_migrReadCDEInstance == nullptr) {
    // The nothrow form returns null when allocation fails instead of throwing, and the
    // precondition on the next line tests for that null.
    _migrReadCDEInstance = new (std::nothrow) MigrReadCDE4UP;
    UDRO_PRECONDITION(_migrReadCDEInstance);
    LogStream log;
    // This line is written only on the call that creates the instance.
    log << "Start to apply MigrReadCDE4UP object" << endl;
  }
  return _migrReadCDEInstance;
}

int MigrReadCDE4UP::GetParamValueFromCDEProfile(const char* cdeCINSCypher, const char* parameter, d_ULong* pulValue,
                                                bool hex) {
  // contentCDE_m is passed on every call, so both overloads work on the same text from the last
  // profile read.
  return MigrReadCDE::readNumber(cdeCINSCypher, parameter, pulValue, hex, cdeUpslVariant, contentCDE_m);
}

int MigrReadCDE4UP::GetParamValueFromCDEProfile(const char* cdeCINSCypher, const char* parameterName,
                                                char (*pValueString)[cdeWordSlot], d_ULong* valueStringLen,
                                                d_ULong* pUlDigit, d_ULong* pUlParaNum, unsigned format) {
  // The caller's output pointers are gathered into one struct for the shared reader; any of them
  // may be null where the reader allows it.
  const CdeValuesOut out = {pValueString, valueStringLen, pUlDigit, pUlParaNum};
  return MigrReadCDE::readValues(cdeCINSCypher, parameterName, out, format, cdeUpslVariant, contentCDE_m);
}
