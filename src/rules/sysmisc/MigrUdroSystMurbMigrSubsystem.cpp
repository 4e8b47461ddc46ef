/*
 * Registers the one PrtSystemMisc step, from 4.1 to 4.2, with the migrator under the domain
 * "UdroSysV" when init runs.
 */
#include "rules/sysmisc/MigrUdroSystMurbMigrSubsystem.h"

#include "rules/common/MigrSteps.h"
#include "rules/sysmisc/UdroSystMurbMigr_R41_To_42.h"

namespace {

const MigrStepRow sysmiscSteps[] = {
    {.from = "4.1", .to = "4.2", .make = migrMakeStep<UdroSystMurbMigr_R41_To_42>, .variable = "migCode_R41_TO_42"},
};

}  // namespace

void MigrUdroSystMurbMigrSubsystem::init() { migrRegisterSteps("UdroSysV", sysmiscSteps); }
