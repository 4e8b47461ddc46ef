#include "rules/mgsl/MigrMgslSubsystem.h"

#include "migrator/MigrFactory.h"
#include "migrator/MigrItf.h"
#include "platform/log/LogStream.h"
#include "platform/nodecls/udro_assert.h"
#include "rules/mgsl/MgchMgslMigr_R33V_To_R34V.h"
#include "rules/mgsl/MgchMgslMigr_R34V_To_R35V.h"

namespace {

// One release step of the domain: its edge, how to make its step object and
// the name an assertion gives the object.
struct MgslStepRow {
  const char* from;
  const char* to;
  MigrCode* (*make)();
  const char* variable;
};

template <class Step>
MigrCode* makeStep() {
  return new Step;
}

const MgslStepRow mgslSteps[] = {
    {"3.3", "3.4", &makeStep<MgchMgslMigr_R33V_To_R34V>, "migCode_33to34"},
    {"3.4", "3.5", &makeStep<MgchMgslMigr_R34V_To_R35V>, "migCode_34to35"},
};

}  // namespace

// Every registration has its own step object, kept for the whole run.
void MigrMgslSubsystem::init() {
  LogStream log;
  MigrItf* mig = MigrFactory::getItfInstance();
  UDRO_PRECONDITION(mig);
  log << "register mgsl_mgi when we are compiled in to zavo keldo" << endl;
  for (const MgslStepRow& row : mgslSteps) {
    MigrCode* step = row.make();
    if (step == nullptr) udro_precondition_failed(row.variable, __FILE__, __LINE__);
    mig->registerApplication("MgchMgsl", step, row.from, row.to);
  }
}
