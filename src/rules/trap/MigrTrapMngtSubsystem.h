// The registration of the migration steps of the trap-manager and trap
// interface-control tables, domains "TrapMngr" and "TrapIfCtl".
#ifndef KELDO_RULES_TRAP_MIGRTRAPMNGTSUBSYSTEM_H
#define KELDO_RULES_TRAP_MIGRTRAPMNGTSUBSYSTEM_H

class MigrTrapMngtSubsystem {
 public:
  MigrTrapMngtSubsystem() = delete;

  // Registers every step with the migrator; called once at start-up.
  static void init();
};

#endif
