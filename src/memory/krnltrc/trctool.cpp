/*
 * Hands out trace contexts that tag a resource with the task and call stack that made it, and
 * starts the resource counters and the semaphore trace behind one port. An id up to intrTaskId
 * names a fixed per-task context in taskContext, with no call stack. An id from fullContextId up
 * names a FullContext whose chunk sits at index id - fullContextId of a pool behind a private
 * AllocatorCtrl. trctool_init must run first: until it sets initialized, allocation, freeing and
 * queries do nothing, and it publishes them through setTraceToolPort.
 */
#include "memory/krnltrc/trctool.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "memory/krnltrc/krnl_words.h"
#include "memory/krnltrc/rsc.h"
#include "memory/krnltrc/semtrc.h"
#include "memory/memmngt/factory.h"
#include "memory/memmngt/nameserver.h"
#include "memory/memmngt/trace_tool_port.h"
#include "platform/common/dbg_link.h"
#include "platform/common/dbg_output.h"
#include "platform/common/host_standins.h"
#include "platform/nodecls/udro_assert.h"
#include "platform/xapi/xapi_task.h"

using namespace MemMngt;
using namespace krnltrc;

// One entry per task id from 0 to maxNrTasks; trctool_init stores each index as that entry's task
// id.
TaskContext taskContext[maxNrTasks + 1];
// Set only by trctool_init; the port functions return at once while it is 0.
int initialized = 0;

// A narrowed view of the pool behind getMemMngr. It is refreshed whenever the pool is replaced and
// rebuilt on demand while empty.
MemMngt::SmartPointer<MemMngt::Pool> FullContext::poolIfc_m;
// Call-stack words per context and contexts per pool, as last configured; both are 0 until a
// config.
std::uint32_t FullContext::maxDepth_m = 0;
std::uint32_t FullContext::count_m = 0;

namespace {

constexpr char hookName[] = "krnl";
constexpr char contextsName[] = "appTraceTool";
constexpr char invalidParam[] = "invalid param\n\r";
// A failed allocation is neither reported nor fatal: the caller falls back
// to the task's own context.
constexpr Options quiet = MemMngt_Option_No_ErrorHandling | MemMngt_Option_No_ErrorPrint;

AllocatorPool* contextPool(Allocator_ifc& parent, std::uint32_t count, std::uint32_t depth) {
  // Each chunk is a raw element of contextBytes(depth) bytes, and count such chunks make up the
  // pool.
  return Factory::createPool(parent, ChunkType_Raw, FullContext::contextBytes(depth), count, 0, 0, nullptr);
}

Allocator_ifc* findSysSemi() {
  AllocatorNaming* naming = AllocatorNaming::getInstance();
  Allocator_ifc* semi = nullptr;
  // A missing naming service and a missing "sysSemi" allocator both give null, which callers treat
  // as nothing to build on.
  if (naming == nullptr || naming->find("sysSemi", semi) != Status_OK) return nullptr;
  return semi;
}

}  // namespace

// The context's call stack runs on behind the object to the configured depth:
// the request covers it.
void* FullContext::operator new(std::size_t size) noexcept {
  void* element = nullptr;
  // Example: with maxDepth_m 8 the request is at least contextBytes(8) bytes, so callstack_m can
  // hold 8 words. Being noexcept, a failed malloc hands nullptr to the new-expression instead of
  // throwing, and trctool_alloc_context checks for that.
  const std::size_t whole = std::max<std::size_t>(size, contextBytes(maxDepth_m));
  if (getMemMngr()->malloc(whole, element, 0, 0, nullptr) != Status_OK) return nullptr;
  return element;
}

void FullContext::operator delete(void* element) noexcept {
  if (element != nullptr) getMemMngr()->free(element, 0, nullptr);
}

FullContext::~FullContext() {
  // Clears the task id and first stack word, so the stack reads as empty to loops that stop at the
  // first zero word.
  info_m.taskId_m = 0;
  info_m.callstack_m[0] = 0;
}

