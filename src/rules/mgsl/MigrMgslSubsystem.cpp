#include "rules/mgsl/MigrMgslSubsystem.h"

#include "migrator/MigrFactory.h"
#include "migrator/MigrItf.h"
#include "platform/log/LogStream.h"
#include "platform/nodecls/udro_assert.h"

// The steps come with the application's rules.
void MigrMgslSubsystem::init() {
  LogStream log;
  MigrItf* mig = MigrFactory::getItfInstance();
  UDRO_PRECONDITION(mig);
  log << "register mgsl_mgi when we are compiled in to zavo keldo" << endl;
}
