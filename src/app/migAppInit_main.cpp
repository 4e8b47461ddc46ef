// The applications whose steps the keldo program carries, in the order in
// which they register: the order of the graphs, of the consistency checks
// and of the steps within every hop.
#include "migrator/MigrControl.h"
#include "rules/alarm/MigrAlarmSubsystem.h"
#include "rules/eqsl/MigrEqslSubsystem.h"
#include "rules/mgsl/MigrMgslSubsystem.h"
#include "rules/sysmisc/MigrUdroSystMurbMigrSubsystem.h"
#include "rules/trap/MigrTrapMngtSubsystem.h"
#include "rules/upsl/MigrUpslSubsystem.h"

void migApplicationInits() {
  MigrEqslSubsystem::init();
  MigrMgslSubsystem::init();
  MigrUpslSubsystem::init();
  MigrTrapMngtSubsystem::init();
  MigrUdroSystMurbMigrSubsystem::init();
  MigrAlarmSubsystem::init();
}