AllocatorCtrl* FullContext::getMemMngr() {
  // Constructed in static storage on the first call and never destroyed, so no destructor runs for
  // it at exit.
  alignas(AllocatorCtrl) static unsigned char storage[sizeof(AllocatorCtrl)];
  static AllocatorCtrl* const ctrl = new (storage) AllocatorCtrl(nullptr, LockType_None);
  return ctrl;
}

// One context of no call stack until the command "trctool config" asks for more.
void FullContext::initialize() {
  maxDepth_m = 0;
  count_m = 0;
  // Without sysSemi nothing is set up: the controller gets no allocator and the name is not bound.
  Allocator_ifc* semi = findSysSemi();
  if (semi == nullptr) return;
  AllocatorCtrl* ctrl = getMemMngr();
  ctrl->setAllocator(contextPool(*semi, 1, 0));
  // Quiet options make an allocation from the full pool fail silently, so callers get the task's
  // own id instead.
  ctrl->setDefaultOptions(quiet);
  narrowPool();
  AllocatorNaming::getInstance()->bind(contextsName, ctrl, 0);
}

// The old pool is not given back: contexts in it are no longer found. A pool
// that cannot be had leaves the old one in place.
bool FullContext::configure(Allocator_ifc* parent, std::uint32_t count, std::uint32_t depth) {
  AllocatorPool* pool = contextPool(*parent, count, depth);
  if (pool == nullptr) return false;
  AllocatorCtrl* ctrl = getMemMngr();
  ctrl->setAllocator(pool);
  // Interrupt locking applies from the first configure on; trctool_alloc_context can run inside an
  // interrupt, as its own check shows.
  ctrl->setLockType(LockType_Intr);
  narrowPool();
  // Depth and count change only after the new pool is in place; operator new sizes each request by
  // maxDepth_m.
  maxDepth_m = depth;
  count_m = count;
  return true;
}

void FullContext::narrowPool() { poolIfc_m = Pool::narrow(getMemMngr(), 0); }

std::uint32_t FullContext::getContextId() {
  if (poolIfc_m == nullptr) narrowPool();
  unsigned long index = 0;
  // A pointer outside the pool stops at the precondition check. Example: the chunk at index 3 gets
  // id fullContextId + 3.
  const Status sts = poolIfc_m->convertToIndex(this, index);
  if (sts != Status_OK) udro_precondition_failed("sts == MemMngt::Status_OK", "src/KRNLTRCTOOL/tracetool", __LINE__);
  return fullContextId + static_cast<std::uint32_t>(index);
}

FullContext* FullContext::getFullContext(std::uint32_t id) {
  // Task-context ids are never full contexts.
  if (id < fullContextId) return nullptr;
  if (poolIfc_m == nullptr) narrowPool();
  if (poolIfc_m == nullptr) return nullptr;
  void* element = nullptr;
  // Starts as free, so a failing isChunkFree call also yields null; a freed context's id no longer
  // resolves.
  int free = 1;
  if (poolIfc_m->convertToPointer(id - fullContextId, element) != Status_OK) return nullptr;
  if (poolIfc_m->isChunkFree(element, free) != Status_OK || free != 0) return nullptr;
  return static_cast<FullContext*>(element);
}

std::uint32_t FullContext::getCurrentInUse() {
  Pool pool = Pool::narrow(getMemMngr(), 0);
  if (pool == nullptr) return 0;
  return pool.getTotalChunks() - pool.getFreeChunks();
}

// The host's capture fills nothing: what it leaves is zeros.
void FullContext::fillTraceContext(std::uint32_t skipCount) {
  // Zeroed first, so unused words end the stack at the first 0 when it is shown.
  std::memset(info_m.callstack_m, 0, sizeof(kword) * maxDepth_m);
  krnl_cpu_get_callstack(info_m.callstack_m, skipCount, maxDepth_m);
}

void trctool_alloc_context(kword userId, std::uint32_t skipCount, std::uint32_t* id) {
  if (initialized == 0) return;
  T_logical_task_id task = {0, 0};
  // Inside an interrupt the context is charged to intrTaskId instead of the logical task.
  if (krnl_cpu_is_interrupted() != 0) {
    task.task_id = intrTaskId;
  } else {
    xt_ident_logical(nullptr, 0, &task);
  }
  FullContext* context = new FullContext;
  // With a full pool or no pool, the caller gets the bare task id, which trctool_query_context
  // maps to taskContext.
  if (context == nullptr) {
    *id = task.task_id;
    return;
  }
  // The pluscode goes in the upper half: pluscode 2 with task 5 gives 0x00020005.
  context->setTaskId(static_cast<std::uint32_t>(task.pluscode) << 16 | task.task_id);
  context->setUserId(userId);
  context->fillTraceContext(skipCount);
  *id = context->getContextId();
}

