#include "rules/eqsl/MigrEqslSubsystem.h"

#include "migrator/MigrFactory.h"
#include "migrator/MigrItf.h"
#include "platform/nodecls/udro_assert.h"

// The steps come with the application's rules.
void MigrEqslSubsystem::init() {
  MigrItf* mig = MigrFactory::getItfInstance();
  UDRO_PRECONDITION(mig);
}
