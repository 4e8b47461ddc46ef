// MgchUpsl from release 4.3 to 4.4: nothing changes; the 4.3 layout stays in 4.4 databases.
#ifndef KELDO_RULES_UPSL_MGCHUPSLMIGR_R43V_TO_R44V_H
#define KELDO_RULES_UPSL_MGCHUPSLMIGR_R43V_TO_R44V_H

#include "rules/common/MigrFrame.h"

class MgchUpslMigr_R43V_To_R44V : public MigrLogOnlyStep {
 public:
  MgchUpslMigr_R43V_To_R44V()
      : MigrLogOnlyStep(
            " Do nothing for migarting the UP_UPSL table from VOZUR release4.3 to 4.4",
            "Do nothing for consistency checking when migrate the UP_UPSL table from VOZUR release4.3 to 4.4") {}
};

#endif
