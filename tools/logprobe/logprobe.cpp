// logprobe: runs steps of the log and error services inside the node (in
// "ROOT", after the root task's start-up: file API, XAPI), then ends as a run
// does: the footer for status 0 and exitTool(0). How the process ends and what
// the log files hold are checked from outside.
//
//   logprobe STEP...
//     -open LOG APPEND TRC   errorEarlyInit, trc_init, Ostream::initManager,
//                            dbg_init (10 hooks, standard output), LogStream::init
//     -switch                Error::initStreamError
//     -report TYPE CLASS USER FILE LINE INFO
//                            err_report; "-" passes null for FILE or INFO
//     -status TEXT           TEXT and endl on a StatusStream
//     -trace TEXT            TEXT and endl on a LogStream
//     -sweep N               clean-up routine N (1-9): appends the digit to "sweep.txt"
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "exec/exec_port.h"
#include "migrator/MigrStart.h"
#include "platform/common/err_service.h"
#include "platform/common/trc_printer.h"
#include "platform/log/Error.h"
#include "platform/log/LogStream.h"
#include "platform/log/MigrSweeper.h"
#include "platform/trace/Ostream.h"
#include "platform/trace/dbg_dispatch.h"

namespace {

constexpr int usageStatus = 2;
constexpr int logFileStatus = 10;

[[noreturn]] void usage(const char* why) {
  std::fprintf(stderr, "logprobe: %s\n", why);
  std::exit(usageStatus);
}

int toStdout(char* text, int length) {
  std::fwrite(text, 1, static_cast<std::size_t>(length), stdout);
  std::fflush(stdout);
  return length;
}

template <char Digit>
void sweep() {
  if (std::FILE* f = std::fopen("sweep.txt", "a")) {
    std::fputc(Digit, f);
    std::fclose(f);
  }
}

const MigrSweeper::CleanupRoutine sweepRoutines[] = {sweep<'1'>, sweep<'2'>, sweep<'3'>, sweep<'4'>, sweep<'5'>,
                                                     sweep<'6'>, sweep<'7'>, sweep<'8'>, sweep<'9'>};

const char* orNull(const char* text) { return std::strcmp(text, "-") == 0 ? nullptr : text; }

std::uint32_t number(const char* text) { return static_cast<std::uint32_t>(std::strtoul(text, nullptr, 0)); }

void open(char** a) {
  if (!Error::errorEarlyInit(a[0], number(a[1]))) MigrSweeper::instance()->exitTool(logFileStatus);
  trc_init(number(a[2]) != 0);
  Ostream::initManager();
  dbg_init(10, toStdout);
  if (LogStream::init(a[0], number(a[2]) != 0) != 0) usage("LogStream::init failed");
}

void report(char** a) {
  const char* info = orNull(a[5]);
  err_report(number(a[0]), number(a[1]), a[2], orNull(a[3]), static_cast<int>(std::strtol(a[4], nullptr, 0)), info,
             static_cast<unsigned short>(info != nullptr ? std::strlen(info) : 0));
}

void status(char** a) {
  StatusStream out;
  out << a[0];
  out.endl();
}

void trace(char** a) {
  LogStream out;
  out << a[0];
  out.endl();
}

void registerSweep(char** a) {
  unsigned long n = std::strtoul(a[0], nullptr, 10);
  if (n < 1 || n > 9) usage("-sweep takes 1 to 9");
  MigrSweeper::instance()->registerCleanupRoutine(sweepRoutines[n - 1]);
}

void initStream(char**) { Error::initStreamError(); }

const struct {
  const char* name;
  int arguments;
  void (*run)(char** arguments);
} steps[] = {
    {"-open", 3, open},     {"-switch", 0, initStream}, {"-report", 6, report},
    {"-status", 1, status}, {"-trace", 1, trace},       {"-sweep", 1, registerSweep},
};

void runStep(char**& arg, char** end) {
  for (const auto& s : steps) {
    if (std::strcmp(*arg, s.name) != 0) continue;
    if (end - arg - 1 < s.arguments) usage("missing arguments");
    s.run(arg + 1);
    arg += 1 + s.arguments;
    return;
  }
  usage("unknown step");
}

}  // namespace

int main(int argc, char** argv) { MigrStartNode(argc, argv); }

void root() {
  exec_set_idle_advance(false);
  if (MigrRootStart() != 0) usage("the root task's start-up failed");
  char** end = argarray + argcount;
  for (char** arg = argarray + 1; arg < end;) runStep(arg, end);
  Error::printFooter(Error::exitingText(0).c_str());
  MigrSweeper::instance()->exitTool(0);
}
