#include "memory/krnltrc/trctool.h"

#include <new>

#include "memory/krnltrc/rsc.h"
#include "memory/krnltrc/semtrc.h"
#include "memory/memmngt/factory.h"
#include "memory/memmngt/nameserver.h"
#include "platform/common/dbg_link.h"

using namespace MemMngt;

TaskContext taskContext[maxNrTasks + 1];
int initialized = 0;

MemMngt::SmartPointer<MemMngt::Pool> FullContext::poolIfc_m;
std::uint32_t FullContext::maxDepth_m = 0;
std::uint32_t FullContext::count_m = 0;

namespace {

constexpr char hookName[] = "krnl";
constexpr char contextsName[] = "appTraceTool";
// A failed allocation is neither reported nor fatal: the caller falls back
// to the task's own context.
constexpr Options quiet = MemMngt_Option_No_ErrorHandling | MemMngt_Option_No_ErrorPrint;

AllocatorPool* contextPool(Allocator_ifc& parent, std::uint32_t count, std::uint32_t depth) {
  return Factory::createPool(parent, ChunkType_Raw, FullContext::contextBytes(depth), count, 0, 0, nullptr);
}

}  // namespace

AllocatorCtrl* FullContext::getMemMngr() {
  alignas(AllocatorCtrl) static unsigned char storage[sizeof(AllocatorCtrl)];
  static AllocatorCtrl* const ctrl = new (storage) AllocatorCtrl(nullptr, LockType_None);
  return ctrl;
}

// One context of no call stack until the command "trctool config" asks for more.
void FullContext::initialize() {
  maxDepth_m = 0;
  count_m = 0;
  AllocatorNaming* naming = AllocatorNaming::getInstance();
  Allocator_ifc* semi = nullptr;
  if (naming == nullptr || naming->find("sysSemi", semi) != Status_OK) return;
  AllocatorCtrl* ctrl = getMemMngr();
  ctrl->setAllocator(contextPool(*semi, 1, 0));
  ctrl->setDefaultOptions(quiet);
  poolIfc_m = Pool::narrow(ctrl, 0);
  naming->bind(contextsName, ctrl, 0);
}

// The old pool is not given back: contexts in it are no longer found.
void FullContext::configure(Allocator_ifc* parent, std::uint32_t count, std::uint32_t depth) {
  AllocatorCtrl* ctrl = getMemMngr();
  ctrl->setAllocator(contextPool(*parent, count, depth));
  ctrl->setLockType(LockType_Intr);
  poolIfc_m = Pool::narrow(ctrl, 0);
  maxDepth_m = depth;
  count_m = count;
}

void trctool_init() {
  FullContext::initialize();
  for (std::uint32_t i = 0; i <= maxNrTasks; ++i) taskContext[i].info_m.taskId_m = i;
  initialized = 1;
  dbg_link(hookName, dbg_trctool_help, dbg_trctool_cmd);
  rsc_init();
  SemTrc_DebugInit();
}

// The commands of the contexts come with the rest of the tool.
void dbg_trctool_help() {}
std::uint32_t dbg_trctool_cmd(char*, int*, char*) { return 0; }
