// The record classes of the protected table "PrtSystemMisc", which holds the
// node's system identifier: 20 significant characters in release 4.1, 64 from
// 4.2 on. Loading a record whose identifier is longer reports a
// persistent-data loss.
#ifndef KELDO_RULES_SYSMISC_SYSMISCRECORDS_H
#define KELDO_RULES_SYSMISC_SYSMISCRECORDS_H

#include <cstddef>
#include <cstring>

#include "rules/common/RecordKit.h"

#define SYSMISC41_FIELDS(X) X(S, udroSystemID, "systId", 21, false, "")
#define SYSMISC42_FIELDS(X) X(S, udroSystemID, "systId", 65, false, "")

// The class's own accessors: the identifier, and a setter that takes at most
// count characters of the text up to its end and never writes past the field.
#define SYSMISC_ACCESS(kind, m, name, len, init, def)                                  \
  const d_Char* getUdroSystemID() const { return m##_m; }                             \
  void setUdroSystemID(const char* text, unsigned short count) { kitSetTextCount(m##_m, (len), text, count); }

#define SYSMISC41_ACCESS(kind, m, name, len, init, def) \
  SYSMISC_ACCESS(kind, m, name, len, init, def)         \
  static constexpr std::size_t maxUdroSystemIDLength = 20;
#define SYSMISC42_ACCESS(kind, m, name, len, init, def) \
  SYSMISC_ACCESS(kind, m, name, len, init, def)         \
  static constexpr std::size_t maxUdroSystemIDLength_c = 64;

KELDO_RECORD_CLASS_SHAPED(MigrMurbPrtSystemMiscTbl41, "PrtSystemMisc", E_DM_DISK_PROT, 1, SYSMISC41_FIELDS,
                          SYSMISC41_ACCESS, KIT_ACTIVATE_OWN);
KELDO_RECORD_CLASS_SHAPED(MigrMurbPrtSystemMiscTbl42, "PrtSystemMisc", E_DM_DISK_PROT, 1, SYSMISC42_FIELDS,
                          SYSMISC42_ACCESS, KIT_ACTIVATE_OWN);

// The identifier's length within its field.
template <class T>
std::size_t sysmiscIdLength(const T& record) {
  return strnlen(record.getUdroSystemID(), sizeof record.udroSystemID_m - 1);
}

extern const KitClass* const sysmiscRecordClasses[];
extern const std::size_t sysmiscNbrRecordClasses;
KitClassList sysmiscClassList();

#endif
