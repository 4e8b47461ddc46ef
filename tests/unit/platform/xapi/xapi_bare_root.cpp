// Test main: the node starts without XAPI; the tests set up what they need,
// in particular the calls that may run only once per process.
#include "migrator/MigrStart.h"
#include "xapi_test_support.h"

int main(int argc, char** argv) { MigrStartNode(argc, argv); }

void root() { xt::runTests(false); }
