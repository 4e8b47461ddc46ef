// MgchUpsl from release 5.5.01 to 5.5.02: nothing changes; the check says nothing.
#ifndef KELDO_RULES_UPSL_MGCHUPSLMIGR_R5501V_TO_R5502V_H
#define KELDO_RULES_UPSL_MGCHUPSLMIGR_R5501V_TO_R5502V_H

#include "rules/common/MigrFrame.h"

class MgchUpslMigr_R5501V_To_R5502V : public MigrLogOnlyStep {
 public:
  MgchUpslMigr_R5501V_To_R5502V() : MigrLogOnlyStep(" migarte  from VOZUR release 5.5.01 to 5.5.02", nullptr) {}
};

#endif
