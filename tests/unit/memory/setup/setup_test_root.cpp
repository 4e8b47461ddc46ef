// Test main: a scratch directory for the zone, then the node as the tool
// starts it; the start-up pieces and the tests are the body of "ROOT".
#include "migrator/MigrStart.h"
#include "setup_test_support.h"

int main(int argc, char** argv) {
  setup_test::enterWorkDirectory(argc, argv);
  MigrStartNode(argc, argv);
}

void root() { setup_test::runRoot(); }
