// MgchUpsl from release 5.6 to 5.6.01: nothing changes; the check says nothing.
#ifndef KELDO_RULES_UPSL_MGCHUPSLMIGR_R56V_TO_R5601V_H
#define KELDO_RULES_UPSL_MGCHUPSLMIGR_R56V_TO_R5601V_H

#include "rules/common/MigrFrame.h"

class MgchUpslMigr_R56V_To_R5601V : public MigrLogOnlyStep {
 public:
  MgchUpslMigr_R56V_To_R5601V() : MigrLogOnlyStep(" migarte  from VOZUR release 5.6 to 5.6.01", nullptr) {}
};

#endif
