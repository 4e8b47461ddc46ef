// The domain's registration, seen through an interface that records every
// call instead of the migrator.
#include <gtest/gtest.h>

#include <string>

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
#include "rules/mgsl/MgchMgslMigr_R52V_To_R53V.h"
#include "rules/mgsl/MgchMgslMigr_R53V_To_R5301V.h"
#include "rules/mgsl/MgchMgslMigr_R53V_To_R54V.h"
#include "rules/mgsl/MgchMgslMigr_R54V_To_R55V.h"
#include "rules/mgsl/MgchMgslMigr_To_R52V.h"
#include "rules/mgsl/MigrMgslSubsystem.h"
#include "unit/rules/rules_test_support.h"

namespace {

using rt::isStep;

// Adds nothing to rt::RulesTest; the test below reads the trace() it keeps.
class MgslRegistration : public rt::RulesTest {};

// Each row gives the version a step starts from, the version it reaches and the predicate that
// tells whether a registered object is of that step's class; the rows stand in the order init is
// expected to register the steps.
TEST_F(MgslRegistration, RegistersItsStepsInOrderWithTheirOwnObjects) {
  // Two rows, from 4.4.07 and from 5.1, both reach 5.2, so the target version alone does not pick
  // a row.
  const rt::RegistrationRow rows[] = {
      {"3.3", "3.4", isStep<MgchMgslMigr_R33V_To_R34V>}, {"3.4", "3.5", isStep<MgchMgslMigr_R34V_To_R35V>},
      {"3.5", "3.6", isStep<MgchMgslMigr_R35V_To_R36V>}, {"3.6", "3.7", isStep<MgchMgslMigr_R36V_To_R37V>},
      {"3.7", "4.0", isStep<MgchMgslMigr_R37V_To_R40V>}, {"4.0", "4.1", isStep<MgchMgslMigr_R40V_To_R41V>},
      {"4.1", "4.2", isStep<MgchMgslMigr_R41V_To_R42V>}, {"4.2", "4.3", isStep<MgchMgslMigr_R42V_To_R43V>},
      {"4.3", "4.4", isStep<MgchMgslMigr_R43V_To_R44V>}, {"4.6", "5.0", isStep<MgchMgslMigr_R44V_To_R50V>},
      {"5.0", "5.1", isStep<MgchMgslMigr_R50V_To_R51V>},
      {"4.4.07", "5.2", isStep<MgchMgslMigr_R4407V_To_R52V>}, {"5.1", "5.2", isStep<MgchMgslMigr_R51V_To_R52V>},
      {"5.2", "5.3", isStep<MgchMgslMigr_R52V_To_R53V>},       {"5.3", "5.3.01", isStep<MgchMgslMigr_R53V_To_R5301V>},
      {"5.3.01", "5.4", isStep<MgchMgslMigr_R53V_To_R54V>},   {"5.4", "5.5", isStep<MgchMgslMigr_R54V_To_R55V>},
  };
  // Hands init, the domain name MgchMgsl and the rows to the shared helper; the count of objects
  // it returns is checked next.
  const std::size_t objects = rt::expectRegistrations(MigrMgslSubsystem::init, "MgchMgsl", rows);
  // The count must equal the number of rows, 17 here, so each row is expected to come with an
  // object of its own.
  EXPECT_EQ(sizeof rows / sizeof rows[0], objects);
  // Besides the steps, the trace must hold this message as a whole line, its newline included.
  EXPECT_NE(std::string::npos, trace().find("register mgsl_mgi when we are compiled in to zavo keldo\n"));
}

}  // namespace
