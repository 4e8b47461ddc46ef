// The registration of the migration steps of the equipment tables, domain "MgchEqsl".
#ifndef KELDO_RULES_EQSL_MIGREQSLSUBSYSTEM_H
#define KELDO_RULES_EQSL_MIGREQSLSUBSYSTEM_H

class MigrEqslSubsystem {
 public:
  MigrEqslSubsystem() = delete;

  // Registers every step with the migrator; called once at start-up.
  static void init();
};

#endif
