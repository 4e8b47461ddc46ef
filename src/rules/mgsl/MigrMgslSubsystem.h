// The registration of the migration steps of the media-gateway signalling tables, domain "MgchMgsl".
#ifndef KELDO_RULES_MGSL_MIGRMGSLSUBSYSTEM_H
#define KELDO_RULES_MGSL_MIGRMGSLSUBSYSTEM_H

class MigrMgslSubsystem {
 public:
  MigrMgslSubsystem() = delete;

  // Registers every step with the migrator; called once at start-up.
  static void init();
};

#endif
