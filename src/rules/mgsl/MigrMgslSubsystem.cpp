#include "rules/mgsl/MigrMgslSubsystem.h"

#include "platform/log/LogStream.h"
#include "rules/common/MigrSteps.h"
#include "rules/mgsl/MgchMgslMigr_R33V_To_R34V.h"
#include "rules/mgsl/MgchMgslMigr_R34V_To_R35V.h"
#include "rules/mgsl/MgchMgslMigr_R35V_To_R36V.h"
#include "rules/mgsl/MgchMgslMigr_R36V_To_R37V.h"
#include "rules/mgsl/MgchMgslMigr_R37V_To_R40V.h"
#include "rules/mgsl/MgchMgslMigr_R40V_To_R41V.h"

namespace {

const MigrStepRow mgslSteps[] = {
    {.from = "3.3", .to = "3.4", .make = migrMakeStep<MgchMgslMigr_R33V_To_R34V>, .variable = "migCode_33to34"},
    {.from = "3.4", .to = "3.5", .make = migrMakeStep<MgchMgslMigr_R34V_To_R35V>, .variable = "migCode_34to35"},
    {.from = "3.5", .to = "3.6", .make = migrMakeStep<MgchMgslMigr_R35V_To_R36V>, .variable = "migCode_35to36"},
    {.from = "3.6", .to = "3.7", .make = migrMakeStep<MgchMgslMigr_R36V_To_R37V>, .variable = "migCode_36to37"},
    {.from = "3.7", .to = "4.0", .make = migrMakeStep<MgchMgslMigr_R37V_To_R40V>, .variable = "migCode_37to40"},
    {.from = "4.0", .to = "4.1", .make = migrMakeStep<MgchMgslMigr_R40V_To_R41V>, .variable = "migCode_40to41"},
};

}  // namespace

void MigrMgslSubsystem::init() {
  LogStream log;
  log << "register mgsl_mgi when we are compiled in to zavo keldo" << endl;
  migrRegisterSteps("MgchMgsl", mgslSteps);
}
