/*
 * Lists the MgchMgsl migration steps as rows that each hold a release edge, a factory for the step
 * class and a variable name, and registers them with the migrator under the domain name when init
 * runs. Each row's make is migrMakeStep instantiated for its class, so the table holds factories,
 * not step objects.
 */
#include "rules/mgsl/MigrMgslSubsystem.h"

#include "platform/log/LogStream.h"
#include "rules/common/MigrSteps.h"
#include "rules/mgsl/MgchMgslMigr_R33V_To_R34V.h"
#include "rules/mgsl/MgchMgslMigr_R34V_To_R35V.h"
#include "rules/mgsl/MgchMgslMigr_R35V_To_R36V.h"
#include "rules/mgsl/MgchMgslMigr_R36V_To_R37V.h"
#include "rules/mgsl/MgchMgslMigr_R37V_To_R40V.h"
#include "rules/mgsl/MgchMgslMigr_R40V_To_R41V.h"
#include "rules/mgsl/MgchMgslMigr_R41V_To_R42V.h"
#include "rules/mgsl/MgchMgslMigr_R42V_To_R43V.h"
#include "rules/mgsl/MgchMgslMigr_R43V_To_R44V.h"
#include "rules/mgsl/MgchMgslMigr_R44V_To_R50V.h"
#include "rules/mgsl/MgchMgslMigr_R50V_To_R51V.h"
#include "rules/mgsl/MgchMgslMigr_R52V_To_R53V.h"
#include "rules/mgsl/MgchMgslMigr_R53V_To_R5301V.h"
#include "rules/mgsl/MgchMgslMigr_R53V_To_R54V.h"
#include "rules/mgsl/MgchMgslMigr_R54V_To_R55V.h"
#include "rules/mgsl/MgchMgslMigr_To_R52V.h"

namespace {

// Two rows end at 5.2, one from 4.4.07 and one from 5.1, and both classes come from the To_R52V
// header. The 5.0 row leaves 4.6 with the R44V_To_R50V class. The only row into 5.4 leaves 5.3.01,
// not 5.3, although its class is R53V_To_R54V.
const MigrStepRow mgslSteps[] = {
    {.from = "3.3", .to = "3.4", .make = migrMakeStep<MgchMgslMigr_R33V_To_R34V>, .variable = "migCode_33to34"},
    {.from = "3.4", .to = "3.5", .make = migrMakeStep<MgchMgslMigr_R34V_To_R35V>, .variable = "migCode_34to35"},
    {.from = "3.5", .to = "3.6", .make = migrMakeStep<MgchMgslMigr_R35V_To_R36V>, .variable = "migCode_35to36"},
    {.from = "3.6", .to = "3.7", .make = migrMakeStep<MgchMgslMigr_R36V_To_R37V>, .variable = "migCode_36to37"},
    {.from = "3.7", .to = "4.0", .make = migrMakeStep<MgchMgslMigr_R37V_To_R40V>, .variable = "migCode_37to40"},
    {.from = "4.0", .to = "4.1", .make = migrMakeStep<MgchMgslMigr_R40V_To_R41V>, .variable = "migCode_40to41"},
    {.from = "4.1", .to = "4.2", .make = migrMakeStep<MgchMgslMigr_R41V_To_R42V>, .variable = "migCode_41to42"},
    {.from = "4.2", .to = "4.3", .make = migrMakeStep<MgchMgslMigr_R42V_To_R43V>, .variable = "migCode_42to43"},
    {.from = "4.3", .to = "4.4", .make = migrMakeStep<MgchMgslMigr_R43V_To_R44V>, .variable = "migCode_43to44"},
    // No edge leaves 4.4 for 4.6: the 4.4 layouts are read from 4.6 on.
    {.from = "4.6", .to = "5.0", .make = migrMakeStep<MgchMgslMigr_R44V_To_R50V>, .variable = "migCode_46to50"},
    {.from = "5.0", .to = "5.1", .make = migrMakeStep<MgchMgslMigr_R50V_To_R51V>, .variable = "migCode_50to51"},
    {.from = "4.4.07", .to = "5.2", .make = migrMakeStep<MgchMgslMigr_R4407V_To_R52V>, .variable = "migCode_4407to52"},
    {.from = "5.1", .to = "5.2", .make = migrMakeStep<MgchMgslMigr_R51V_To_R52V>, .variable = "migCode_51to52"},
    {.from = "5.2", .to = "5.3", .make = migrMakeStep<MgchMgslMigr_R52V_To_R53V>, .variable = "migCode_52to53"},
    {.from = "5.3", .to = "5.3.01", .make = migrMakeStep<MgchMgslMigr_R53V_To_R5301V>, .variable = "migCode_53to5301"},
    {.from = "5.3.01", .to = "5.4", .make = migrMakeStep<MgchMgslMigr_R53V_To_R54V>, .variable = "migCode_53to54"},
    {.from = "5.4", .to = "5.5", .make = migrMakeStep<MgchMgslMigr_R54V_To_R55V>, .variable = "migCode_54to55"},
};

}  // namespace

void MigrMgslSubsystem::init() {
  LogStream log;
  log << "register mgsl_mgi when we are compiled in to zavo keldo" << endl;
  // Hands the whole mgslSteps table over under "MgchMgsl", after the log line above, so a new row
  // in mgslSteps needs no change here.
  migrRegisterSteps("MgchMgsl", mgslSteps);
}
