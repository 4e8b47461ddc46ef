/*
 * Hands the alarm table's release steps to the migrator. Each row of a constant array pairs a from
 * release with a to release, a factory for the step object and a variable name; init passes the
 * array whole to migrRegisterSteps under the domain "Alarm".
 */
#include "rules/alarm/MigrAlarmSubsystem.h"

#include "rules/alarm/AlrmMigr_R22_To_31.h"
#include "rules/alarm/AlrmMigr_R37_To_40.h"
#include "rules/alarm/AlrmMigr_R43_To_4301.h"
#include "rules/alarm/AlrmMigr_R45_To_46.h"
#include "rules/alarm/AlrmMigr_R52_To_53.h"
#include "rules/alarm/AlrmMigr_R5502_To_56.h"
#include "rules/common/MigrSteps.h"

namespace {

// Six step objects under seven edges: 4.4.07 to 5.2 is the 4.5 to 4.6 object.
const MigrStepRow alarmSteps[] = {
    {.from = "2.2", .to = "2.3", .make = migrMakeStep<AlrmMigr_R22_To_31>, .variable = "migCode_1"},
    {.from = "3.7", .to = "4.0", .make = migrMakeStep<AlrmMigr_R37_To_40>, .variable = "migCode_2"},
    {.from = "4.3", .to = "4.3.01", .make = migrMakeStep<AlrmMigr_R43_To_4301>, .variable = "migCode_3"},
    {.from = "4.5", .to = "4.6", .make = migrMakeStep<AlrmMigr_R45_To_46>, .variable = "migCode_4"},
    {.from = "4.4.07", .to = "5.2", .make = nullptr, .variable = "", .previousObject = true},
    {.from = "5.2", .to = "5.3", .make = migrMakeStep<AlrmMigr_R52_To_53>, .variable = "migCode_5"},
    {.from = "5.5.02", .to = "5.6", .make = migrMakeStep<AlrmMigr_R5502_To_56>, .variable = "migCode_6"},
};

}  // namespace

// The array is passed as it stands, so registration sees the rows in this order, and the row
// flagged previousObject depends on the row placed just before it.
void MigrAlarmSubsystem::init() { migrRegisterSteps("Alarm", alarmSteps); }
