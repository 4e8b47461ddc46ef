// keldo_dump INPUT [TABLE]: prints the container INPUT (a directory or a tar
// archive) as text, or only its table TABLE; see dump_container.h. Exit 0,
// 1 for an input that cannot be read or dumped (or no TABLE), 2 for a bad
// command line. SIGINT, SIGTERM, SIGHUP and SIGQUIT are taken before the
// program's static objects are made (platform/common/run_stop.h; one ignored
// at the start stays ignored): an unpack or a dump under way gives up, the
// scratch directory goes as at any failure, and the program ends with status
// 128+N, having printed nothing unless the signal came while it printed. A
// write past the file-size limit fails (EFBIG) as one on a full disk does.
// The dump is the program's product: standard output that cannot be written
// whole (a full disk, a reader that went away) ends it with 1, naming why.
#include <cstdio>
#include <string>

#include "keldo_dump/dump_container.h"
#include "platform/common/proc_end.h"
#include "platform/common/run_stop.h"
#include "platform/common/std_out.h"

namespace {

[[noreturn]] void endBySignal(int sig) { proc_exit(run_stop_tool_end("keldo_dump", sig)); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3 || argv[1][0] == '\0' || (argc == 3 && argv[2][0] == '\0')) {
    std_err_printf("usage: keldo_dump INPUT [TABLE]\n");
    return kdUsage;
  }
  std::string out, error;
  const KdStatus status = kd_dumpInput(argv[1], argc == 3 ? argv[2] : nullptr, out, error);
  // The end goes in only once nothing of the dump is left on disk: a stop
  // point passed on the way (an error report's) must not end the program with
  // its scratch directory still there. A request that came at any moment
  // before ends it here; one during the output, after it.
  run_stop_set_handler(endBySignal);
  run_stop_point();
  std_out_ignore_sigpipe();
  static_cast<void>(std_out_write(out.data(), out.size()));  // std_out_close says a failure
  if (!error.empty()) std_err_printf("keldo_dump: %s\n", error.c_str());
  const bool written = std_out_close("keldo_dump", StdStreams::output);
  run_stop_point();
  return written ? status : kdFailed;
}
