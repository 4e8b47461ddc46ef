// The equipment-shelf table "EqShelf" as the Mgch rules read it: one field
// list in three release layouts that differ only in their maximum. The
// equipment application owns the table; its accessors keep that
// application's names, without the underscore.
#ifndef KELDO_RULES_COMMON_MIGRSHELF_H
#define KELDO_RULES_COMMON_MIGRSHELF_H

#include <cstddef>

#include "rules/common/RecordKit.h"

#define MIGR_SHELF_FIELDS(X)               \
  X(UC, Id, "Id", 1, false, 0)             \
  X(UC, Class, "Class", 1, false, 0)       \
  X(US, Type, "Type", 2, false, 0)         \
  X(UC, Admin, "Admin", 1, false, 0)       \
  X(UC, ShHis, "ShHis", 1, false, 0)       \
  X(SF, Desc, "Desc", 127, false, "")      \
  X(UC, Mode, "Mode", 1, false, 0)

KELDO_RECORD_CLASS_PLAIN(MigrShelfR33, "EqShelf", 28, MIGR_SHELF_FIELDS);
KELDO_RECORD_CLASS_PLAIN(MigrShelfR5501, "EqShelf", 28, MIGR_SHELF_FIELDS);
KELDO_RECORD_SUBCLASS(MigrShelfR5601, MigrShelfR5501, "EqShelf", 77, MIGR_SHELF_FIELDS);
KELDO_RECORD_CLASS_PLAIN(MigrShelfR33Reader, "EqShelf", 28, MIGR_SHELF_FIELDS);

// The shelf classes, for tools and tests; published by migrShelfClassList.
extern const KitClass* const migrShelfRecordClasses[];
extern const std::size_t migrShelfNbrRecordClasses;
KitClassList migrShelfClassList();

#endif
