// The registration of the migration steps of the user-port tables, domain "MgchUpsl".
#ifndef KELDO_RULES_UPSL_MIGRUPSLSUBSYSTEM_H
#define KELDO_RULES_UPSL_MIGRUPSLSUBSYSTEM_H

class MigrUpslSubsystem {
 public:
  MigrUpslSubsystem() = delete;

  // Registers every step with the migrator; called once at start-up.
  static void init();
};

#endif