void trctool_free_context(kword userId, std::uint32_t id) {
  // Ids up to intrTaskId are the fixed task contexts and are never freed.
  if (initialized == 0 || id <= intrTaskId) return;
  FullContext* context = FullContext::getFullContext(id);
  // A user id other than the stored one leaves the context in place.
  if (context != nullptr && context->getUserId() == userId) delete context;
}

void trctool_query_context(std::uint32_t id, TraceContext** context, kword* userId, std::uint32_t* maxDepth) {
  *context = nullptr;
  *userId = 0;
  *maxDepth = 0;
  if (initialized == 0) return;
  // A task context has no user id or depth, so those outputs stay 0.
  if (id <= intrTaskId) {
    *context = &taskContext[id].info_m;
    return;
  }
  FullContext* full = FullContext::getFullContext(id);
  if (full == nullptr) return;
  *context = full->getTraceContext();
  *userId = full->getUserId();
  *maxDepth = FullContext::getMaxDepth();
}

void trctool_init() {
  FullContext::initialize();
  // Each task context holds its own index as task id, which show_tasks prints.
  for (std::uint32_t i = 0; i <= maxNrTasks; ++i) taskContext[i].info_m.taskId_m = i;
  initialized = 1;
  dbg_link(hookName, dbg_trctool_help, dbg_trctool_cmd);
  rsc_init();
  SemTrc_DebugInit();
  // The port is set last, after everything it points to has been started.
  const TraceToolPort port = {trctool_alloc_context, trctool_free_context, rsc_get_owner,
                              rsc_update_counter,    trctool_query_context, rsc_find_owner};
  setTraceToolPort(&port);
}

// ---- the commands ----

