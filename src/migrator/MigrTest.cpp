/*
 * Runs each entry of componentTests in order and builds one result line per test. It then creates
 * and writes testResult.log through MigrFSProxy, and returns true only when the file was created
 * and written and every test passed. The file test works in migrTestDir and migrTestDir_copy under
 * the working directory and removes both before and after it runs.
 */
#include "migrator/MigrTest.h"

#include <string>
#include <vector>

#include "migrator/MigrFSProxy.h"
#include "migrator/MigrGraph.h"
#include "migrator/MigrRegisteredVersions.h"
#include "platform/log/MigrPtrVector.h"

namespace {

const char* const resultFile = "testResult.log";
const char* const scratchDir = "migrTestDir";

struct ComponentTest {
  const char* name;
  bool (*run)();
};

// The order here is the order of the lines in the result file.
const ComponentTest componentTests[] = {
    {"File operations", MigrTest::testFileOperations},
    {"Pointer vector", MigrTest::testPtrVector},
    {"Queue", MigrTest::testQueue},
    {"Vertex", MigrTest::testVertex},
    {"Index node", MigrTest::testIndexNode},
    {"Graph", MigrTest::testGraph},
    {"Registered versions", MigrTest::testRegisteredVersions},
    {"Control", MigrTest::testControl},
    {"Migrator", MigrTest::testMigrator},
    {"Configuration", MigrTest::testConfiguration},
    {"Database", MigrTest::testDatabase},
    {"Utility", MigrTest::testUtility},
    {"Tar", MigrTest::testTar},
};

}  // namespace

bool MigrTest::init() {
  std::string text = "Migration engine self-test\n==========================\n";
  bool allPassed = true;
  for (const ComponentTest& test : componentTests) {
    // The result is taken before it is combined, so every test runs even after one fails; writing
    // allPassed && test.run() would skip the rest.
    const bool passed = test.run();
    allPassed = allPassed && passed;
    text += std::string(test.name) + " test: " + (passed ? "Passed" : "FAILED") + "\n";
  }
  text += "==========================\nEnd of the self-test\n";
  MigrFSProxy* proxy = MigrFSProxy::instance();
  // The result file is written even when tests failed; a negative createFile or a nonzero
  // writeFile makes the answer false.
  return proxy->createFile(resultFile) >= 0 && proxy->writeFile(resultFile, text) == 0 && allPassed;
}

// A file written, copied with its directory, read back and deleted.
bool MigrTest::testFileOperations() {
  MigrFSProxy* proxy = MigrFSProxy::instance();
  const std::string copy = std::string(scratchDir) + "_copy";
  // Leftovers of an earlier run are removed first; these results are ignored because the
  // directories may not exist.
  proxy->deleteDir(scratchDir);
  proxy->deleteDir(copy);
  const std::string file = std::string(scratchDir) + "/data";
  const std::string written = "migration\nself-test\n";
  std::string read;
  std::vector<std::string> names;
  // createDir must answer 1. The copy must list exactly one name, the data file, and the original
  // file must still exist after the copy.
  const bool passed = proxy->createDir(scratchDir) == 1 && proxy->createFile(file) >= 0 &&
                      proxy->writeFile(file, written) == 0 && proxy->createDir(copy) == 1 &&
                      proxy->copyDir(scratchDir, copy) == 0 && proxy->readFile(copy + "/data", read) == 0 &&
                      read == written && proxy->listDirectory(copy, names) == 0 && names.size() == 1 &&
                      proxy->fileExist(file);
  // The cleanup runs even when the checks failed, so the scratch directories do not stay behind.
  const bool deleted = proxy->deleteDir(scratchDir) == 0 && proxy->deleteDir(copy) == 0 && !proxy->fileExist(copy);
  return passed && deleted;
}

// Growth past the first 16 slots, insertion and erasure keep the order.
bool MigrTest::testPtrVector() {
  MigrPtrVector vector;
  int values[40];
  for (int& v : values) vector.push_back(&v);
  // Erasing slot 0 and inserting the same pointer there again must restore the order, so slot i
  // holds &values[i] for each of the 40 slots.
  vector.erase(0);
  vector.insert(0, &values[0]);
  bool passed = vector.size() == 40 && vector.capacity() >= 40;
  for (int i = 0; i < vector.size(); ++i) passed = passed && vector[i] == &values[i];
  vector.clear();
  return passed && vector.size() == 0;
}

// First in, first out, across a growth of the ring.
bool MigrTest::testQueue() {
  MigrQueue queue;
  bool passed = queue.isQueueEmpty();
  for (int i = 0; i < 10; ++i) queue.enQueue(i);
  for (int i = 0; i < 5; ++i) passed = passed && queue.deQueue() == i;
  // After five are taken out, 5 to 9 remain at the front; thirty more are queued behind them, and
  // all 35 must come out as 5 to 39.
  for (int i = 10; i < 40; ++i) queue.enQueue(i);
  for (int i = 5; i < 40; ++i) passed = passed && queue.deQueue() == i;
  return passed && queue.isQueueEmpty();
}

bool MigrTest::testVertex() {
  MigrVertex vertex;
  vertex.setKey(3);
  vertex.setColor(MigrVertex::black);
  vertex.setParent(1);
  vertex.setDistance(2);
  // The reset must restore white, noParent and farAway but keep the key 3.
  vertex.resetSearchState();
  return vertex.getKey() == 3 && vertex.getColor() == MigrVertex::white &&
         vertex.getParent() == MigrVertex::noParent && vertex.getDistance() == MigrVertex::farAway;
}

bool MigrTest::testIndexNode() {
  MigrIndexNode first(1);
  MigrIndexNode second(2);
  first.setNext(&second);
  return first.getKey() == 1 && first.getNext() == &second && second.getNext() == nullptr;
}

// The path from the first version and the search that finds none.
bool MigrTest::testGraph() {
  MigrGraph graph("selftest");
  graph.addEdge("A3.300", "A3.400");
  graph.addEdge("A3.400", "A4.400");
  std::vector<versionPair> path;
  // Two edges give a path of two steps, each naming the version it leads to.
  const bool found = graph.getShortestPathActualRelease("A3.300", "A4.400", path) == 2 &&
                     path[0].to == "A3.400" && path[1].to == "A4.400";
  // The test requires no path from A4.400 back to A3.300, so edges count only from their first
  // argument to their second.
  return found && graph.getShortestPathActualRelease("A4.400", "A3.300", path) == 0 &&
         graph.isReachable("A3.300", "A4.400");
}

bool MigrTest::testRegisteredVersions() {
  MigrRegisteredVersions step("selftest", "A3.300", "A3.400");
  return step.isNameSame("selftest") && !step.isNameSame("self") && step.areVersionCompatible("A3.300", "A3.400") &&
         !step.areVersionCompatible("A3.300", "A3.401") && step.areMainVersionCompatible("A3.350", "A3.999") &&
         !step.areMainVersionCompatible("A4.300", "A3.400") && step.isToVersionCompatible("A3.400");
}
