// The engine's database object: one d_Database opened with the engine's own
// values (800 tables, 6000 fields, records of at most 512 bytes, a 500000-byte
// reset-safe zone with six pools, cache 5000, disk write control on).
#ifndef KELDO_MIGRATOR_MIGRDATABASE_H
#define KELDO_MIGRATOR_MIGRDATABASE_H

#include "datamngt/api/Database.h"
#include "migrator/MigrDatabaseItf.h"

class MigrDatabase : public MigrDatabaseItf {
 public:
  MigrDatabase();
  MigrDatabase(const MigrDatabase&) = delete;
  MigrDatabase& operator=(const MigrDatabase&) = delete;
  // Closes the database when it is open.
  ~MigrDatabase() override;

  void openDB(const std::string& container, Access access) override;
  void closeDB() override;
  d_Database* getDB() override { return &db_m; }

 private:
  d_Database db_m;
  d_Database::AccessStatus accessRights_m;
  bool open_m;
};

#endif
