/*
 * Decides whether a release step migrates a database, from the product that database belongs to
 * and whether the step's guarding table is absent there, writing one line of the given texts per
 * decision. A true result means the step goes on. On false, status holds the step's result: OK
 * when the database is left alone, createAll's result when a Plon database gets every table, and
 * failure for a product outside the switch. The guarded check separately reports, and logs its
 * lines, when a desired database lacks the table.
 */
#include "rules/common/MigrGuard.h"

const MigrGuardTexts migrGuardMgslTexts = {
    "RIDA's database, normal mgch_mgsl mig continue",
    "plon's database",
    "orva-v's db",
    "unknow product type",
    "ignore mgsl migration for db without mgsl sub-system",
    "this is R52, so create all Mgch tables",
};

const char* const migrGuardMgslCheckLines[] = {"we are in nt keldo, and for orva-v db, need no consistency check",
                                               nullptr};

bool migrFrame_productGuard(const d_Database* from, d_Database* to, const MigrGuardDesc& d,
                            bool (*guardAbsent)(const d_Database*),
                            MigrCode::MigrationStatus (*createAll)(d_Database*), MigrCode::MigrationStatus& status,
                            Ostream& log) {
  // The product asked is thrown away; this local only gives the reference parameter a target.
  Migr_Util_shelf_type product = Migr_Util_shelf_type_others;
  return migrFrame_productGuard(from, to, d, guardAbsent, createAll, status, product, log);
}

bool migrFrame_productGuard(const d_Database* from, d_Database* to, const MigrGuardDesc& d,
                            bool (*guardAbsent)(const d_Database*),
                            MigrCode::MigrationStatus (*createAll)(d_Database*), MigrCode::MigrationStatus& status,
                            Migr_Util_shelf_type& product, Ostream& log) {
  // Set first so that every early false which merely ignores the database reports success.
  status = MigrCode::migrStatOK;
  if (d.absenceFirst && guardAbsent(from)) {
    log << d.texts->ignore << endl;
    return false;
  }
  const Migr_Util_shelf_type asked = d.product(from);
  product = asked;
  switch (asked) {
    case Migr_Util_shelf_type_RIDA:
      log << d.texts->rida << endl;
      if (!d.ridaGuarded || !guardAbsent(from)) return true;
      log << d.texts->ignore << endl;
      return false;
    case Migr_Util_shelf_type_PLON:
      log << d.texts->plon << endl;
      if (!guardAbsent(from)) return true;
      if (d.plonCreatesAll) {
        log << d.texts->createAll << endl;
        status = createAll(to);
      } else {
        log << d.texts->ignore << endl;
      }
      return false;
    case Migr_Util_shelf_type_others:
      log << d.texts->others << endl;
      if (!guardAbsent(from)) return true;
      log << d.texts->ignore << endl;
      return false;
  }
  // Reached only when the product function returns a value outside the three cases.
  log << d.texts->unknown << endl;
  status = MigrCode::migrStatFail;
  return false;
}

bool migrFrame_guardedCheck(d_Database* desired, bool (*guardAbsent)(const d_Database*), const char* const* lines,
                            Ostream& log) {
  if (!guardAbsent(desired)) return false;
  // lines must end with a null entry; the walk stops there.
  for (const char* const* line = lines; *line != nullptr; ++line) log << *line << endl;
  return true;
}
