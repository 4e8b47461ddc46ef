// The keldo program: the process entry starts the node, whose root task does
// the tool's work. The program links platform_stop_first: its stop signals are
// taken before its static objects are made.
#include "migrator/MigrRoot.h"
#include "migrator/MigrStart.h"

int main(int argc, char** argv) { MigrStartNode(argc, argv); }

void root() { MigrRootRun(); }
