// The registration of a domain's step rows, seen through an interface that
// records every call.
#include <gtest/gtest.h>

#include "rules/common/MigrSteps.h"
#include "unit/rules/recording_itf.h"

namespace {

class NoStep : public MigrCode {
 public:
  MigrationStatus migrationFunction(const d_Database*, d_Database*) override { return migrStatOK; }
  MigrationStatus consistencyCheckFunction(d_Database*) override { return migrStatOK; }
};

const MigrStepRow rows[] = {
    {.from = "1.0", .to = "1.1", .make = migrMakeStep<NoStep>, .variable = "migCode_1"},
    {.from = "1.1", .to = "1.2", .make = migrMakeStep<NoStep>, .variable = "migCode_2"},
    {.from = "0.9", .to = "1.2", .make = nullptr, .variable = "", .previousObject = true},
};

void registerRows() { migrRegisterSteps("Dom", rows); }

// Every row is registered in order; a row of the previous object makes none.
TEST(MigrSteps, RowsRegisterInOrderAndMayShareThePreviousObject) {
  const std::unique_ptr<rt::RecordingItf> recorded = rt::registrations(registerRows);
  const std::vector<rt::Registration>& calls = recorded->calls;
  ASSERT_EQ(3u, calls.size());
  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ("Dom", calls[i].domain);
    EXPECT_EQ(rows[i].from, calls[i].from);
    EXPECT_EQ(rows[i].to, calls[i].to);
  }
  EXPECT_NE(calls[0].step, calls[1].step);
  EXPECT_EQ(calls[1].step, calls[2].step);
}

}  // namespace
