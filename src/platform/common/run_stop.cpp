#include "platform/common/run_stop.h"

namespace {

// Written by signal handlers and read by the run: lock-free atomics only.
int requested_g = 0;
bool settled_g = false;
run_stop_handler handler_g = nullptr;

}  // namespace

void run_stop_request(int sig) {
  int none = 0;
  __atomic_compare_exchange_n(&requested_g, &none, sig, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}

int run_stop_pending() {
  if (__atomic_load_n(&settled_g, __ATOMIC_SEQ_CST)) return 0;
  return __atomic_load_n(&requested_g, __ATOMIC_SEQ_CST);
}

void run_stop_set_handler(run_stop_handler handler) { handler_g = handler; }

void run_stop_point() {
  const int sig = run_stop_pending();
  if (sig == 0 || handler_g == nullptr) return;
  run_stop_settle();
  handler_g(sig);
}

void run_stop_settle() { __atomic_store_n(&settled_g, true, __ATOMIC_SEQ_CST); }
