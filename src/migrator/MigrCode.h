// A migration step of an application: the migration of its tables across one
// release edge, and the consistency check of its tables at a release. The
// applications create their step objects at start-up, register them with the
// migrator (MigrItf) and never free them; one object may stand behind
// several registrations.
#ifndef KELDO_MIGRATOR_MIGRCODE_H
#define KELDO_MIGRATOR_MIGRCODE_H

class d_Database;

class MigrCode {
 public:
  // Only migrStatOK counts as success.
  enum MigrationStatus { migrStatBusy = -1, migrStatFail = 0, migrStatOK = 1 };

  // From the current database (opened read-only) into the desired one
  // (opened read-write), which starts as a copy of the current container.
  virtual MigrationStatus migrationFunction(const d_Database* current, d_Database* desired) = 0;
  virtual MigrationStatus consistencyCheckFunction(d_Database* database) = 0;
  virtual ~MigrCode() = default;
};

#endif
