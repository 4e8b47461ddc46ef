// MgchUpsl from release 5.7.01 to 5.8: nothing changes; the check says nothing.
#ifndef KELDO_RULES_UPSL_MGCHUPSLMIGR_R5701V_TO_R58V_H
#define KELDO_RULES_UPSL_MGCHUPSLMIGR_R5701V_TO_R58V_H

#include "rules/common/MigrFrame.h"

class MgchUpslMigr_R5701V_To_R58V : public MigrLogOnlyStep {
 public:
  MgchUpslMigr_R5701V_To_R58V() : MigrLogOnlyStep(" migarte  from VOZUR release 5.7.01 to 5.8", nullptr) {}
};

#endif
