// What the Mgch rule sets ask of a container: its product (from the shelf
// type), whether a record class's table is absent, and an empty table made
// for a record class.
#ifndef KELDO_RULES_COMMON_MIGRUTIL_H
#define KELDO_RULES_COMMON_MIGRUTIL_H

#include "datamngt/api/Database.h"
#include "datamngt/api/Extent.h"
#include "datamngt/core/ClassDescription.h"
#include "migrator/MigrCode.h"

enum Migr_Util_shelf_type {
  Migr_Util_shelf_type_RIDA = 1,
  Migr_Util_shelf_type_PLON = 2,
  Migr_Util_shelf_type_others = 3,
};

// The Type of the first "EqShelf" record, logged; migrStatFail with
// shelfType_o untouched and nothing logged when no record can be read (the
// table absent, empty or in another layout).
MigrCode::MigrationStatus getActualShelfType(const d_Database* from, d_UShort& shelfType_o);
MigrCode::MigrationStatus getActualShelfType_from_R5601(const d_Database* from, d_UShort& shelfType_o);

// The product of a container; without a readable shelf, "others".
Migr_Util_shelf_type MigrUtil_getProductType(const d_Database* from);
Migr_Util_shelf_type MigrUtil_getProductType_from_R5601(const d_Database* from);

// True when T's table is ABSENT: every caller relies on this inverted sense.
// A table in another layout counts as present.
template <class T>
bool MigrUtil_exists(const d_Database* database) {
  d_Extent<T> extent(database);
  bool dataDifference = false;
  return !extent.isClassSchemaPresent(dataDifference);
}

// Reserves a record (making the table) and removes it again; a full table,
// where no record is reserved, keeps every record. False when the record
// reserved could not be removed again (the cause in the extent's getError()).
template <class T>
[[nodiscard]] bool MigrUtil_makeEmptyTable(d_Extent<T>& extent) {
  d_Ref<T> reserved = extent.newObject();
  return !reserved.isValid() || extent.deleteObject(reserved);
}

// T's table exists afterwards, its records as they were: the record reserved
// to make it is removed again, and a full table is left alone. A reserved
// record that stays fails the step.
template <class T>
MigrCode::MigrationStatus MigrUtil_createDefaultTable(d_Database* database) {
  d_Extent<T> extent(database);
  return MigrUtil_makeEmptyTable(extent) ? MigrCode::migrStatOK : MigrCode::migrStatFail;
}

#endif
