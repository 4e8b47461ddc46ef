// MgchUpsl from release 5.5 to 5.5.01: nothing changes; the check says nothing.
#ifndef KELDO_RULES_UPSL_MGCHUPSLMIGR_R55V_TO_R5501V_H
#define KELDO_RULES_UPSL_MGCHUPSLMIGR_R55V_TO_R5501V_H

#include "rules/common/MigrFrame.h"

class MgchUpslMigr_R55V_To_R5501V : public MigrLogOnlyStep {
 public:
  MgchUpslMigr_R55V_To_R5501V() : MigrLogOnlyStep(" migarte  from VOZUR release 5.5 to 5.5.01", nullptr) {}
};

#endif
