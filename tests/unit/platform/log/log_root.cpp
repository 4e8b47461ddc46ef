// Test main: the node starts as the tool starts it, XAPI included; the tests
// are the body of "ROOT".
#include "migrator/MigrStart.h"
#include "unit/platform/trace/trace_test_support.h"

int main(int argc, char** argv) { MigrStartNode(argc, argv); }

void root() { tt::runTests(); }
