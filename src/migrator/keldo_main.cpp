// Process entry of the tool. For now it answers -ver and -help; any other
// command line gets the usage text and status 10.
#include <cstdlib>
#include <cstring>

#include "migrator/MigrUsage.h"

int main(int argc, char** argv) {
  const char* prog = argc > 0 ? argv[0] : "keldo";
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-ver") == 0) {
      printVersion();
      return 0;
    }
    if (std::strcmp(argv[i], "-help") == 0) {
      if (i + 1 < argc)
        helptag(argv[i + 1], prog);
      else
        help(prog);
      return 0;
    }
    break;
  }
  help(prog);
  return 10;
}
