// Process entry of the tool: starts the node, whose root task for now
// answers -ver and -help; any other command line gets the usage text and
// status 10.
#include <cstdlib>
#include <cstring>

#include "migrator/MigrStart.h"
#include "migrator/MigrUsage.h"

int main(int argc, char** argv) { MigrStartNode(argc, argv); }

void root() {
  MigrRootStart();
  const char* prog = argcount > 0 ? argarray[0] : "keldo";
  if (argcount > 1 && std::strcmp(argarray[1], "-ver") == 0) {
    printVersion();
    std::exit(0);
  }
  if (argcount > 1 && std::strcmp(argarray[1], "-help") == 0) {
    if (argcount > 2)
      helptag(argarray[2], prog);
    else
      help(prog);
    std::exit(0);
  }
  help(prog);
  std::exit(10);
}
