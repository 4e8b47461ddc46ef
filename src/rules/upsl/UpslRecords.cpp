/*
 * Collects every record class declared for the user-port tables into one array and hands it out as
 * a list with its count.
 */
#include "rules/upsl/UpslRecords.h"

// The 14 entries list the derived 4.3 class rather than its field base.
const KitClass* const upslRecordClasses[] = {
    &MigrUP_UPSL33VTbl34V::kitClass(), &MigrUPSL_UPTbl35V::kitClass(),   &MigrUPSL_UPTbl36V::kitClass(),
    &MigrUPSL_UPTbl40V::kitClass(),    &MigrUPSL_UPTbl42V::kitClass(),   &MigrUPSL_UPTbl43V::kitClass(),
    &MigrUPSL_UPTbl45V::kitClass(),    &MigrUPSL_UPTbl51V::kitClass(),   &MigrUPSL_UPTbl52V::kitClass(),
    &MigrUPSL_UPTbl53V::kitClass(),    &MigrUPSL_UPTbl5701V::kitClass(), &MigrupTCATable50V::kitClass(),
    &MigrUPSL_SLUpTbl56V::kitClass(),  &MigrUPSL_upLITbl56V::kitClass(),
};
// The count comes from the array's size, so an added entry is counted without further change.
const std::size_t upslNbrRecordClasses = sizeof upslRecordClasses / sizeof upslRecordClasses[0];

KitClassList upslClassList() { return {upslRecordClasses, upslNbrRecordClasses}; }
