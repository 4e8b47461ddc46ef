/*
 * Registers a domain's step rows with the migrator in order, making one step object per row unless
 * the row reuses the previous row's object.
 */
#include "rules/common/MigrSteps.h"

#include "migrator/MigrFactory.h"
#include "migrator/MigrItf.h"
#include "platform/nodecls/udro_assert.h"

void migrRegisterSteps(const char* domain, std::span<const MigrStepRow> rows) {
  MigrItf* mig = MigrFactory::getItfInstance();
  UDRO_PRECONDITION(mig);
  MigrCode* step = nullptr;
  for (const MigrStepRow& row : rows) {
    // A first row marked previousObject still makes its own object, since none exists yet.
    if (!row.previousObject || step == nullptr) step = row.make != nullptr ? row.make() : nullptr;
    if (step == nullptr) udro_precondition_failed(row.variable, __FILE__, __LINE__);
    mig->registerApplication(domain, step, row.from, row.to);
  }
}
