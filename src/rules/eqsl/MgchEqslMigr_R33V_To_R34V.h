// MgchEqsl from release 3.3 to 3.4: the board and IP-settings tables move to
// their 3.4 tables, the board gains its Zorv port, and the OAM VLAN table is
// added with its one record.
#ifndef KELDO_RULES_EQSL_MGCHEQSLMIGR_R33V_TO_R34V_H
#define KELDO_RULES_EQSL_MGCHEQSLMIGR_R33V_TO_R34V_H

#include "datamngt/api/Database.h"
#include "migrator/MigrCode.h"

class MgchEqslMigr_R33V_To_R34V : public MigrCode {
 public:
  MigrationStatus migrationFunction(const d_Database* from, d_Database* to) override;
  MigrationStatus consistencyCheckFunction(d_Database* desired) override;

  MigrationStatus migrateTable_ZAVO_EQSL(const d_Database* from, d_Database* to);
  MigrationStatus migrateTable_BOARD_EQSL(const d_Database* from, d_Database* to);
  MigrationStatus migrateTable_ZAVO_OAM(const d_Database* from, d_Database* to);
};

#endif
