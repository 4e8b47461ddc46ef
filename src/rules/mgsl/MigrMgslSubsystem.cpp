#include "rules/mgsl/MigrMgslSubsystem.h"

#include "platform/log/LogStream.h"
#include "rules/common/MigrSteps.h"
#include "rules/mgsl/MgchMgslMigr_R33V_To_R34V.h"
#include "rules/mgsl/MgchMgslMigr_R34V_To_R35V.h"

namespace {

const MigrStepRow mgslSteps[] = {
    {.from = "3.3", .to = "3.4", .make = migrMakeStep<MgchMgslMigr_R33V_To_R34V>, .variable = "migCode_33to34"},
    {.from = "3.4", .to = "3.5", .make = migrMakeStep<MgchMgslMigr_R34V_To_R35V>, .variable = "migCode_34to35"},
};

}  // namespace

void MigrMgslSubsystem::init() {
  LogStream log;
  log << "register mgsl_mgi when we are compiled in to zavo keldo" << endl;
  migrRegisterSteps("MgchMgsl", mgslSteps);
}
