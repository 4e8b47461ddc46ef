// MgchMgsl from release 4.1 to 4.2: the media-gateway interface gains its
// management type, domain name, service change reason and profile name, set
// to site defaults; the MEGACO extension widens its format texts and gains
// the release type and eleven voice fields, taken from the node's CDE
// profiles where they hold them.
#ifndef KELDO_RULES_MGSL_MGCHMGSLMIGR_R41V_TO_R42V_H
#define KELDO_RULES_MGSL_MGCHMGSLMIGR_R41V_TO_R42V_H

#include "datamngt/api/Database.h"
#include "datamngt/core/ClassDescription.h"
#include "migrator/MigrCode.h"

// What the step writes where the current database or the profiles give
// nothing. The domain name is a site value: this one stands in until a site
// configures its own.
constexpr const char* MIGR_MGCHMGSL_MGDName_DefValue = "localhost";
constexpr d_UShort MIGR_MGCHMGSL_MGSVCRF_DefValue = 1;
constexpr const char* MIGR_MGCHMGSL_MGPName_DefValue = "AGW";
constexpr d_UShort MIGR_MGCHMGSL_CDE_PARAM_PAYLOAD_DefValue = 96;
constexpr d_UShort MIGR_MGCHMGSL_CDE_PARAM_DTMFProcess_DefValue = 1;
constexpr d_UShort MIGR_MGCHMGSL_CDE_PARAM_StartTimer_DefValue = 10;
constexpr d_UShort MIGR_MGCHMGSL_CDE_PARAM_LongTimer_DefValue = 20;
constexpr d_UShort MIGR_MGCHMGSL_CDE_PARAM_ShortTimer_DefValue = 5;
constexpr d_UShort MIGR_MGCHMGSL_CDE_PARAM_MaxDataJB_DefValue = 50;
constexpr d_UShort MIGR_MGCHMGSL_CDE_PARAM_MinDataJB_DefValue = 50;
constexpr d_UShort MIGR_MGCHMGSL_CDE_PARAM_InitDataJB_DefValue = 50;
constexpr const char* MIGR_MGCHMGSL_CDE_PARAM_EphemeralTermPrefix_DefValue = "E";
constexpr d_ULong MIGR_MGCHMGSL_CDE_PARAM_EpheTermMin_DefValue = 65536;
constexpr d_ULong MIGR_MGCHMGSL_CDE_PARAM_EpheTermMax_DefValue = 72366;

class MgchMgslMigr_R41V_To_R42V : public MigrCode {
 public:
  MigrationStatus migrationFunction(const d_Database* from, d_Database* to) override;
  MigrationStatus consistencyCheckFunction(d_Database* desired) override;

  MigrationStatus migrateTable_MGIMGSLTbl(const d_Database* from, d_Database* to);
  MigrationStatus migrateTable_MGSLMegacoExtTbl(const d_Database* from, d_Database* to);
};

#endif
