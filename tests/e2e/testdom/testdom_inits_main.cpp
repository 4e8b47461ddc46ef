// keldo_testdom's applications: those of keldo, then the test domain.
#include "migrator/MigrControl.h"
#include "rules/alarm/MigrAlarmSubsystem.h"
#include "rules/eqsl/MigrEqslSubsystem.h"
#include "rules/mgsl/MigrMgslSubsystem.h"
#include "rules/sysmisc/MigrUdroSystMurbMigrSubsystem.h"
#include "rules/trap/MigrTrapMngtSubsystem.h"
#include "rules/upsl/MigrUpslSubsystem.h"
#include "tests/e2e/testdom/TestDomSubsystem.h"

void migApplicationInits() {
  MigrEqslSubsystem::init();
  MigrMgslSubsystem::init();
  MigrUpslSubsystem::init();
  MigrTrapMngtSubsystem::init();
  MigrUdroSystMurbMigrSubsystem::init();
  MigrAlarmSubsystem::init();
  TestDomSubsystem::init();
}
