// MgchEqsl from release 3.4 to 3.5: the board, IP-settings and node tables
// take the names they keep from then on; the OAM VLAN table goes.
#ifndef KELDO_RULES_EQSL_MGCHEQSLMIGR_R34V_TO_R35V_H
#define KELDO_RULES_EQSL_MGCHEQSLMIGR_R34V_TO_R35V_H

#include "datamngt/api/Database.h"
#include "migrator/MigrCode.h"

class MgchEqslMigr_R34V_To_R35V : public MigrCode {
 public:
  MigrationStatus migrationFunction(const d_Database* from, d_Database* to) override;
  MigrationStatus consistencyCheckFunction(d_Database* desired) override;

  MigrationStatus migrateTable_EQSL_XLES(const d_Database* from, d_Database* to);
  MigrationStatus migrateTable_EQSL_BOARD(const d_Database* from, d_Database* to);
  MigrationStatus migrateTable_EQSL_NODE(const d_Database* from, d_Database* to);
  MigrationStatus migrateTable_ZAVO_OAM(const d_Database* from, d_Database* to);
};

#endif
