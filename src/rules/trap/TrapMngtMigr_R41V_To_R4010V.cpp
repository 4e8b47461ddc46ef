#include "rules/trap/TrapMngtMigr_R41V_To_R4010V.h"

#include "platform/log/LogStream.h"
#include "rules/trap/TrapTable.h"

namespace {

// The old table in any layout but the expected one: one line, logged again
// when it is not the 4.0.10 layout either.
const MigrTableDesc layoutLine = {
    .layoutFailure = "Layout of TrapMngr in the R4.1 DB is different from the KELDO definition",
};
const TrapCopyLines lines = {
    .presence = layoutLine,
    .startLine = "--------------Start R4.1 TrapMngr -> R4.0.10 TrapMngr migration---------",
    .countLine = " records migrated from R4.1 TrapMngr -> R4.0.10 TrapMngr",
};

void zeroExtMask(const MigrTrapMngrTbl35V&, MigrTrapMngrTbl4010V& rec) { rec.set_ExtMask(0); }

// The current table as it stands, when it is already in the 4.0.10 layout.
struct CopyAsItStands {
  const d_Database* from;
  MigrCode::MigrationStatus operator()(d_Extent<MigrTrapMngrTbl4010V>& newExtent, Ostream& log) const {
    d_Extent<MigrTrapMngrTbl4010V> current(from);
    const MigrOldTable stands = migrFrame_oldTable(current, layoutLine, log);
    if (stands != migrOldPresent) return stands == migrOldAbsent ? MigrCode::migrStatOK : MigrCode::migrStatFail;
    log << "Dummy migration of TrapMngr as the R4102x DB has required schema" << endl;
    std::uint32_t records = 0;
    if (!trapCopyRecords(current, newExtent, MigrCopyOnly(), records, log)) return MigrCode::migrStatFail;
    trapCountLine(lines, records, log);
    return MigrCode::migrStatOK;
  }
};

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
  return trapMigrateTable<MigrTrapMngrTbl35V, MigrTrapMngrTbl4010V>(from, to, lines, true, zeroExtMask,
                                                                    CopyAsItStands{from});
}

MigrCode::MigrationStatus TrapMngtMigr_R41V_To_R4010V::consistencyCheckFunction(d_Database*) { return migrStatOK; }
