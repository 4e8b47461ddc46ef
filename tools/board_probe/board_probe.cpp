// Starts the node through the real start-up (hardware_init, system_init (7),
// pSOS_init, the pSOS_cfg_ calls, system_start) with its own root entry, and
// then does one thing to the board in "ROOT", chosen by the first argument:
//   wait        prints "ready", then waits on a pipe nobody writes to
//   held-term   SIGTERM at level 31, "raised", level back to 0, "after"
//   twice-usr1  two SIGUSR1 at level 31, level back to 0, "done"
//   overflow    a task recurses into its stack's guard page
//   deadlock    "ROOT" waits on a semaphore nobody releases
//   started     every configuration call once more, after system_start
//   setup-fails "EVTM" cannot be made, so the root entry never runs
//   main-fails  the tool's own start-up with a CPU type system_init refuses
// A stop signal (taken at the program's start, as every program that starts
// the node takes them) ends the probe at its stop points, after a case and in
// the wait, as keldo's run ends: "Stray Handler N" and status 3.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "exec/exec_port.h"
#include "exec/exec_show.h"
#include "migrator/MigrStart.h"
#include "platform/board/board.h"
#include "platform/board/board_config.h"
#include "platform/board/board_pic.h"
#include "platform/common/config_words.h"
#include "platform/common/run_stop.h"
#include "platform/cpu/cpu_port.h"
#include "platform/psos/psos.h"
#include "probe_node.h"

namespace {

const char* probeCase = "";

void say(const char* text) {
  std::printf("%s\n", text);
  std::fflush(stdout);
}

void caseWait() {
  int fds[2];
  if (pipe(fds) != 0) std::exit(1);
  say("ready");
  pollfd never{fds[0], POLLIN, 0};
  for (;;) {
    board_poll(&never, 1, -1);
    run_stop_point();
  }
}

void raiseAtClosedLevel(int sig, int times) {
  std::uint32_t level = _CPU_ISR_Disable();
  for (int i = 0; i < times; ++i) raise(sig);
  say("raised");
  _CPU_ISR_Enable(level);
}

void caseHeldTerm() {
  raiseAtClosedLevel(SIGTERM, 1);
  say("after");
}

void caseTwiceUsr1() {
  raiseAtClosedLevel(SIGUSR1, 2);
  say("done");
}

// Each frame takes a page the compiler cannot leave out; the depth limit is
// never reached, but the compiler cannot know.
volatile int depthLimit = -1;
int recurse(int depth) {
  if (depth == depthLimit) return 0;
  volatile char frame[4096];
  frame[0] = char(depth);
  return recurse(depth + 1) + frame[0];
}

void overflowTask(kword, kword, kword, kword) { recurse(0); }

void caseOverflow() {
  std::uint32_t tid = 0;
  if (t_create("OVFL", 200, 0, 0, 0, &tid) != 0 || t_start(tid, 0, overflowTask, nullptr) != 0) std::exit(1);
  std::uint32_t got = 0;
  ev_receive(1, 0, 0, &got);
  say("overflow task came back");
}

void caseDeadlock() {
  std::uint32_t smid = 0;
  if (sm_create("DEAD", 0, 0, &smid) != 0) std::exit(1);
  sm_p(smid, 0, 0);
  say("semaphore obtained");
}

void probeStart() { std::printf(" start"); }
void probeStartco(Thread_Control*, rtems_id) { std::printf(" startco"); }

// Every configuration call refuses once the system is started; the start
// routine of pSOS_cfg_debug runs for "ROOT" only, its call-out for all.
void caseStarted() {
  struct Call {
    const char* name;
    std::uint32_t status;
  };
  const Call calls[] = {
      {"pSOS_init", pSOS_init()},
      {"pSOS_cfg_resource", pSOS_cfg_resource(130, 80, 120, 3000, 100, 10, 10)},
      {"pSOS_cfg_timing", pSOS_cfg_timing(100, 10)},
      {"pSOS_cfg_root", pSOS_cfg_root(root, 8192, 0, 0)},
      {"pSOS_cfg_fatal_error", pSOS_cfg_fatal_error(nullptr)},
      {"pSOS_cfg_debug", pSOS_cfg_debug(nullptr, 0, 0, nullptr)},
      {"pSOS_ExtraRootStack", pSOS_ExtraRootStack(0x1000)},
      {"system_start", system_start()},
  };
  for (const Call& c : calls) std::printf("%s 0x%X\n", c.name, static_cast<unsigned>(c.status));
  std::printf("anchor %s\n", anchor == system_get_nodect() ? "set" : "unset");
  pSOS_data.kc_start = probeStart;
  pSOS_data.kc_startco = probeStartco;
  std::printf("ROOT:");
  pSOS_startco(_Thread_Executing_get(), 0);
  std::printf(" IDLE:");
  pSOS_startco(exec_find_task(rtems_build_name('I', 'D', 'L', 'E')), 0);
  say("");
}

struct ProbeCase {
  const char* name;
  void (*body)();
};
const ProbeCase probeCases[] = {
    {"wait", caseWait},           {"held-term", caseHeldTerm}, {"twice-usr1", caseTwiceUsr1},
    {"overflow", caseOverflow},   {"deadlock", caseDeadlock},  {"started", caseStarted},
    {"setup-fails", nullptr},
};

const ProbeCase* findCase(const char* name) {
  for (const ProbeCase& c : probeCases)
    if (std::strcmp(c.name, name) == 0) return &c;
  return nullptr;
}

}  // namespace

// The probe's root entry.
void root() {
  run_stop_set_handler(pix_end_by_signal);
  say("root");
  const ProbeCase* c = findCase(probeCase);
  if (c != nullptr && c->body != nullptr) c->body();
  run_stop_point();
  std::exit(0);
}

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: board_probe CASE\n");
    return 2;
  }
  probeCase = argv[1];
  if (std::strcmp(probeCase, "main-fails") == 0) {
    MigrSetCpuType(8);
    MigrStartNode(argc, argv);
  }
  if (findCase(probeCase) == nullptr) {
    std::fprintf(stderr, "board_probe: unknown case %s\n", probeCase);
    return 2;
  }
  if (std::strcmp(probeCase, "setup-fails") == 0) psos_setup_fail_at(PSOS_SETUP_PARTITION, RTEMS_TOO_MANY);
  probe_start_node("prozone_board_probe", root, "board_probe");
}
