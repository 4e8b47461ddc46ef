// The domain's registration, seen through an interface that records every
// call instead of the migrator.
#include <gtest/gtest.h>

#include <string>

#include "rules/eqsl/MgchEqslMigr_R33V_To_R34V.h"
#include "rules/eqsl/MgchEqslMigr_R34V_To_R35V.h"
#include "rules/eqsl/MgchEqslMigr_R37V_To_R40V.h"
#include "rules/eqsl/MgchEqslMigr_R40V_To_R41V.h"
#include "rules/eqsl/MgchEqslMigr_R41V_To_R42V.h"
#include "rules/eqsl/MgchEqslMigr_R42V_To_R45V.h"
#include "rules/eqsl/MgchEqslMigr_R4407V_To_R52V.h"
#include "rules/eqsl/MgchEqslMigr_R51V_To_R52V.h"
#include "rules/eqsl/MgchEqslMigr_R52V_To_R53V.h"
#include "rules/eqsl/MigrEqslSubsystem.h"
#include "unit/rules/rules_test_support.h"

namespace {

using rt::isStep;

// The fixture adds nothing to RulesTest.
class EqslRegistration : public rt::RulesTest {};

TEST_F(EqslRegistration, RegistersItsNineStepsInOrderWithTheirOwnObjects) {
  // Each row gives the from and to releases and a check on the class of the registered step; the
  // two rows into 5.2 differ only in their from release.
  const rt::RegistrationRow rows[] = {
      {"3.3", "3.4", isStep<MgchEqslMigr_R33V_To_R34V>},     {"3.4", "3.5", isStep<MgchEqslMigr_R34V_To_R35V>},
      {"3.7", "4.0", isStep<MgchEqslMigr_R37V_To_R40V>},     {"4.0", "4.1", isStep<MgchEqslMigr_R40V_To_R41V>},
      {"4.1", "4.2", isStep<MgchEqslMigr_R41V_To_R42V>},     {"4.2", "4.5", isStep<MgchEqslMigr_R42V_To_R45V>},
      {"4.4.07", "5.2", isStep<MgchEqslMigr_R4407V_To_R52V>}, {"5.1", "5.2", isStep<MgchEqslMigr_R51V_To_R52V>},
      {"5.2", "5.3", isStep<MgchEqslMigr_R52V_To_R53V>},
  };
  // The count returned is taken as the number of step objects; nine for nine rows means no row
  // shares another's object.
  const std::size_t objects = rt::expectRegistrations(MigrEqslSubsystem::init, "MgchEqsl", rows);
  EXPECT_EQ(9u, objects);
  // Registration also traces this line.
  EXPECT_NE(std::string::npos, trace().find("register mgsl_eqsl when we are compiled in to zavo keldo\n"));
}

}  // namespace
