// MgchUpsl from release 5.2 to 5.3: behind the product guard, every port
// gets the service attribute 1 and, on a shelf of type 0x202C, the ports above
// 8 move up by 8 in both tables.
#ifndef KELDO_RULES_UPSL_MGCHUPSLMIGR_R52V_TO_R53V_H
#define KELDO_RULES_UPSL_MGCHUPSLMIGR_R52V_TO_R53V_H

#include "rules/upsl/UpslRecords.h"
#include "rules/upsl/UpslStep.h"

class MgchUpslMigr_R52V_To_R53V : public UpslGuardedStep<MigrUPSL_UPTbl52V, MigrUPSL_UPTbl53V> {
 public:
  MgchUpslMigr_R52V_To_R53V();

  MigrationStatus migrateTable_upTCATable(const d_Database* from, d_Database* to);
};

#endif
