#include "rules/trap/TrapMngtMigr_R41V_To_R4010V.h"

#include "platform/log/LogStream.h"
#include "rules/common/MigrUtil.h"
#include "rules/trap/TrapTable.h"

namespace {

// The old table in any layout but the expected one: one line, logged again
// when it is not the 4.0.10 layout either.
const MigrTableDesc layoutLine = {
    .layoutFailure = "Layout of TrapMngr in the R4.1 DB is different from the KELDO definition",
};

void zeroExtMask(const MigrTrapMngrTbl35V&, MigrTrapMngrTbl4010V& rec) { rec.set_ExtMask(0); }

void countLine(std::uint32_t records, Ostream& log) {
  log << static_cast<unsigned long>(records) << " records migrated from R4.1 TrapMngr -> R4.0.10 TrapMngr" << endl;
}

// The current table as it stands, when it is already in the 4.0.10 layout.
MigrCode::MigrationStatus copyAsItStands(const d_Database* from, d_Extent<MigrTrapMngrTbl4010V>& newExtent,
                                         Ostream& log) {
  d_Extent<MigrTrapMngrTbl4010V> current(from);
  const MigrOldTable stands = migrFrame_oldTable(current, layoutLine, log);
  if (stands != migrOldPresent) return stands == migrOldAbsent ? MigrCode::migrStatOK : MigrCode::migrStatFail;
  log << "Dummy migration of TrapMngr as the R4102x DB has required schema" << endl;
  std::uint32_t records = 0;
  if (!trapCopyRecords(current, newExtent, MigrCopyOnly(), records, log)) return MigrCode::migrStatFail;
  countLine(records, log);
  return MigrCode::migrStatOK;
}

}  // namespace

MigrCode::MigrationStatus TrapMngtMigr_R41V_To_R4010V::migrationFunction(const d_Database* from, d_Database* to) {
  LogStream log;
  log << " migarte the TrapMngr  table from ORVA release 4.1 to 4.0.10" << endl;
  return migrateTable_TrapMngr(from, to) == migrStatOK ? migrStatOK : migrStatFail;
}

// From here on the desired database holds "TrapMngr" in the 4.0.10 layout,
// whatever the outcome.
MigrCode::MigrationStatus TrapMngtMigr_R41V_To_R4010V::migrateTable_TrapMngr(const d_Database* from,
                                                                            d_Database* to) {
  LogStream log;
  d_Extent<MigrTrapMngrTbl35V> oldOnTo(to);
  oldOnTo.deleteExtent(true, false);
  d_Extent<MigrTrapMngrTbl35V> oldExtent(from);
  d_Extent<MigrTrapMngrTbl4010V> newExtent(to);
  MigrUtil_makeEmptyTable(newExtent);
  std::uint32_t records = 0;
  switch (migrFrame_oldTable(oldExtent, layoutLine, log)) {
    case migrOldAbsent:
      break;
    case migrOldDiffers:
      return copyAsItStands(from, newExtent, log);
    case migrOldPresent:
      log << "--------------Start R4.1 TrapMngr -> R4.0.10 TrapMngr migration---------" << endl;
      if (!trapCopyRecords(oldExtent, newExtent, zeroExtMask, records, log)) return migrStatFail;
      break;
  }
  countLine(records, log);
  return migrStatOK;
}

MigrCode::MigrationStatus TrapMngtMigr_R41V_To_R4010V::consistencyCheckFunction(d_Database*) { return migrStatOK; }