namespace {

// Each alloc command uses the next user id, starting at 0.
std::uint32_t testUserId = 0;
// The in-use count seen by the previous info command, used for its delta.
std::uint32_t prev_used = 0;

void show_task_contexts() {
  for (std::uint32_t id = 0; id <= maxNrTasks; ++id) {
    dbg_printf("\n\r 0x%08x 0x%08x 0x%08x : no callstack", id, 0u, taskContext[id].info_m.taskId_m);
  }
  dbg_printf("\n\r");
}

void show_all_contexts() {
  // Scans every index of the configured pool; freed chunks give null and are skipped.
  for (std::uint32_t id = fullContextId; id < fullContextId + FullContext::getTotalCount(); ++id) {
    FullContext* c = FullContext::getFullContext(id);
    if (c == nullptr) continue;
    const TraceContext* t = c->getTraceContext();
    dbg_printf("\n\r 0x%08x 0x%08lx 0x%08x : ", id, static_cast<unsigned long>(c->getUserId()), t->taskId_m);
    for (std::uint32_t k = 0; k < FullContext::getMaxDepth() && t->callstack_m[k] != 0; ++k) {
      dbg_printf("0x%08lx ", static_cast<unsigned long>(t->callstack_m[k]));
    }
  }
  dbg_printf("\n\r");
}

void cleanup_all_contexts() {
  for (std::uint32_t id = fullContextId; id < fullContextId + FullContext::getTotalCount(); ++id) {
    FullContext* c = FullContext::getFullContext(id);
    // Each context is freed with its own user id, so the check in trctool_free_context passes.
    if (c != nullptr) trctool_free_context(c->getUserId(), id);
  }
}

void showInfo() {
  const std::uint32_t used = FullContext::getCurrentInUse();
  dbg_printf("Callstack depth : %d\r\n", static_cast<int>(FullContext::getMaxDepth()));
  dbg_printf("Total #context  : %d\r\n", static_cast<int>(FullContext::getTotalCount()));
  dbg_printf("Current in use  : %d\r\n", static_cast<int>(used));
  // The unsigned difference is cast to int, so 3 in use after 5 prints -2.
  dbg_printf("DELTA with prev : %d\r\n", static_cast<int>(used - prev_used));
  prev_used = used;
}

void allocForTest() {
  std::uint32_t id = 0;
  trctool_alloc_context(testUserId++, 0, &id);
  dbg_printf("result = 0x%08x\n\r", id);
}

void freeForTest(char* line, int* index) {
  unsigned long id = 0;
  unsigned long userId = 0;
  // Both numbers are hexadecimal; only the id is range-checked, and the user id goes through as
  // read.
  if (!nextNumber(line, index, 16, id) || !nextNumber(line, index, 16, userId) ||
      id > std::numeric_limits<std::uint32_t>::max()) {
    dbg_printf(invalidParam);
    return;
  }
  trctool_free_context(userId, static_cast<std::uint32_t>(id));
  // The id is echoed whether or not a context was freed.
  dbg_printf("result = 0x%08x\n\r", static_cast<std::uint32_t>(id));
}

// The pool of count contexts of depth words must be expressible in 32 bits.
bool poolFits(unsigned long count, unsigned long depth) {
  constexpr unsigned long limit = std::numeric_limits<std::uint32_t>::max();
  // Dividing instead of multiplying keeps the check itself from overflowing. Example: count 0
  // always fits, and with a 100-byte element the count may be at most 0xFFFFFFFF / 100.
  if (count > limit || depth > limit / sizeof(kword)) return false;
  const unsigned long element = FullContext::contextBytes(0) + sizeof(kword) * depth;
  return count == 0 || element <= limit / count;
}

void configure(char* line, int* index) {
  char word[wordBuffer];
  unsigned long count = 0;
  unsigned long depth = 0;
  if (!nextNumber(line, index, 10, count)) {
    dbg_printf(invalidParam);
    return;
  }
  const WordRead read = nextWord(line, index, word);
  if (read == wordMissing) {
    dbg_printf("missing param\n\r");
    return;
  }
  Allocator_ifc* semi = findSysSemi();
  // Checks run in order: depth parsed, size checked, sysSemi found, pool built. Any failure prints
  // the same message and leaves the old pool in place.
  if (read == wordTooLong || !wholeNumber(word, 10, depth) || !poolFits(count, depth) || semi == nullptr ||
      !FullContext::configure(semi, static_cast<std::uint32_t>(count), static_cast<std::uint32_t>(depth))) {
    dbg_printf(invalidParam);
  }
}

}  // namespace

void dbg_trctool_help() {
  dbg_printf("\r\n------------------- trace tool ----------------\r\n");
  dbg_printf("trctool config <count> <depth>\r\n");
  dbg_printf("                   : config resource tracer\r\n");
  dbg_printf("trctool show       : show all contexts\r\n");
  dbg_printf("trctool alloc      : allocate a context\r\n");
  dbg_printf("trctool free 0x<id> 0x<userId>\r\n");
  dbg_printf("                   : free an allocated context\r\n");
  dbg_printf("trctool cleanup    : release all contexts\r\n");
  dbg_printf("trctool info       : short summary\r\n");
}

std::uint32_t dbg_trctool_cmd(char* line, int* index, char* cmdWord) {
  if (!startsWith(cmdWord, "trctool", 7)) return 0;
  char word[wordBuffer];
  const WordRead read = nextWord(line, index, word);
  // A word too long is reported but still returns 1, while an unknown word returns 0.
  if (read == wordTooLong) {
    dbg_printf(invalidParam);
    return 1;
  }
  // show_tasks is tested before show, whose four-letter prefix would also match it.
  if (startsWith(word, "show_tasks", 10)) show_task_contexts();
  else if (startsWith(word, "info", 4)) showInfo();
  else if (startsWith(word, "show", 4)) show_all_contexts();
  else if (startsWith(word, "cleanup", 7)) cleanup_all_contexts();
  else if (startsWith(word, "alloc", 5)) allocForTest();
  else if (startsWith(word, "free", 4)) freeForTest(line, index);
  else if (startsWith(word, "config", 6)) configure(line, index);
  else return 0;
  return 1;
}
