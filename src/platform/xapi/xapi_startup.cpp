/*
 * Runs XAPI's start-up steps in table order, each a call without arguments; the wrappers fix the
 * arguments the steps need.
 */
#include "platform/xapi/xapi_startup.h"

#include "platform/common/config_words.h"
#include "platform/xapi/xapi_flow.h"
#include "platform/xapi/xapi_setup.h"
#include "platform/xapi/xapi_time.h"

namespace {

struct StartupStep {
  std::uint32_t (*call)();
};

std::uint32_t initXapi() { return xapi_init(kc_ticks2sec, 1, 1, 1, 4, 130); }
std::uint32_t initFlows() { return xfc_init(32); }
std::uint32_t initTimers() { return xtm_inittimer(64, 0); }

const StartupStep startupSteps[] = {{initXapi}, {xapi_init_notepads}, {xrtc_init}, {initFlows}, {initTimers}};

}  // namespace

std::uint32_t xapi_startup() {
  for (const StartupStep& step : startupSteps) {
    // The first non-zero result ends the run, so no later step runs after a failure.
    if (std::uint32_t rc = step.call()) return rc;
  }
  return 0;
}
