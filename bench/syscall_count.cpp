// Counts the system calls of one program run, for bench/hop_bench.sh: runs
// the command, writes "<call> <count>" lines to OUT, one per call it made,
// and ends with the command's exit status. Not part of the test run.
// Usage: syscall_count OUT COMMAND [ARGUMENT...]
#include <cstdio>
#include <map>

#include "syscall_probe.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: syscall_count OUT COMMAND [ARGUMENT...]\n");
    return 2;
  }
  std::map<long, unsigned long> counts;
  const int status = count_system_calls(argv + 2, counts);
  if (status < 0) {
    std::fprintf(stderr, "syscall_count: cannot trace %s\n", argv[2]);
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) return 2;
  for (const auto& [number, count] : counts) std::fprintf(out, "%s %lu\n", system_call_name(number).c_str(), count);
  std::fclose(out);
  return status;
}
