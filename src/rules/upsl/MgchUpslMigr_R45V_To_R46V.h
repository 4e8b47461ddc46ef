// MgchUpsl from release 4.5 to 4.6: nothing changes; the 4.5 layout stays in 4.6 databases.
#ifndef KELDO_RULES_UPSL_MGCHUPSLMIGR_R45V_TO_R46V_H
#define KELDO_RULES_UPSL_MGCHUPSLMIGR_R45V_TO_R46V_H

#include "rules/common/MigrFrame.h"

class MgchUpslMigr_R45V_To_R46V : public MigrLogOnlyStep {
 public:
  MgchUpslMigr_R45V_To_R46V()
      : MigrLogOnlyStep(
            " Do nothing for migarting the UP_UPSL table from VOZUR release4.5 to 4.6",
            "Do nothing for consistency checking when migrate the UP_UPSL table from VOZUR release4.5 to 4.6") {}
};

#endif
