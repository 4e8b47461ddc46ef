#include "rules/mgsl/MgchMgslMigr_R53V_To_R54V.h"

#include "rules/common/MigrFrame.h"
#include "rules/common/MigrUtil.h"
#include "rules/mgsl/MgslChecks.h"
#include "rules/mgsl/MgslFieldRules.h"
#include "rules/mgsl/MgslGuard.h"
#include "rules/mgsl/MgslRecords.h"

namespace {

// Every field but the IP mode carries over, the release type in range.
void extRule(const MigrMGSLMGIExtTbl53V&, MigrMGSLMGIExtTbl54V& rec) { mgslReleaseTypeRule(rec); }

// Both layouts go before the old table opens; the new table exists
// afterwards, empty when nothing is copied. No count line.
const MigrTableRow extTable = {
    .announcement = " migarte the MGSLMGIExtTbl  from VOZUR release 5.3v to 5.4v",
    .copy = migrFrame_tableCopy<MigrMGSLMGIExtTbl53V, MigrMGSLMGIExtTbl54V, extRule>,
    .table = {
        .startLine = "Start to Migrate MGSLMGIExtTbl from MGSLMGIExtTbl53V to MGSLMGIExtTbl54V",
        .notFound = "isClassSchemaPresent returned false: MGSLMGIExtTbl not found.",
        .layoutFailure = "Migration failure for MGSLMGIExtTbl  in MgchMgsl subsystem",
        .layoutDiffers = "Layout of MGSLMGIExtTbl IN THE OLD  DB DIFFERENT",
        .handleTest = "MegacoExtTblR54Entry.isValid()",
        .dropNew = migrDropBeforeOld,
        .preCreate = true,
    },
};

// The interface records of the current database read in step with its
// extension records: each takes the IP mode of its pair. An interface
// record without one (the extension table absent, empty, in another layout
// or shorter) is never dropped silently: it stops the copy, which fails.
class PairedExtension {
 public:
  explicit PairedExtension(const d_Database* from) : extent_m(from) {
    bool differs = false;
    readable_m = extent_m.isClassSchemaPresent(differs) && !differs;
  }
  bool next(Ostream& log) {
    if (readable_m) pair_m = first_m ? extent_m.getFirst(1, nullptr, 0) : extent_m.getNext();
    first_m = false;
    if (readable_m && pair_m.isValid()) return true;
    log << "   ERROR: no MGSL_MGIExt record for the MGSL_MGIInfo record" << endl;
    return false;
  }
  d_Octet ipMode() const { return pair_m->get_IPMode(); }

 private:
  d_Extent<MigrMGSLMGIExtTbl53V> extent_m;
  d_Ref<MigrMGSLMGIExtTbl53V> pair_m;
  bool readable_m = false;
  bool first_m = true;
};

// The field rules of the interface table over the pair it is given.
struct MgiRule {
  PairedExtension* pair;
  bool admits(const MigrMGIMGSLTbl51V&, Ostream& log) const { return pair->next(log); }
  void operator()(const MigrMGIMGSLTbl51V& old, MigrMGIMGSLTbl54V& rec) const {
    mgslPortRule(old, rec);
    rec.set_MGSVCRF(mgslEither<d_UShort>(old.get_MGSVCRF(), 1, 2, 1));
    rec.set_ESAMGC(mgslEither<d_Octet>(old.get_ESAMGC(), 1, 2, 2));
    rec.set_IPMode(pair->ipMode());
  }
};

MigrCode::MigrationStatus copyWithPairs(const d_Database* from, d_Database* to, const MigrTableDesc& d,
                                        Ostream& log) {
  PairedExtension pair(from);
  return migrFrame_migrateTable<MigrMGIMGSLTbl51V, MigrMGIMGSLTbl54V>(from, to, d, MgiRule{&pair}, log);
}

// No line before the table, none for its absence, no count line.
const MigrTableRow mgiTable = {
    .copy = copyWithPairs,
    .table = {
        .layoutFailure = "Migration failure for MGSL_MGIInfo table in MgchMgsl subsystem",
        .layoutDiffers = "Layout of MGSL_MGIInfo IN THE OLD  DB DIFFERENT",
        .handleTest = "newMGIMGSLTblEntry.isValid()",
        .dropNew = migrDropAfterOpen,
        .preCreate = true,
    },
};

const MigrTableRow* const tables[] = {&extTable, &mgiTable};

// A failing interface table ends the check before the extension table.
const MigrCheckRow checks[] = {
    {
        .check = migrFrame_tableCheck<MigrMGIMGSLTbl54V, mgslMgi5xValid<MigrMGIMGSLTbl54V, 257, 65>>,
        .table = mgslMgiTblCheck,
    },
    {
        .check = migrFrame_tableCheck<MigrMGSLMGIExtTbl54V, mgslMgiExt5xValid<MigrMGSLMGIExtTbl54V, 73>>,
        .table = mgslMgiExt5xTblCheck,
    },
};

const MgslGuard guard = {
    .migrateAbsent = MgchMgslMigr_R53V_To_R54V::guard_migrate,
    .checkAbsent = MgchMgslMigr_R53V_To_R54V::guard_consistencyCheck,
};

}  // namespace

bool MgchMgslMigr_R53V_To_R54V::guard_migrate(const d_Database* from) {
  return MigrUtil_exists<MigrMGSLMGIExtTbl53V>(from);
}

bool MgchMgslMigr_R53V_To_R54V::guard_consistencyCheck(const d_Database* desired) {
  return MigrUtil_exists<MigrMGSLMGIExtTbl54V>(desired);
}

MigrCode::MigrationStatus MgchMgslMigr_R53V_To_R54V::migrationFunction(const d_Database* from, d_Database* to) {
  return mgslGuardedMigrate(from, to, guard, tables);
}

MigrCode::MigrationStatus MgchMgslMigr_R53V_To_R54V::migrateTable_MGSLMegacoExtTbl(const d_Database* from,
                                                                                   d_Database* to) {
  return migrFrame_migrateRow(from, to, extTable);
}

MigrCode::MigrationStatus MgchMgslMigr_R53V_To_R54V::migrateTable_MGIMGSLTbl(const d_Database* from,
                                                                             d_Database* to) {
  return migrFrame_migrateRow(from, to, mgiTable);
}

MigrCode::MigrationStatus MgchMgslMigr_R53V_To_R54V::consistencyCheckFunction(d_Database* desired) {
  return mgslGuardedCheck(desired, guard, checks, {.stopAtFirstFailure = true});
}
