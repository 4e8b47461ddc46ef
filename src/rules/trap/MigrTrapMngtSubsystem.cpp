/*
 * Hands two fixed step tables to migrRegisterSteps under the domains "TrapMngr" and "TrapIfCtl".
 * Each row names the release a step starts from and the release it reaches. It also gives the
 * migrMakeStep factory for the step's class and a variable name, all passed on as they stand.
 */
#include "rules/trap/MigrTrapMngtSubsystem.h"

#include "rules/common/MigrSteps.h"
#include "rules/trap/TrapItfCtrlTblMigr_R58_To_R60.h"
#include "rules/trap/TrapMngtMigr_R40V_To_R41V.h"
#include "rules/trap/TrapMngtMigr_R41V_To_R4010V.h"
#include "rules/trap/TrapMngtMigr_R5701V_To_R58V.h"

namespace {

// The step from 3.4 to 3.5 is not registered.
const MigrStepRow trapMngrSteps[] = {
    {.from = "4.0", .to = "4.1", .make = migrMakeStep<TrapMngtMigr_R40V_To_R41V>, .variable = "migCode_40to41"},
    {.from = "4.1", .to = "4.0.10", .make = migrMakeStep<TrapMngtMigr_R41V_To_R4010V>, .variable = "migCode_41to4010"},
    {.from = "5.7.01", .to = "5.8", .make = migrMakeStep<TrapMngtMigr_R5701V_To_R58V>, .variable = "migCode_5701to58"},
};
// A single row: the interface-control table has one step.
const MigrStepRow trapIfCtlSteps[] = {
    {.from = "5.8", .to = "6.0", .make = migrMakeStep<TrapItfCtrlTblMigr_R58_To_R60>, .variable = "migCode_58to60"},
};

}  // namespace

void MigrTrapMngtSubsystem::init() {
  migrRegisterSteps("TrapMngr", trapMngrSteps);
  migrRegisterSteps("TrapIfCtl", trapIfCtlSteps);
}
