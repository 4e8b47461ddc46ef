// MgchUpsl from release 5.8 to 6.0: nothing changes; the check says nothing.
#ifndef KELDO_RULES_UPSL_MGCHUPSLMIGR_R58V_TO_R60V_H
#define KELDO_RULES_UPSL_MGCHUPSLMIGR_R58V_TO_R60V_H

#include "rules/common/MigrFrame.h"

class MgchUpslMigr_R58V_To_R60V : public MigrLogOnlyStep {
 public:
  MgchUpslMigr_R58V_To_R60V() : MigrLogOnlyStep(" migarte  from VOZUR release 5.8 to 6.0", nullptr) {}
};

#endif
