/*
 * Lists the four EqShelf record classes once so tools and tests can reach them as data; the count
 * derives from the array size.
 */
#include "rules/common/MigrShelf.h"

const KitClass* const migrShelfRecordClasses[] = {
    &MigrShelfR33::kitClass(),
    &MigrShelfR5501::kitClass(),
    &MigrShelfR5601::kitClass(),
    &MigrShelfR33Reader::kitClass(),
};
const std::size_t migrShelfNbrRecordClasses = sizeof migrShelfRecordClasses / sizeof migrShelfRecordClasses[0];

KitClassList migrShelfClassList() { return {migrShelfRecordClasses, migrShelfNbrRecordClasses}; }
