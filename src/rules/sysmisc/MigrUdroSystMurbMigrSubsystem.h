// The registration of the migration steps of the system miscellaneous table, domain "UdroSysV".
#ifndef KELDO_RULES_SYSMISC_MIGRUDROSYSTMURBMIGRSUBSYSTEM_H
#define KELDO_RULES_SYSMISC_MIGRUDROSYSTMURBMIGRSUBSYSTEM_H

class MigrUdroSystMurbMigrSubsystem {
 public:
  MigrUdroSystMurbMigrSubsystem() = delete;

  // Registers every step with the migrator; called once at start-up.
  static void init();
};

#endif
