// MgchUpsl from release 4.4.07 to 5.2: every port gets the service
// attribute 1, behind the product guard; no port moves, no alert table.
#ifndef KELDO_RULES_UPSL_MGCHUPSLMIGR_R4407V_TO_R52V_H
#define KELDO_RULES_UPSL_MGCHUPSLMIGR_R4407V_TO_R52V_H

#include "rules/upsl/UpslRecords.h"
#include "rules/upsl/UpslStep.h"

class MgchUpslMigr_R4407V_To_R52V : public UpslGuardedStep<MigrUPSL_UPTbl51V, MigrUPSL_UPTbl52V> {
 public:
  MgchUpslMigr_R4407V_To_R52V();
};

#endif
