// The registration of the migration steps of the alarm table, domain "Alarm".
#ifndef KELDO_RULES_ALARM_MIGRALARMSUBSYSTEM_H
#define KELDO_RULES_ALARM_MIGRALARMSUBSYSTEM_H

class MigrAlarmSubsystem {
 public:
  MigrAlarmSubsystem() = delete;

  // Registers every step with the migrator; called once at start-up.
  static void init();
};

#endif
