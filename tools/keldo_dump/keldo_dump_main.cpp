// keldo_dump INPUT [TABLE]: prints the container INPUT (a directory or a tar
// archive) as text, or only its table TABLE; see dump_container.h. Exit 0,
// 1 for an input that cannot be read or dumped (or no TABLE), 2 for a bad
// command line.
#include <cstdio>
#include <string>

#include "keldo_dump/dump_container.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3 || argv[1][0] == '\0' || (argc == 3 && argv[2][0] == '\0')) {
    std::fprintf(stderr, "usage: keldo_dump INPUT [TABLE]\n");
    return kdUsage;
  }
  std::string out, error;
  const KdStatus status = kd_dumpInput(argv[1], argc == 3 ? argv[2] : nullptr, out, error);
  std::fwrite(out.data(), 1, out.size(), stdout);
  if (!error.empty()) std::fprintf(stderr, "keldo_dump: %s\n", error.c_str());
  return std::fflush(stdout) == 0 ? status : kdFailed;
}
