// The frame of the database's "dm" command set.
#include <gtest/gtest.h>

#include <string>

#include "unit/platform/log/dbg_test_support.h"
#include "debug/DmTrDe.h"

namespace {

// Sees what executeCmd kept for handleCmd.
class SeenCmd : public datamngt::CTrDe {
 public:
  int handleCmd() override {
    // One string joins the kept line, the index it points to, the kept word and whether cmd("pt")
    // holds, so a single comparison checks everything executeCmd left behind.
    seen = std::string(parms_m) + "|" + std::to_string(*idxP_m) + "|" + cmd_m + "|" + (cmd("pt") ? "pt" : "other");
    return 0;
  }
  void help() override {}
  std::string seen;
};

TEST(DmTrDe, ExecuteCmdKeepsTheLineAndAnswersOne) {
  SeenCmd set;
  char line[] = "dm pt T";
  char word[] = "pt";
  int index = 2;
  // executeCmd answers 1 here even though handleCmd returned 0.
  EXPECT_EQ(1u, set.executeCmd(line, &index, word));
  EXPECT_EQ("dm pt T|2|pt|pt", set.seen);
}

// Commands that need no engine: the engine pointers are never followed.
TEST(DmTrDe, OneSetPerProcess) {
  CController* first = reinterpret_cast<CController*>(&dt::console);
  CController* second = reinterpret_cast<CController*>(&dt::catchConsole);
  // The check requires that no earlier test in the process has made the set.
  EXPECT_EQ(nullptr, CDmTrDe::instance());
  CDmTrDe* set = dmTraceAndDebug(first, "4300.3.5");
  EXPECT_EQ(set, CDmTrDe::instance());
  // A second call with another controller and another text hands back the first set, and
  // constructing one directly leaves instance() on the first as well.
  EXPECT_EQ(set, dmTraceAndDebug(second, "other"));
  CDmTrDe another(second, "other");
  EXPECT_EQ(set, CDmTrDe::instance());
  EXPECT_FALSE(CDmTrDe::callerTracingOn_m);

  // dt::catchConsole() clears what dt::console() returns, so the comparison below sees only the
  // refusal of the unknown word.
  dt::catchConsole();
  char line[] = "dm foo 1";
  char word[] = "foo";
  int index = 2;
  // An unsupported word still answers 1; the refusal goes to the console only.
  EXPECT_EQ(1u, set->executeCmd(line, &index, word));
  EXPECT_EQ("Command foo not supported\n\r", dt::console());
}

}  // namespace
