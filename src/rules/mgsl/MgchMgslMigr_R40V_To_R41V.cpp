/*
 * Migrates the MgchMgsl media-gateway and signalling-gateway interface tables into their 4.1
 * classes with no per-record rule, then checks both migrated tables. The old interface table is
 * read through its 3.6 class and the signalling table through its 3.5 class. The two row
 * descriptions are listed interface first for migrationFunction, and each migrateTable method runs
 * one of them on its own.
 */
#include "rules/mgsl/MgchMgslMigr_R40V_To_R41V.h"

#include "rules/common/MigrFrame.h"
#include "rules/mgsl/MgslRecords.h"

namespace {

// Both tables are made empty first, so they exist afterwards whatever the
// current database holds; a 4.1 interface table the copy holds is dropped.
const MigrTableRow mgiTable = {
    .announcement = " migarte the MGSLMGITbl  from VOZUR release 4.0v to 4.1v",
    .copy = migrFrame_tableCopy<MigrMGIMGSLTbl36V, MigrMGIMGSLTbl41V>,
    .table = {
        .notFound = "isClassSchemaPresent returned false: MGIMGSLTbl40V Table not found.",
        .layoutFailure = "Migration failure for MGIMGSLTbl40V table in MgchMgsl subsystem",
        .layoutDiffers = "Layout of MGIMGSLTbl40V IN THE OLD  DB DIFFERENT",
        .handleTest = "newMGIMGSLTblEntry.isValid()",
        .closing = " records migarted in the MGIMGSLTbl table from VOZUR release4.0 to 4.1",
        .dropNew = migrDropAfterOpen,
        .preCreate = true,
    },
};

// Unlike the interface row, this row leaves dropNew unset, so no option drops a 4.1 signalling
// table already in the copy.
const MigrTableRow sgiTable = {
    .announcement = " migarte the MGSLSGITbl  from VOZUR release 4.0v to 4.1v",
    .copy = migrFrame_tableCopy<MigrMGSLSGITbl35V, MigrMGSLSGITbl41V>,
    .table = {
        .notFound = "isClassSchemaPresent returned false: SGIMGSLTable  not found.",
        .layoutFailure = "Migration failure for SGIMGSLTable  in MgchMgsl subsystem",
        .layoutDiffers = "Layout of SGIMGSLTable IN THE OLD  DB DIFFERENT",
        .handleTest = "MGSLSGITblR41Entry.isValid()",
        .closing = " records migarted in the SGIMGSLTable  from VOZUR release4.0 to 4.1",
        .preCreate = true,
    },
};

// Order matters for migrationFunction: the interface table is migrated before the signalling
// table.
const MigrTableRow* const tables[] = {&mgiTable, &sgiTable};

// Accepts every record, whatever it holds, so the check rows below fail only on presence or
// layout. The record is unnamed because it is never read.
template <class T>
bool anyRecord(const T&) {
  return true;
}

// Presence and layout only: no range rule, the OK line without counts; a
// differing interface table ends the check before the signalling one.
const MigrCheckRow checks[] = {
    {
        .check = migrFrame_tableCheck<MigrMGIMGSLTbl41V, anyRecord<MigrMGIMGSLTbl41V>>,
        .table = {
            .okText = " consistency checked OK in MGSLMGITbl table",
            .absentLine = "consistency chack:MGIMGSLTable does not exist ",
            .layoutLine1 = "consistency chack failure for  MGIMGSLTable  in MgchMgsl subsystem",
            .layoutLine2 = "Layout of MGIMGSLTable IN THE migrated  DB DIFFERENT",
            .absent = migrCheckAbsentGoOn,
            .textOnly = true,
        },
    },
    {
        .check = migrFrame_tableCheck<MigrMGSLSGITbl41V, anyRecord<MigrMGSLSGITbl41V>>,
        .table = {
            .okText = " consistency checked OK in MGSLSGITbl table",
            .absentLine = "consistency chack:MGSLSGITbl does not exist ",
            .layoutLine1 = "consistency chack failure for  MGSLSGITbl  in MgchMgsl subsystem",
            .layoutLine2 = "Layout of MGSLSGITbl IN THE migrated  DB DIFFERENT",
            .absent = migrCheckAbsentGoOn,
            .textOnly = true,
        },
    },
};

}  // namespace

// Runs both rows through the shared frame in the order of tables.
MigrCode::MigrationStatus MgchMgslMigr_R40V_To_R41V::migrationFunction(const d_Database* from, d_Database* to) {
  return migrFrame_migrateRows(from, to, tables);
}

// Migrates the interface table alone, with the same row description migrationFunction uses.
MigrCode::MigrationStatus MgchMgslMigr_R40V_To_R41V::migrateTable_MGIMGSLTbl(const d_Database* from, d_Database* to) {
  return migrFrame_migrateRow(from, to, mgiTable);
}

// Migrates the signalling table alone; its row reads the old records through the 3.5 class.
MigrCode::MigrationStatus MgchMgslMigr_R40V_To_R41V::migrateTable_MigrMGSLSGITbl(const d_Database* from,
                                                                                 d_Database* to) {
  return migrFrame_migrateRow(from, to, sgiTable);
}

MigrCode::MigrationStatus MgchMgslMigr_R40V_To_R41V::consistencyCheckFunction(d_Database* desired) {
  return migrFrame_checkRows(desired, checks, {.stopAtFirstFailure = true});
}
