// A migration domain for the end-to-end tests only: it carries the table
// "TESTTBL" from release 3.3 to 4.5 so that a whole run can be shown before
// real rules exist. Each step reads the current table and, in the desired
// database, adds 1 to b and sets s to the step's to-release; the check
// passes when the table has records.
//
// KELDO_TESTDOM_FAIL makes it fail on purpose: "step:<to-release>" fails
// that step, "check" fails every check.
#ifndef KELDO_TESTS_E2E_TESTDOM_TESTDOMSUBSYSTEM_H
#define KELDO_TESTS_E2E_TESTDOM_TESTDOMSUBSYSTEM_H

class TestDomSubsystem {
 public:
  TestDomSubsystem() = delete;
  static void init();
};

#endif
