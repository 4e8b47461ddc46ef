/*
 * Registers one migration step per entry of releaseSteps with the migrator, under the domain name,
 * and the migrator later calls each step's migration and check. A step object holds only its
 * to-release, which serves both to match a failure request and as the text written into s. The
 * failure variable is read anew at every call, so one run can fail one step and pass the others.
 */
#include "tests/e2e/testdom/TestDomSubsystem.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "datamngt/api/Extent.h"
#include "migrator/MigrCode.h"
#include "migrator/MigrFactory.h"
#include "migrator/MigrItf.h"
#include "unit/datamngt/db_test_records.h"

namespace {

const char* const domainName = "TestDom";
const char* const failVariable = "KELDO_TESTDOM_FAIL";
const char* const failStepPrefix = "step:";
const char* const failCheck = "check";

// An unset variable reads as the empty string, which matches neither "step:<release>" nor "check".
std::string failRequest() {
  const char* value = std::getenv(failVariable);
  return value != nullptr ? value : "";
}

class TestDomStep : public MigrCode {
 public:
  explicit TestDomStep(const char* toRelease) : toRelease_m(toRelease) {}

  MigrationStatus migrationFunction(const d_Database* current, d_Database* desired) override {
    // For the step to "3.5", KELDO_TESTDOM_FAIL=step:3.5 matches here, and the step fails before
    // it touches either database.
    if (failRequest() == failStepPrefix + toRelease_m) return migrStatFail;
    d_Extent<dbt::TestTbl> from(current);
    d_Extent<dbt::TestTbl> to(desired);
    for (d_Ref<dbt::TestTbl> record = from.getFirst(); record.isValid(); record = from.getNext()) {
      dbt::TestTbl next;
      // The record with the same object id must already exist in the desired database; if it is
      // missing, the whole step fails.
      if (to.getObject(&next, reinterpret_cast<char*>(&next), record->getObjectId()) != DM_OK) return migrStatFail;
      next.b_m = record->b_m + 1;
      // Zeroing first and then copying at most size-1 bytes keeps s terminated even when the
      // release text is longer than the field.
      std::memset(next.s_m, 0, sizeof next.s_m);
      std::strncpy(next.s_m, toRelease_m.c_str(), sizeof next.s_m - 1);
      if (!to.saveObject(&next)) return migrStatFail;
    }
    return migrStatOK;
  }

  MigrationStatus consistencyCheckFunction(d_Database* database) override {
    if (failRequest() == failCheck) return migrStatFail;
    return d_Extent<dbt::TestTbl>(database).cardinality() > 0 ? migrStatOK : migrStatFail;
  }

 private:
  std::string toRelease_m;
};

// The domain's release steps, from and to.
struct ReleaseStep {
  const char* from;
  const char* to;
};
const ReleaseStep releaseSteps[] = {{"3.3", "3.4"}, {"3.4", "3.5"}, {"3.5", "4.4"}, {"4.4", "4.5"}};

}  // namespace

// The migrator takes each step object over.
void TestDomSubsystem::init() {
  MigrItf* migrator = MigrFactory::getItfInstance();
  for (const ReleaseStep& r : releaseSteps) {
    migrator->registerApplication(domainName, new TestDomStep(r.to), r.from, r.to);
  }
}
