/*
 * Builds two port-table rows that differ only in the releases their texts name, one for the 5.7
 * source and one for the 5.6.02 source, and hands each concrete step its row. All behaviour lives
 * in MgchUpslMigr_To_R5701V: migration goes through upslMigrateInto5701 with the stored row,
 * checks go through upslCheckInto5701, and the guards ask upslPortsAbsentAt53 and
 * upslPortsAbsentAt5701.
 */
#include "rules/upsl/MgchUpslMigr_To_R5701V.h"

#include "rules/common/MigrFrame.h"
#include "rules/upsl/UpslRecords.h"
#include "rules/upsl/UpslRules.h"
#include "rules/upsl/UpslStep.h"

namespace {

// The port table's copy with the texts that name the releases; the shelf
// type is only traced.
MigrTableRow portTable(const char* announcement, const char* closing) {
  // The copy function and the not-found text are the same for both rows; only the announcement and
  // the closing line change.
  return upslPortRow(announcement, migrFrame_tableCopy<MigrUPSL_UPTbl53V, MigrUPSL_UPTbl5701V, upslPort5701>,
                     "isClassSchemaPresent returned false: UP_UPSL53V Table not found.", closing, upslShelfType);
}

// The step stores this row by reference, so the row must stay a namespace-scope object that
// outlives every step built from it.
const MigrTableRow from57 = portTable(" migarte the UP_UPSL table from VOZUR release 5.7 to 5.7.01",
                                      " records migarted in the UP_UPSL table from VOZUR release 5.7 to 5.7.01");
const MigrTableRow from5602 = portTable(" migarte the UP_UPSL table from VOZUR release 5.6.02 to 5.7.01",
                                        " records migarted in the UP_UPSL table from VOZUR release 5.6.02 to 5.7.01");

}  // namespace

// Each constructor only picks its row; the base class supplies every method.
MgchUpslMigr_R57V_To_R5701V::MgchUpslMigr_R57V_To_R5701V() : MgchUpslMigr_To_R5701V(from57) {}
MgchUpslMigr_R5602V_To_R5701V::MgchUpslMigr_R5602V_To_R5701V() : MgchUpslMigr_To_R5701V(from5602) {}

bool MgchUpslMigr_To_R5701V::guard_migrate(const d_Database* from) { return upslPortsAbsentAt53(from); }

bool MgchUpslMigr_To_R5701V::guard_consistencyCheck(const d_Database* desired) {
  return upslPortsAbsentAt5701(desired);
}

// Both steps share this path; portTable_m is the only thing that differs.
MigrCode::MigrationStatus MgchUpslMigr_To_R5701V::migrationFunction(const d_Database* from, d_Database* to) {
  return upslMigrateInto5701(from, to, portTable_m);
}

MigrCode::MigrationStatus MgchUpslMigr_To_R5701V::migrateTable_UPSL_UP(const d_Database* from, d_Database* to) {
  return migrFrame_migrateRow(from, to, portTable_m);
}

// The check takes no row, so both steps check the target in the same way.
MigrCode::MigrationStatus MgchUpslMigr_To_R5701V::consistencyCheckFunction(d_Database* desired) {
  return upslCheckInto5701(desired);
}
