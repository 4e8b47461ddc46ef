// The field rules that the MgchMgsl steps from release 5.2 on share.
#ifndef KELDO_RULES_MGSL_MGSLFIELDRULES_H
#define KELDO_RULES_MGSL_MGSLFIELDRULES_H

#include "datamngt/core/ClassDescription.h"
#include "platform/log/LogStream.h"
#include "rules/mgsl/MgslChecks.h"

// A value kept when it is low or high, else the default.
template <class V>
V mgslEither(V value, V low, V high, V otherwise) {
  return value == low || value == high ? value : otherwise;
}

// The primary, secondary and third ports of a media-gateway interface
// record, each replaced by the default port when 0 or 65535, then the
// per-record trace lines of the ports and the fourth address.
template <class Old, class New>
void mgslPortRule(const Old& old, New& rec) {
  LogStream log;
  mgslReplacePorts(old, rec, MgiDefaultPort, log);
  log << "new quaPort is: " << static_cast<unsigned long>(rec.get_quaPort()) << endl;
  log << "the quaIP is:" << static_cast<unsigned long>(rec.get_quaIP()) << endl;
}

// The release type 1 or 2; any other value becomes 1.
template <class New>
void mgslReleaseTypeRule(New& rec) {
  rec.set_RlsType(mgslEither<d_UShort>(rec.get_RlsType(), 1, 2, 1));
}

#endif
