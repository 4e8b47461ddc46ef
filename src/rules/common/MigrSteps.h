// The registration of an application's release steps: one row per step, and
// one call that registers them all with the migrator.
//
//   const MigrStepRow steps[] = {
//       {.from = "3.3", .to = "3.4", .make = migrMakeStep<Step_R33V_To_R34V>, .variable = "migCode_33to34"},
//   };
//   void MigrXyzSubsystem::init() {
//     LogStream log;
//     log << "register ..." << endl;
//     migrRegisterSteps("Domain", steps);
//   }
#ifndef KELDO_RULES_COMMON_MIGRSTEPS_H
#define KELDO_RULES_COMMON_MIGRSTEPS_H

#include <new>
#include <span>

#include "migrator/MigrCode.h"

// One release step of a domain: its edge, how to make its step object and the
// name an assertion gives the object. A row that names previousObject
// registers the object of the row before it and makes none.
struct MigrStepRow {
  const char* from;
  const char* to;
  MigrCode* (*make)();
  const char* variable;
  bool previousObject = false;  // default: an object of its own
};

// Null when no memory is left, so that the registration's assertion fires.
template <class Step>
MigrCode* migrMakeStep() {
  return new (std::nothrow) Step;
}

// Registers every row with the migrator in order, each with a step object of
// its own (or the row before's) that the migrator keeps for the run and frees
// when it goes. A step object that cannot be made fails an assertion naming
// the row's variable.
void migrRegisterSteps(const char* domain, std::span<const MigrStepRow> rows);

#endif
