// The keldo program: the process entry starts the node, whose root task does
// the tool's work.
#include "migrator/MigrRoot.h"
#include "migrator/MigrStart.h"

int main(int argc, char** argv) { MigrStartRun(argc, argv); }

void root() { MigrRootRun(); }
