// The domain's registration, seen through an interface that records every
// call instead of the migrator.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "migrator/MigrFactory.h"
#include "migrator/MigrItf.h"
#include "rules/mgsl/MgchMgslMigr_R33V_To_R34V.h"
#include "rules/mgsl/MgchMgslMigr_R34V_To_R35V.h"
#include "rules/mgsl/MgchMgslMigr_R35V_To_R36V.h"
#include "rules/mgsl/MgchMgslMigr_R36V_To_R37V.h"
#include "rules/mgsl/MgchMgslMigr_R37V_To_R40V.h"
#include "rules/mgsl/MgchMgslMigr_R40V_To_R41V.h"
#include "rules/mgsl/MgchMgslMigr_R41V_To_R42V.h"
#include "rules/mgsl/MgchMgslMigr_R42V_To_R43V.h"
#include "rules/mgsl/MgchMgslMigr_R43V_To_R44V.h"
#include "rules/mgsl/MgchMgslMigr_R44V_To_R50V.h"
#include "rules/mgsl/MgchMgslMigr_R50V_To_R51V.h"
#include "rules/mgsl/MigrMgslSubsystem.h"
#include "unit/rules/rules_test_support.h"

namespace {

class MgslRegistration : public rt::RulesTest {};

template <class Step>
bool isA(MigrCode* step) {
  return dynamic_cast<Step*>(step) != nullptr;
}

TEST_F(MgslRegistration, RegistersItsStepsInOrderWithTheirOwnObjects) {
  const struct {
    const char* from;
    const char* to;
    bool (*stepIs)(MigrCode*);
  } rows[] = {
      {"3.3", "3.4", isA<MgchMgslMigr_R33V_To_R34V>}, {"3.4", "3.5", isA<MgchMgslMigr_R34V_To_R35V>},
      {"3.5", "3.6", isA<MgchMgslMigr_R35V_To_R36V>}, {"3.6", "3.7", isA<MgchMgslMigr_R36V_To_R37V>},
      {"3.7", "4.0", isA<MgchMgslMigr_R37V_To_R40V>}, {"4.0", "4.1", isA<MgchMgslMigr_R40V_To_R41V>},
      {"4.1", "4.2", isA<MgchMgslMigr_R41V_To_R42V>}, {"4.2", "4.3", isA<MgchMgslMigr_R42V_To_R43V>},
      {"4.3", "4.4", isA<MgchMgslMigr_R43V_To_R44V>}, {"4.6", "5.0", isA<MgchMgslMigr_R44V_To_R50V>},
      {"5.0", "5.1", isA<MgchMgslMigr_R50V_To_R51V>},
  };
  rt::RecordingItf itf;
  MigrFactory::setItfInstance(&itf);
  MigrMgslSubsystem::init();
  MigrFactory::setItfInstance(nullptr);

  ASSERT_EQ(sizeof rows / sizeof rows[0], itf.calls.size());
  std::set<MigrCode*> objects;
  for (std::size_t i = 0; i < itf.calls.size(); ++i) {
    SCOPED_TRACE(rows[i].from);
    const rt::Registration& r = itf.calls[i];
    EXPECT_EQ("MgchMgsl", r.domain);
    EXPECT_EQ(rows[i].from, r.from);
    EXPECT_EQ(rows[i].to, r.to);
    EXPECT_TRUE(rows[i].stepIs(r.step));
    objects.insert(r.step);
  }
  EXPECT_EQ(itf.calls.size(), objects.size());
  EXPECT_NE(std::string::npos, trace().find("register mgsl_mgi when we are compiled in to zavo keldo\n"));
  // The steps live for the whole run in the tool; here they go with the test.
  for (MigrCode* step : objects) delete step;
}

}  // namespace
