// The keldo program: the process entry starts the node, whose root task does
// the tool's work. The board's start takes its stop signals before its
// static objects are made (platform/board/board.cpp).
#include "migrator/MigrRoot.h"
#include "migrator/MigrStart.h"

int main(int argc, char** argv) { MigrStartNode(argc, argv); }

void root() { MigrRootRun(); }
