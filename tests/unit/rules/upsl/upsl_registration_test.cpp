// The domain's registration, seen through an interface that records every
// call instead of the migrator.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "migrator/MigrFactory.h"
#include "migrator/MigrItf.h"
#include "rules/upsl/MgchUpslMigr_R34V_To_R35V.h"
#include "rules/upsl/MgchUpslMigr_R35V_To_R36V.h"
#include "rules/upsl/MgchUpslMigr_R37V_To_R40V.h"
#include "rules/upsl/MgchUpslMigr_R41V_To_R42V.h"
#include "rules/upsl/MgchUpslMigr_R42V_To_R43V.h"
#include "rules/upsl/MgchUpslMigr_R43V_To_R44V.h"
#include "rules/upsl/MgchUpslMigr_R44V_To_R45V.h"
#include "rules/upsl/MgchUpslMigr_R45V_To_R46V.h"
#include "rules/upsl/MgchUpslMigr_R46V_To_R50V.h"
#include "rules/upsl/MgchUpslMigr_R4407V_To_R52V.h"
#include "rules/upsl/MgchUpslMigr_R50V_To_R51V.h"
#include "rules/upsl/MgchUpslMigr_R51V_To_R52V.h"
#include "rules/upsl/MgchUpslMigr_R52V_To_R53V.h"
#include "rules/upsl/MgchUpslMigr_R5501V_To_R5502V.h"
#include "rules/upsl/MgchUpslMigr_R5502V_To_R56V.h"
#include "rules/upsl/MgchUpslMigr_R55V_To_R5501V.h"
#include "rules/upsl/MgchUpslMigr_R5601V_To_R57V.h"
#include "rules/upsl/MgchUpslMigr_R56V_To_R5601V.h"
#include "rules/upsl/MgchUpslMigr_R5701V_To_R58V.h"
#include "rules/upsl/MgchUpslMigr_To_R5701V.h"
#include "rules/upsl/MgchUpslMigr_R58V_To_R60V.h"
#include "rules/upsl/MigrUpslSubsystem.h"
#include "unit/rules/rules_test_support.h"

namespace {

class UpslRegistration : public rt::RulesTest {};

// Checks the dynamic type of a registered step. It is instantiated per step class, so each row can
// hold a plain function pointer.
template <class Step>
bool isA(MigrCode* step) {
  return dynamic_cast<Step*>(step) != nullptr;
}

// Rows follow the expected registration order. The 4.4.07 to 5.2 step comes between 5.0 to 5.1 and
// 5.1 to 5.2, and 5.7.01 is reached both from 5.7 and from 5.6.02.
TEST_F(UpslRegistration, RegistersItsStepsInOrderWithTheirOwnObjects) {
  const struct {
    const char* from;
    const char* to;
    bool (*stepIs)(MigrCode*);
  } rows[] = {
      {"3.4", "3.5", isA<MgchUpslMigr_R34V_To_R35V>},
      {"3.5", "3.6", isA<MgchUpslMigr_R35V_To_R36V>},
      {"3.7", "4.0", isA<MgchUpslMigr_R37V_To_R40V>},
      {"4.1", "4.2", isA<MgchUpslMigr_R41V_To_R42V>},
      {"4.2", "4.3", isA<MgchUpslMigr_R42V_To_R43V>},
      {"4.3", "4.4", isA<MgchUpslMigr_R43V_To_R44V>},
      {"4.4", "4.5", isA<MgchUpslMigr_R44V_To_R45V>},
      {"4.5", "4.6", isA<MgchUpslMigr_R45V_To_R46V>},
      {"4.6", "5.0", isA<MgchUpslMigr_R46V_To_R50V>},
      {"5.0", "5.1", isA<MgchUpslMigr_R50V_To_R51V>},
      {"4.4.07", "5.2", isA<MgchUpslMigr_R4407V_To_R52V>},
      {"5.1", "5.2", isA<MgchUpslMigr_R51V_To_R52V>},
      {"5.2", "5.3", isA<MgchUpslMigr_R52V_To_R53V>},
      {"5.5", "5.5.01", isA<MgchUpslMigr_R55V_To_R5501V>},
      {"5.5.01", "5.5.02", isA<MgchUpslMigr_R5501V_To_R5502V>},
      {"5.5.02", "5.6", isA<MgchUpslMigr_R5502V_To_R56V>},
      {"5.6", "5.6.01", isA<MgchUpslMigr_R56V_To_R5601V>},
      {"5.6.01", "5.7", isA<MgchUpslMigr_R5601V_To_R57V>},
      {"5.7", "5.7.01", isA<MgchUpslMigr_R57V_To_R5701V>},
      {"5.6.02", "5.7.01", isA<MgchUpslMigr_R5602V_To_R5701V>},
      {"5.7.01", "5.8", isA<MgchUpslMigr_R5701V_To_R58V>},
      {"5.8", "6.0", isA<MgchUpslMigr_R58V_To_R60V>},
  };
  // The recording interface keeps each registration (domain, releases and step object) in calls,
  // in call order.
  rt::RecordingItf itf;
  MigrFactory::setItfInstance(&itf);
  MigrUpslSubsystem::init();
  // The factory is given the local interface only around init() and is reset afterwards, so it
  // holds no pointer to it once the test returns.
  MigrFactory::setItfInstance(nullptr);

  // There must be exactly as many registrations as rows, so a missing or extra step fails before
  // the rows are compared by index.
  ASSERT_EQ(sizeof rows / sizeof rows[0], itf.calls.size());
  std::set<MigrCode*> objects;
  for (std::size_t i = 0; i < itf.calls.size(); ++i) {
    SCOPED_TRACE(rows[i].from);
    const rt::Registration& r = itf.calls[i];
    EXPECT_EQ("MgchUpsl", r.domain);
    EXPECT_EQ(rows[i].from, r.from);
    EXPECT_EQ(rows[i].to, r.to);
    EXPECT_TRUE(rows[i].stepIs(r.step));
    objects.insert(r.step);
  }
  // The set drops duplicate pointers, so equal sizes mean no step object is registered twice.
  EXPECT_EQ(itf.calls.size(), objects.size());
}

}  // namespace
