// The domain's registration, seen through an interface that records every
// call instead of the migrator.
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "migrator/MigrFactory.h"
#include "migrator/MigrItf.h"
#include "rules/mgsl/MgchMgslMigr_R33V_To_R34V.h"
#include "rules/mgsl/MgchMgslMigr_R34V_To_R35V.h"
#include "rules/mgsl/MigrMgslSubsystem.h"
#include "unit/rules/rules_test_support.h"

namespace {

struct Registration {
  std::string domain;
  MigrCode* step;
  std::string from, to;
};

class RecordingItf : public MigrItf {
 public:
  void registerApplication(const char* domainName, MigrCode* step, const char* from, const char* to) override {
    calls.push_back(Registration{domainName, step, from, to});
  }
  void registerForKeldoNotification(MigrDbNotification*) override {}
  void getTargetDatabaseVersion(char* out) override { out[0] = '\0'; }
  void getInitialDatabaseVersion(char* out) override { out[0] = '\0'; }

  std::vector<Registration> calls;
};

class MgslRegistration : public rt::RulesTest {};

TEST_F(MgslRegistration, RegistersBothStepsInOrderWithTheirOwnObjects) {
  RecordingItf itf;
  MigrFactory::setItfInstance(&itf);
  MigrMgslSubsystem::init();
  MigrFactory::setItfInstance(nullptr);

  ASSERT_EQ(2u, itf.calls.size());
  const Registration& first = itf.calls[0];
  const Registration& second = itf.calls[1];
  EXPECT_EQ("MgchMgsl", first.domain);
  EXPECT_EQ("3.3", first.from);
  EXPECT_EQ("3.4", first.to);
  EXPECT_EQ("MgchMgsl", second.domain);
  EXPECT_EQ("3.4", second.from);
  EXPECT_EQ("3.5", second.to);
  EXPECT_NE(first.step, second.step);
  EXPECT_NE(nullptr, dynamic_cast<MgchMgslMigr_R33V_To_R34V*>(first.step));
  EXPECT_NE(nullptr, dynamic_cast<MgchMgslMigr_R34V_To_R35V*>(second.step));
  EXPECT_NE(std::string::npos, trace().find("register mgsl_mgi when we are compiled in to zavo keldo\n"));
  // The steps live for the whole run in the tool; here they go with the test.
  delete first.step;
  delete second.step;
}

}  // namespace
