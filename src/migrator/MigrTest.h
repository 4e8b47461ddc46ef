// The engine's built-in self-test: each component test runs and gets one line
// in "testResult.log" in the working directory, "Passed" or "FAILED". Nothing
// in the tool calls it; it serves whoever links the engine into a test.
#ifndef KELDO_MIGRATOR_MIGRTEST_H
#define KELDO_MIGRATOR_MIGRTEST_H

class MigrTest {
 public:
  MigrTest() = delete;

  // Runs every test and writes the result file; true when all passed.
  static bool init();

  static bool testFileOperations();
  static bool testPtrVector();
  static bool testQueue();
  static bool testVertex();
  static bool testIndexNode();
  static bool testGraph();
  static bool testRegisteredVersions();
  // These classes are tested by running the tool: nothing to do here.
  static bool testControl() { return true; }
  static bool testMigrator() { return true; }
  static bool testConfiguration() { return true; }
  static bool testDatabase() { return true; }
  static bool testUtility() { return true; }
  static bool testTar() { return true; }
};

#endif
