#include "rules/upsl/MgchUpslMigr_R52V_To_R53V.h"

#include "rules/common/MigrFrame.h"
#include "rules/common/MigrGuard.h"
#include "rules/common/MigrUtil.h"
#include "rules/upsl/UpslRecords.h"
#include "rules/upsl/UpslRules.h"

namespace {

void port53(const MigrUPSL_UPTbl52V& oldRec, MigrUPSL_UPTbl53V& rec, std::uint32_t shelfType) {
  rec.set_portId(upslShelfPort(oldRec.get_portId(), shelfType));
  upslCopyPort(oldRec, rec);
  rec.set_svAtMgc(1);
}

void alerts53(const MigrupTCATable50V& oldRec, MigrupTCATable50V& rec, std::uint32_t shelfType) {
  rec.set_portId(upslShelfPort(oldRec.get_portId(), shelfType));
}

const MigrTableRow portTable = {
    .announcement = " migarte the UP_UPSL table from VOZUR release 5.2 to 5.3",
    .copy = migrFrame_tableCopy<MigrUPSL_UPTbl52V, MigrUPSL_UPTbl53V, port53>,
    .table = {
        .notFound = "isClassSchemaPresent returned false: UP_UPSL53V Table not found.",
        .layoutFailure = "Migration failure for UP_UPSL table in MgchUpsl subsystem",
        .layoutDiffers = "Layout of UP_UPSL IN THE OLD  DB DIFFERENT",
        .handleTest = "newUP_UPSLEntry.isValid()",
        .closing = " records migarted in the UP_UPSL table from VOZUR release 5.2 to 5.3",
        .absent = migrAbsentCreate,
        .emptyMakesRecord = true,
        .savedLine = " records migarted in the UP_UPSL fesko1",
        .prologue = upslShelfType,
    },
};

// Its count line names the releases of the step before.
const MigrTableRow alertTable = {
    .announcement = " migrate the upTCATable table from VOZUR release 5.2 to 5.3",
    .copy = migrFrame_tableCopy<MigrupTCATable50V, MigrupTCATable50V, alerts53>,
    .table = {
        .notFound = "isClassSchemaPresent returned false: upTCATable50V Table not found.",
        .layoutFailure = "Migration failure for upTCATable table in MgchUpsl subsystem",
        .layoutDiffers = "Layout of upTCATable IN THE OLD  DB DIFFERENT",
        .handleTest = "newUPTCAEntry.isValid()",
        .closing = " records migarted in the upTCATable table from VOZUR release 5.1 to 5.2",
        .absent = migrAbsentCreate,
        .emptyMakesRecord = true,
        .savedLine = " records migarted in the upTCATable",
        .prologue = upslShelfType,
    },
};

const MigrTableRow* const tables[] = {&portTable, &alertTable};

const MigrCheckRow checks[] = {upslPortCheckRow<MigrUPSL_UPTbl53V, &upslRules5>()};

}  // namespace

bool MgchUpslMigr_R52V_To_R53V::guard_migrate(const d_Database* from) {
  return MigrUtil_exists<MigrUPSL_UPTbl52V>(from);
}

bool MgchUpslMigr_R52V_To_R53V::guard_consistencyCheck(const d_Database* desired) {
  return MigrUtil_exists<MigrUPSL_UPTbl53V>(desired);
}

MigrCode::MigrationStatus MgchUpslMigr_R52V_To_R53V::createAllDefaultTables(d_Database* to) {
  return upslCreateAllTables<MigrUPSL_UPTbl53V>(to);
}

MigrCode::MigrationStatus MgchUpslMigr_R52V_To_R53V::migrationFunction(const d_Database* from, d_Database* to) {
  return upslMigrateGuarded(from, to, upslGuard53, guard_migrate, createAllDefaultTables, tables);
}

MigrCode::MigrationStatus MgchUpslMigr_R52V_To_R53V::migrateTable_UPSL_UP(const d_Database* from, d_Database* to) {
  return migrFrame_migrateRow(from, to, portTable);
}

MigrCode::MigrationStatus MgchUpslMigr_R52V_To_R53V::migrateTable_upTCATable(const d_Database* from, d_Database* to) {
  return migrFrame_migrateRow(from, to, alertTable);
}

MigrCode::MigrationStatus MgchUpslMigr_R52V_To_R53V::consistencyCheckFunction(d_Database* desired) {
  return upslCheckGuarded(desired, guard_consistencyCheck, checks);
}
