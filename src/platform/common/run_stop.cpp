#include "platform/common/run_stop.h"

#include <csignal>

#include "platform/common/std_out.h"

namespace {

// The ending signals an operator or a service manager sends.
const int stopSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

// Written by signal handlers and read by the run: lock-free atomics only.
int requested_g = 0;
bool settled_g = false;
bool taken_g = false;
run_stop_handler handler_g = nullptr;

void recordStop(int sig) { run_stop_request(sig); }

// A stop signal ignored when the program started (nohup, a shell's trap '',
// a background job of a script) is the caller's decision that the program
// must go on: it stays ignored.
bool ignoredAtStart(int sig) {
  struct sigaction inherited {};
  return sigaction(sig, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN;
}

}  // namespace

void run_stop_take_signals() {
  if (run_stop_signals_taken()) return;
  struct sigaction record {};
  record.sa_handler = recordStop;
  sigfillset(&record.sa_mask);
  record.sa_flags = SA_RESTART;
  for (int sig : stopSignals) {
    if (!ignoredAtStart(sig)) sigaction(sig, &record, nullptr);
  }
  // Not left at its default, which ends the process with nothing cleaned up.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, nullptr);
  __atomic_store_n(&taken_g, true, __ATOMIC_SEQ_CST);
}

bool run_stop_signals_taken() { return __atomic_load_n(&taken_g, __ATOMIC_SEQ_CST); }

bool run_stop_holds(int sig) {
  if (!run_stop_signals_taken()) return false;
  for (int stop : stopSignals)
    if (sig == stop) return true;
  return false;
}

void run_stop_request(int sig) {
  int none = 0;
  __atomic_compare_exchange_n(&requested_g, &none, sig, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}

void run_stop_stream_failed() { run_stop_request(RUN_STOP_STREAM_FAILED); }

int run_stop_pending() {
  if (__atomic_load_n(&settled_g, __ATOMIC_SEQ_CST)) return 0;
  return __atomic_load_n(&requested_g, __ATOMIC_SEQ_CST);
}

int run_stop_requested() { return __atomic_load_n(&requested_g, __ATOMIC_SEQ_CST); }

void run_stop_take_first() {
  run_stop_take_signals();
  std_out_ignore_sigpipe();
}

void run_stop_set_handler(run_stop_handler handler) { handler_g = handler; }

bool run_stop_has_handler() { return handler_g != nullptr; }

void run_stop_point() {
  const int sig = run_stop_pending();
  if (sig == 0 || handler_g == nullptr) return;
  run_stop_settle();
  handler_g(sig);
}

void run_stop_settle() { __atomic_store_n(&settled_g, true, __ATOMIC_SEQ_CST); }

int run_stop_tool_end(const char* program, int sig) {
  std_err_printf("%s: ended by signal %d\n", program, sig);
  return RUN_STOP_SIGNAL_STATUS_BASE + sig;
}
