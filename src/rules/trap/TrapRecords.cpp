/*
 * Gathers the five trap record classes into one array and hands it out with its count.
 */
#include "rules/trap/TrapRecords.h"

const KitClass* const trapRecordClasses[] = {&MigrTrapMngrTbl34V::kitClass(), &MigrTrapMngrTbl35V::kitClass(),
                                             &MigrTrapMngrTbl4010V::kitClass(), &MigrTrapMngrTbl58V::kitClass(),
                                             &MigrTrapItfCtrlTblR60::kitClass()};
// Derived from the array's size: 5 entries.
const std::size_t trapNbrRecordClasses = sizeof trapRecordClasses / sizeof trapRecordClasses[0];

KitClassList trapClassList() { return {trapRecordClasses, trapNbrRecordClasses}; }
