// The product guard of the later release steps: which product the current
// database belongs to decides whether the step migrates, creates all its
// tables empty, or leaves a database without the application alone. And the
// guarded check, which passes a migrated database without the step's table.
#ifndef KELDO_RULES_COMMON_MIGRGUARD_H
#define KELDO_RULES_COMMON_MIGRGUARD_H

#include "datamngt/api/Database.h"
#include "migrator/MigrCode.h"
#include "platform/trace/Ostream.h"
#include "rules/common/MigrUtil.h"

// The lines of a guard; a rule set with other wording gives its own.
struct MigrGuardTexts {
  const char* rida;
  const char* plon;
  const char* others;
  const char* unknown;
  const char* ignore;     // the step leaves the database alone
  const char* createAll;  // a Plon database gets every table, empty
};

// The wording of the MgchMgsl steps.
extern const MigrGuardTexts migrGuardMgslTexts;

struct MigrGuardDesc {
  Migr_Util_shelf_type (*product)(const d_Database* from);  // R33 or R5601 layout
  bool plonCreatesAll;                                       // else Plon is ignored as "others"
  const MigrGuardTexts* texts;
  bool ridaGuarded = false;    // RIDA too leaves a database without the table alone; default: RIDA migrates
  bool absenceFirst = false;   // the table's absence tested (ignore line) before the product is asked;
                               // default: after
};

// Whether the step goes on migrating; when not, status is its result.
// guardAbsent answers whether the step's guarding old table is absent from
// from (MigrUtil_exists); createAll makes the step's tables in to.
bool migrFrame_productGuard(const d_Database* from, d_Database* to, const MigrGuardDesc& d,
                            bool (*guardAbsent)(const d_Database*),
                            MigrCode::MigrationStatus (*createAll)(d_Database*), MigrCode::MigrationStatus& status,
                            Ostream& log);
// The same, handing out the product asked (unset when the guard stopped the
// step before asking).
bool migrFrame_productGuard(const d_Database* from, d_Database* to, const MigrGuardDesc& d,
                            bool (*guardAbsent)(const d_Database*),
                            MigrCode::MigrationStatus (*createAll)(d_Database*), MigrCode::MigrationStatus& status,
                            Migr_Util_shelf_type& product, Ostream& log);

// Whether the check is skipped: the guard found the step's table absent
// from desired; each of the lines (up to a null) is then written.
bool migrFrame_guardedCheck(d_Database* desired, bool (*guardAbsent)(const d_Database*), const char* const* lines,
                            Ostream& log);

// The MgchMgsl guarded check's line.
extern const char* const migrGuardMgslCheckLines[];

#endif
