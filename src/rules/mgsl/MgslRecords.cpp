/*
 * Gathers the kit class of every record layout into one static array, counts the array at compile
 * time and hands both out as one list.
 */
#include "rules/mgsl/MgslRecords.h"

// A class declared in the header but not entered here is missing from mgslClassList.
const KitClass* const mgslRecordClasses[] = {
    &MigrMGIMGSL33V::kitClass(),    &MigrMGIMGSLTbl34V::kitClass(), &MigrMGIMGSLTbl35V::kitClass(),
    &MigrMGSLMGITbl34V::kitClass(), &MigrMGSLMGITbl35V::kitClass(), &MigrMGSLSGITbl34V::kitClass(),
    &MigrMGSLSGITbl35V::kitClass(), &MigrMegacoExtTbl34V::kitClass(), &MigrMGSLMGIExtTbl35V::kitClass(),
    &MigrMGIMGSLTbl36V::kitClass(), &MigrMGSLMGIExtTbl36V::kitClass(), &MigrMGSLMGIExtTbl37V::kitClass(),
    &MigrMGSLMGIExtTbl40V::kitClass(), &MigrMGIMGSLTbl41V::kitClass(), &MigrMGSLSGITbl41V::kitClass(),
    &MigrMGIMGSLTbl42V::kitClass(), &MigrMGSLMGIExtTbl42V::kitClass(), &MigrMGIMGSLTbl43V::kitClass(),
    &MigrMGSLSGITbl43V::kitClass(), &MigrMGIMGSLTbl44V::kitClass(), &MigrMGSLSGITbl44V::kitClass(),
    &MigrMGIMGSLTbl50V::kitClass(), &MigrMGSLSGITbl50V::kitClass(), &MigrMGIMGSLTbl51V::kitClass(),
    &MigrMGSLMGIExtTbl51V::kitClass(), &MigrMGSLMGIExtTbl52V::kitClass(), &MigrMGSLMGIExtTbl53V::kitClass(),
    &MigrMGSLMGIExtTbl54V::kitClass(), &MigrMGIMGSLTbl54V::kitClass(), &MigrMGIMGSLTbl55V::kitClass(),
};
// The whole array's size divided by one pointer's size: the 30 entries give 30, so the count
// follows any edit of the array.
const std::size_t mgslNbrRecordClasses = sizeof mgslRecordClasses / sizeof mgslRecordClasses[0];

KitClassList mgslClassList() { return {mgslRecordClasses, mgslNbrRecordClasses}; }
