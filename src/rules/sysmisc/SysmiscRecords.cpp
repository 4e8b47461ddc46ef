/*
 * Gives both PrtSystemMisc record classes their own activation check, which raises d_UdroAssert
 * with the class's source path and line when the stored identifier is too long, and lists both
 * classes.
 */
#include "rules/sysmisc/SysmiscRecords.h"

#include "datamngt/api/Extent.h"

namespace {

// The report names the node's source of each class and the line it stood on.
const char tbl41Source[] = "src/UdroSystMurb_migCode/data/MigrMurbPrtSystemMiscTbl41";
constexpr int tbl41Line = 62;
const char tbl42Source[] = "src/UdroSystMurb_migCode/data/MigrMurbPrtSystemMiscTbl42";
constexpr int tbl42Line = 64;

}  // namespace

// Measures the identifier within its field and compares it with the 4.1 limit of 20; the 4.2 check
// below uses 64.
void MigrMurbPrtSystemMiscTbl41::d_activate() {
  if (sysmiscIdLength(*this) > maxUdroSystemIDLength)
    d_UdroAssert("strlen(udroSystemID_m)<=maxUdroSystemIDLength", tbl41Source, tbl41Line, this, this);
}

void MigrMurbPrtSystemMiscTbl42::d_activate() {
  if (sysmiscIdLength(*this) > maxUdroSystemIDLength_c)
    d_UdroAssert("strlen(udroSystemID_m)<=maxUdroSystemIDLength_c", tbl42Source, tbl42Line, this, this);
}

const KitClass* const sysmiscRecordClasses[] = {&MigrMurbPrtSystemMiscTbl41::kitClass(),
                                                &MigrMurbPrtSystemMiscTbl42::kitClass()};
// The array has two entries, so the count is 2.
const std::size_t sysmiscNbrRecordClasses = sizeof sysmiscRecordClasses / sizeof sysmiscRecordClasses[0];

KitClassList sysmiscClassList() { return {sysmiscRecordClasses, sysmiscNbrRecordClasses}; }
