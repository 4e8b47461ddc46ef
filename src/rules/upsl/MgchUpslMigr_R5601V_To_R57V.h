// MgchUpsl from release 5.6.01 to 5.7: nothing changes; the check says nothing.
#ifndef KELDO_RULES_UPSL_MGCHUPSLMIGR_R5601V_TO_R57V_H
#define KELDO_RULES_UPSL_MGCHUPSLMIGR_R5601V_TO_R57V_H

#include "rules/common/MigrFrame.h"

class MgchUpslMigr_R5601V_To_R57V : public MigrLogOnlyStep {
 public:
  MgchUpslMigr_R5601V_To_R57V() : MigrLogOnlyStep(" migarte  from VOZUR release 5.6.01 to 5.7", nullptr) {}
};

#endif
