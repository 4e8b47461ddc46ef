/*
 * Builds one step description from a guard, a single port row and a single check row, and hands it
 * to UpslGuardedStep. The row, made by upslPortRow, copies 5.1-layout records into the 5.2 layout
 * with upslPort52 applied. The check uses upslRules5.
 */
#include "rules/upsl/MgchUpslMigr_R4407V_To_R52V.h"

#include "rules/upsl/UpslRules.h"

namespace {

// Its count line names the releases 5.0 to 5.1.
const MigrTableRow portTable =
    upslPortRow(" migarte the UP_UPSL table from VOZUR release 4.4.07 to 5.2",
                migrFrame_tableCopy<MigrUPSL_UPTbl51V, MigrUPSL_UPTbl52V, upslPort52>,
                "isClassSchemaPresent returned false: UP_UPSL52V Table not found.",
                " records migarted in the UP_UPSL table from VOZUR release 5.0 to 5.1");

const MigrTableRow* const tables[] = {&portTable};

const MigrCheckRow checks[] = {upslPortCheckRow<MigrUPSL_UPTbl52V, &upslRules5>()};

const UpslStepDesc step = {.guard = upslGuard52, .rows = tables, .checks = checks};

}  // namespace

MgchUpslMigr_R4407V_To_R52V::MgchUpslMigr_R4407V_To_R52V() : UpslGuardedStep(step) {}
