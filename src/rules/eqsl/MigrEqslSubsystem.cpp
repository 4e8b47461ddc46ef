/*
 * Lists each MgchEqsl migration step with its source and target release, factory and variable
 * name, and registers the list with the migrator under that domain name. init writes a log line
 * and then hands over the whole array in one call.
 */
#include "rules/eqsl/MigrEqslSubsystem.h"

#include "platform/log/LogStream.h"
#include "rules/common/MigrSteps.h"
#include "rules/eqsl/MgchEqslMigr_R33V_To_R34V.h"
#include "rules/eqsl/MgchEqslMigr_R34V_To_R35V.h"
#include "rules/eqsl/MgchEqslMigr_R37V_To_R40V.h"
#include "rules/eqsl/MgchEqslMigr_R40V_To_R41V.h"
#include "rules/eqsl/MgchEqslMigr_R41V_To_R42V.h"
#include "rules/eqsl/MgchEqslMigr_R42V_To_R45V.h"
#include "rules/eqsl/MgchEqslMigr_R4407V_To_R52V.h"
#include "rules/eqsl/MgchEqslMigr_R51V_To_R52V.h"
#include "rules/eqsl/MgchEqslMigr_R52V_To_R53V.h"

namespace {

// Two rows end at 5.2, from 4.4.07 and from 5.1. A new step needs its header included above and a
// row here to be registered by init.
const MigrStepRow eqslSteps[] = {
    {.from = "3.3", .to = "3.4", .make = migrMakeStep<MgchEqslMigr_R33V_To_R34V>, .variable = "migCode_33to34"},
    {.from = "3.4", .to = "3.5", .make = migrMakeStep<MgchEqslMigr_R34V_To_R35V>, .variable = "migCode_34to35"},
    {.from = "3.7", .to = "4.0", .make = migrMakeStep<MgchEqslMigr_R37V_To_R40V>, .variable = "migCode_37to40"},
    {.from = "4.0", .to = "4.1", .make = migrMakeStep<MgchEqslMigr_R40V_To_R41V>, .variable = "migCode_40to41"},
    {.from = "4.1", .to = "4.2", .make = migrMakeStep<MgchEqslMigr_R41V_To_R42V>, .variable = "migCode_41to42"},
    {.from = "4.2", .to = "4.5", .make = migrMakeStep<MgchEqslMigr_R42V_To_R45V>, .variable = "migCode_42to45"},
    {.from = "4.4.07", .to = "5.2", .make = migrMakeStep<MgchEqslMigr_R4407V_To_R52V>, .variable = "migCode_4407to52"},
    {.from = "5.1", .to = "5.2", .make = migrMakeStep<MgchEqslMigr_R51V_To_R52V>, .variable = "migCode_51to52"},
    {.from = "5.2", .to = "5.3", .make = migrMakeStep<MgchEqslMigr_R52V_To_R53V>, .variable = "migCode_52to53"},
};

}  // namespace

void MigrEqslSubsystem::init() {
  LogStream log;
  // The line is written before migrRegisterSteps is called, so it comes ahead of anything
  // registration logs.
  log << "register mgsl_eqsl when we are compiled in to zavo keldo" << endl;
  migrRegisterSteps("MgchEqsl", eqslSteps);
}
