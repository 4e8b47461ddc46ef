// UdroSysV from release 4.1 to 4.2: the system identifier widens from 20 to
// 64 significant characters.
#ifndef KELDO_RULES_SYSMISC_UDROSYSTMURBMIGR_R41_TO_42_H
#define KELDO_RULES_SYSMISC_UDROSYSTMURBMIGR_R41_TO_42_H

#include "datamngt/api/Database.h"
#include "migrator/MigrCode.h"

class UdroSystMurbMigr_R41_To_42 : public MigrCode {
 public:
  MigrationStatus migrationFunction(const d_Database* from, d_Database* to) override;
  MigrationStatus consistencyCheckFunction(d_Database* db) override;

 private:
  MigrationStatus migratePrtSystemMiscTbl(const d_Database* from, d_Database* to);
};

#endif
