#include "platform/xapi/xapi_startup.h"

#include "memory/memmngt/memmngt_block.h"
#include "platform/common/config_words.h"
#include "platform/xapi/xapi_buffer.h"
#include "platform/xapi/xapi_flow.h"
#include "platform/xapi/xapi_memory.h"
#include "platform/xapi/xapi_setup.h"
#include "platform/xapi/xapi_time.h"

namespace {

constexpr std::size_t MiB = 1024 * 1024;
// The host heap only reserves these blocks; pages are touched as they are used.
constexpr std::size_t generalBytes = 64 * MiB;
constexpr std::size_t namedBytes = 16 * MiB;
constexpr std::size_t bufferBytes = 16 * MiB;
constexpr std::size_t chunkBytes = 16;
constexpr std::uint32_t userPools = 40;

struct StartupStep {
  std::uint32_t (*call)();
};

std::uint32_t initXapi() { return xapi_init(kc_ticks2sec, 1, 1, 1, 4, 130); }
std::uint32_t initFlows() { return xfc_init(32); }
std::uint32_t initTimers() { return xtm_inittimer(64, 0); }

const StartupStep startupSteps[] = {{initXapi}, {xapi_init_notepads}, {xrtc_init}, {initFlows}, {initTimers}};

}  // namespace

std::uint32_t xapi_interim_memory_setup() {
  MemMngt::BlockAllocator* general = MemMngt::BlockAllocator::create(generalBytes, chunkBytes);
  MemMngt::BlockAllocator* appl = MemMngt::BlockAllocator::create(namedBytes, chunkBytes);
  MemMngt::BlockAllocator* chip = MemMngt::BlockAllocator::create(namedBytes, chunkBytes);
  MemMngt::BlockAllocator* semi = MemMngt::BlockAllocator::create(namedBytes, chunkBytes);
  MemMngt::BlockAllocator* bufAppl = MemMngt::BlockAllocator::create(bufferBytes, chunkBytes);
  MemMngt::BlockAllocator* bufChip = MemMngt::BlockAllocator::create(bufferBytes, chunkBytes);
  if (!general || !appl || !chip || !semi || !bufAppl || !bufChip) return MemMngt::Status_Empty;
  xm_addmemrange(general->start(), general->length());
  std::uint32_t rc = xm_initmem(general);
  if (rc == 0) rc = xm_init(appl, chip, semi);
  if (rc == 0) rc = xb_initbuf(bufAppl, bufChip, semi, userPools);
  return rc;
}

std::uint32_t xapi_startup() {
  for (const StartupStep& step : startupSteps) {
    if (std::uint32_t rc = step.call()) return rc;
  }
  return 0;
}
