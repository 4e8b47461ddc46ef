// MgchUpsl from release 5.1 to 5.2: every port gets the service attribute
// 1, behind the product guard; an RIDA node's ports above 64 move down by 56
// in both tables.
#ifndef KELDO_RULES_UPSL_MGCHUPSLMIGR_R51V_TO_R52V_H
#define KELDO_RULES_UPSL_MGCHUPSLMIGR_R51V_TO_R52V_H

#include "rules/upsl/UpslRecords.h"
#include "rules/upsl/UpslStep.h"

class MgchUpslMigr_R51V_To_R52V : public UpslGuardedStep<MigrUPSL_UPTbl51V, MigrUPSL_UPTbl52V> {
 public:
  MgchUpslMigr_R51V_To_R52V();

  MigrationStatus migrateTable_upTCATable(const d_Database* from, d_Database* to);
};

#endif
