/*
 * Reads the Type of the first EqShelf record in the R33 or R5601 layout and maps it to a product;
 * any failure yields others.
 */
#include "rules/common/MigrUtil.h"

#include "platform/log/LogStream.h"
#include "rules/common/MigrShelf.h"

namespace {

constexpr d_UShort shelfTypeRida = 0x202C;
constexpr d_UShort shelfTypePlon = 0x202A;

// The shelf type of the first record read in layout T.
template <class T>
MigrCode::MigrationStatus shelfTypeOf(const d_Database* from, d_UShort& shelfType_o) {
  LogStream log;
  d_Extent<T> extent(from);
  bool dataDifference = false;
  // A missing table, or one whose stored layout differs from T, fails before any record is read.
  if (!extent.isClassSchemaPresent(dataDifference) || dataDifference) return MigrCode::migrStatFail;
  d_Ref<T> shelf = extent.getFirst(1, nullptr, 0);
  if (!shelf.isValid()) return MigrCode::migrStatFail;
  shelfType_o = shelf->getType();
  log << "Host Shelf Type 0x" << hex << static_cast<unsigned long>(shelfType_o) << dec << endl;
  return MigrCode::migrStatOK;
}

Migr_Util_shelf_type productOf(d_UShort shelfType) {
  if (shelfType == shelfTypeRida) return Migr_Util_shelf_type_RIDA;
  if (shelfType == shelfTypePlon) return Migr_Util_shelf_type_PLON;
  // Every other value maps to others, including the 0 left when no shelf was read.
  return Migr_Util_shelf_type_others;
}

}  // namespace

MigrCode::MigrationStatus getActualShelfType(const d_Database* from, d_UShort& shelfType_o) {
  return shelfTypeOf<MigrShelfR33>(from, shelfType_o);
}

MigrCode::MigrationStatus getActualShelfType_from_R5601(const d_Database* from, d_UShort& shelfType_o) {
  return shelfTypeOf<MigrShelfR5601>(from, shelfType_o);
}

Migr_Util_shelf_type MigrUtil_getProductType(const d_Database* from) {
  // Starts at 0 because a failed read leaves it untouched and its status is ignored.
  d_UShort type = 0;
  getActualShelfType(from, type);
  return productOf(type);
}

Migr_Util_shelf_type MigrUtil_getProductType_from_R5601(const d_Database* from) {
  d_UShort type = 0;
  getActualShelfType_from_R5601(from, type);
  return productOf(type);
}
