// The wiring the user-port steps from 5.0 on share: the "UPSL_UP" and
// "upTCATable" rows, whose texts differ only in the releases and layouts they
// name, and the product-guarded step over an old and a new port layout.
#ifndef KELDO_RULES_UPSL_UPSLSTEP_H
#define KELDO_RULES_UPSL_UPSLSTEP_H

#include <span>

#include "datamngt/api/Database.h"
#include "migrator/MigrCode.h"
#include "rules/common/MigrFrame.h"
#include "rules/common/MigrGuard.h"
#include "rules/common/MigrUtil.h"
#include "rules/upsl/UpslRules.h"

// The "UPSL_UP" row: an absent old table gives the new one empty, an empty
// one leaves an unsaved record.
constexpr MigrTableRow upslPortRow(const char* announcement, MigrTableCopy copy, const char* notFound,
                                   const char* closing, MigrPrologue prologue = nullptr) {
  return {
      .announcement = announcement,
      .copy = copy,
      .table = {
          .notFound = notFound,
          .layoutFailure = "Migration failure for UP_UPSL table in MgchUpsl subsystem",
          .layoutDiffers = "Layout of UP_UPSL IN THE OLD  DB DIFFERENT",
          .handleTest = "newUP_UPSLEntry.isValid()",
          .closing = closing,
          .absent = migrAbsentCreate,
          .emptyMakesRecord = true,
          .savedLine = " records migarted in the UP_UPSL fesko1",
          .prologue = prologue,
      },
  };
}

// The "upTCATable" row of the 5.0 layout, kept by the steps into 5.2 and 5.3.
constexpr MigrTableRow upslAlertRow(const char* announcement, MigrTableCopy copy, const char* closing,
                                    MigrPrologue prologue) {
  return {
      .announcement = announcement,
      .copy = copy,
      .table = {
          .notFound = "isClassSchemaPresent returned false: upTCATable50V Table not found.",
          .layoutFailure = "Migration failure for upTCATable table in MgchUpsl subsystem",
          .layoutDiffers = "Layout of upTCATable IN THE OLD  DB DIFFERENT",
          .handleTest = "newUPTCAEntry.isValid()",
          .closing = closing,
          .absent = migrAbsentCreate,
          .emptyMakesRecord = true,
          .savedLine = " records migarted in the upTCATable",
          .prologue = prologue,
      },
  };
}

// What a product-guarded step runs: its guard's texts, its rows ("UPSL_UP"
// first) and its checks.
struct UpslStepDesc {
  const MigrGuardDesc& guard;
  std::span<const MigrTableRow* const> rows;
  std::span<const MigrCheckRow> checks;
  MigrCheckOrder order = {};
};

// A step behind the product guard from the OldPorts layout of "UPSL_UP" to
// the NewPorts one; a step adds the named operations of its further rows.
template <class OldPorts, class NewPorts>
class UpslGuardedStep : public MigrCode {
 public:
  explicit UpslGuardedStep(const UpslStepDesc& desc) : desc_m(desc) {}

  MigrationStatus migrationFunction(const d_Database* from, d_Database* to) override {
    return upslMigrateGuarded(from, to, desc_m.guard, guard_migrate, createAllDefaultTables, desc_m.rows);
  }
  MigrationStatus consistencyCheckFunction(d_Database* desired) override {
    return upslCheckGuarded(desired, guard_consistencyCheck, desc_m.checks, desc_m.order);
  }
  MigrationStatus migrateTable_UPSL_UP(const d_Database* from, d_Database* to) {
    return migrFrame_migrateRow(from, to, *desc_m.rows.front());
  }

  // True when the current database has no "UPSL_UP" in the old layout, resp.
  // the checked one none in the new layout.
  static bool guard_migrate(const d_Database* from) { return MigrUtil_exists<OldPorts>(from); }
  static bool guard_consistencyCheck(const d_Database* desired) { return MigrUtil_exists<NewPorts>(desired); }
  // Both tables made empty in the new layouts.
  static MigrationStatus createAllDefaultTables(d_Database* to) { return upslCreateAllTables<NewPorts>(to); }

 private:
  const UpslStepDesc& desc_m;
};

#endif
