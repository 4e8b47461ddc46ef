/*
 * Registers every MgchUpsl migration step with the shared step registry under the domain name
 * MgchUpsl. Each row of upslSteps names a source release and a target release, a factory that
 * migrMakeStep builds for the step class, and a variable name. init passes the whole table to
 * migrRegisterSteps in one call. The step classes do the table work; this file only links release
 * pairs to them, so a new step needs its header included above and a row in upslSteps.
 */
#include "rules/upsl/MigrUpslSubsystem.h"

#include "platform/log/LogStream.h"
#include "rules/common/MigrSteps.h"
#include "rules/upsl/MgchUpslMigr_R34V_To_R35V.h"
#include "rules/upsl/MgchUpslMigr_R35V_To_R36V.h"
#include "rules/upsl/MgchUpslMigr_R37V_To_R40V.h"
#include "rules/upsl/MgchUpslMigr_R41V_To_R42V.h"
#include "rules/upsl/MgchUpslMigr_R42V_To_R43V.h"
#include "rules/upsl/MgchUpslMigr_R43V_To_R44V.h"
#include "rules/upsl/MgchUpslMigr_R44V_To_R45V.h"
#include "rules/upsl/MgchUpslMigr_R45V_To_R46V.h"
#include "rules/upsl/MgchUpslMigr_R46V_To_R50V.h"
#include "rules/upsl/MgchUpslMigr_R4407V_To_R52V.h"
#include "rules/upsl/MgchUpslMigr_R50V_To_R51V.h"
#include "rules/upsl/MgchUpslMigr_R51V_To_R52V.h"
#include "rules/upsl/MgchUpslMigr_R52V_To_R53V.h"
#include "rules/upsl/MgchUpslMigr_R5501V_To_R5502V.h"
#include "rules/upsl/MgchUpslMigr_R5502V_To_R56V.h"
#include "rules/upsl/MgchUpslMigr_R55V_To_R5501V.h"
#include "rules/upsl/MgchUpslMigr_R5601V_To_R57V.h"
#include "rules/upsl/MgchUpslMigr_To_R5701V.h"
#include "rules/upsl/MgchUpslMigr_R56V_To_R5601V.h"
#include "rules/upsl/MgchUpslMigr_R5701V_To_R58V.h"
#include "rules/upsl/MgchUpslMigr_R58V_To_R60V.h"

namespace {

const MigrStepRow upslSteps[] = {
    {.from = "3.4", .to = "3.5", .make = migrMakeStep<MgchUpslMigr_R34V_To_R35V>, .variable = "migCode_34to35"},
    {.from = "3.5", .to = "3.6", .make = migrMakeStep<MgchUpslMigr_R35V_To_R36V>, .variable = "migCode_35to36"},
    {.from = "3.7", .to = "4.0", .make = migrMakeStep<MgchUpslMigr_R37V_To_R40V>, .variable = "migCode_37to40"},
    {.from = "4.1", .to = "4.2", .make = migrMakeStep<MgchUpslMigr_R41V_To_R42V>, .variable = "migCode_41to42"},
    {.from = "4.2", .to = "4.3", .make = migrMakeStep<MgchUpslMigr_R42V_To_R43V>, .variable = "migCode_42to43"},
    {.from = "4.3", .to = "4.4", .make = migrMakeStep<MgchUpslMigr_R43V_To_R44V>, .variable = "migCode_43to44"},
    {.from = "4.4", .to = "4.5", .make = migrMakeStep<MgchUpslMigr_R44V_To_R45V>, .variable = "migCode_44to45"},
    {.from = "4.5", .to = "4.6", .make = migrMakeStep<MgchUpslMigr_R45V_To_R46V>, .variable = "migCode_45to46"},
    {.from = "4.6", .to = "5.0", .make = migrMakeStep<MgchUpslMigr_R46V_To_R50V>, .variable = "migCode_46to50"},
    {.from = "5.0", .to = "5.1", .make = migrMakeStep<MgchUpslMigr_R50V_To_R51V>, .variable = "migCode_50to51"},
    {.from = "4.4.07", .to = "5.2", .make = migrMakeStep<MgchUpslMigr_R4407V_To_R52V>, .variable = "migCode_4407to52"},
    {.from = "5.1", .to = "5.2", .make = migrMakeStep<MgchUpslMigr_R51V_To_R52V>, .variable = "migCode_51to52"},
    {.from = "5.2", .to = "5.3", .make = migrMakeStep<MgchUpslMigr_R52V_To_R53V>, .variable = "migCode_52to53"},
    {.from = "5.5", .to = "5.5.01", .make = migrMakeStep<MgchUpslMigr_R55V_To_R5501V>, .variable = "migCode_55to5501"},
    {.from = "5.5.01", .to = "5.5.02", .make = migrMakeStep<MgchUpslMigr_R5501V_To_R5502V>,
     .variable = "migCode_5501to5502"},
    {.from = "5.5.02", .to = "5.6", .make = migrMakeStep<MgchUpslMigr_R5502V_To_R56V>, .variable = "migCode_5502to56"},
    {.from = "5.6", .to = "5.6.01", .make = migrMakeStep<MgchUpslMigr_R56V_To_R5601V>, .variable = "migCode_56to5601"},
    {.from = "5.6.01", .to = "5.7", .make = migrMakeStep<MgchUpslMigr_R5601V_To_R57V>, .variable = "migCode_5601to57"},
    {.from = "5.7", .to = "5.7.01", .make = migrMakeStep<MgchUpslMigr_R57V_To_R5701V>, .variable = "migCode_57to5701"},
    {.from = "5.6.02", .to = "5.7.01", .make = migrMakeStep<MgchUpslMigr_R5602V_To_R5701V>,
     .variable = "migCode_5602to5701"},
    {.from = "5.7.01", .to = "5.8", .make = migrMakeStep<MgchUpslMigr_R5701V_To_R58V>, .variable = "migCode_5701to58"},
    {.from = "5.8", .to = "6.0", .make = migrMakeStep<MgchUpslMigr_R58V_To_R60V>, .variable = "migCode_58to60"},
};

}  // namespace

// The log stream says nothing: the domain announces no registration.
void MigrUpslSubsystem::init() {
  LogStream log;
  // The domain name and the array are the only arguments, so registering a new step means adding a
  // row to upslSteps, not changing this call.
  migrRegisterSteps("MgchUpsl", upslSteps);
}
