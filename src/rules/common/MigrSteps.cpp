#include "rules/common/MigrSteps.h"

#include "migrator/MigrFactory.h"
#include "migrator/MigrItf.h"
#include "platform/nodecls/udro_assert.h"

void migrRegisterSteps(const char* domain, std::span<const MigrStepRow> rows) {
  MigrItf* mig = MigrFactory::getItfInstance();
  UDRO_PRECONDITION(mig);
  for (const MigrStepRow& row : rows) {
    MigrCode* step = row.make();
    if (step == nullptr) udro_precondition_failed(row.variable, __FILE__, __LINE__);
    mig->registerApplication(domain, step, row.from, row.to);
  }
}
