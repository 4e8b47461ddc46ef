#include "rules/mgsl/MgslRecords.h"

const KitClass* const mgslRecordClasses[] = {
    &MigrMGIMGSL33V::kitClass(),    &MigrMGIMGSLTbl34V::kitClass(), &MigrMGIMGSLTbl35V::kitClass(),
    &MigrMGSLMGITbl34V::kitClass(), &MigrMGSLMGITbl35V::kitClass(), &MigrMGSLSGITbl34V::kitClass(),
    &MigrMGSLSGITbl35V::kitClass(), &MigrMegacoExtTbl34V::kitClass(), &MigrMGSLMGIExtTbl35V::kitClass(),
    &MigrMGIMGSLTbl36V::kitClass(), &MigrMGSLMGIExtTbl36V::kitClass(), &MigrMGSLMGIExtTbl37V::kitClass(),
    &MigrMGSLMGIExtTbl40V::kitClass(), &MigrMGIMGSLTbl41V::kitClass(), &MigrMGSLSGITbl41V::kitClass(),
};
const std::size_t mgslNbrRecordClasses = sizeof mgslRecordClasses / sizeof mgslRecordClasses[0];

KitClassList mgslClassList() { return {mgslRecordClasses, mgslNbrRecordClasses}; }
