// Test main: the node starts as the tool starts it; the tests are the body of "ROOT".
#include "db_test_support.h"
#include "migrator/MigrStart.h"

int main(int argc, char** argv) { MigrStartNode(argc, argv); }

void root() { dbt::runTests(); }
