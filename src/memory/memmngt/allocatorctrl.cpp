/*
 * Implements the controller's requests. Each of malloc, free, sync and getSize first checks that a
 * storage allocator is set, then builds a lock handle and merges the caller's options with the
 * defaults. The work itself goes to the chunk strategy chosen for the storage's chunk type, which
 * calls the storage. Afterwards the request may change the shared system-memory count under its
 * mutex, writes a trace record when the trace option is on and reports failures through the error
 * handler. A malloc that finds no memory can queue an entry held on its own stack and wait on an
 * event, which a later free sends. When TraceDebug::useMalloc is set, malloc and free go straight
 * to the C library.
 */
#include "memory/memmngt/allocatorctrl.h"

#include <cstdlib>

#include "memory/memmngt/allocatormulti.h"
#include "memory/memmngt/chunk.h"
#include "memory/memmngt/memmngt_layout.h"
#include "memory/memmngt/memmngt_port.h"
#include "memory/memmngt/protection.h"
#include "memory/memmngt/tracedebug.h"
#include "platform/board/board_intr.h"
#include "platform/common/heap_marks.h"
#include "platform/kernel/kernel_api.h"

namespace MemMngt {

namespace {

constexpr Options fatalWithoutStorage = 0x00020002;

// Microseconds since start, when timing is on.
class Stopwatch {
 public:
  // Reads the clock only when timing is on; otherwise both fields stay 0 and addTo adds nothing.
  Stopwatch() {
    if (TraceDebug::measureTime != 0) osPort().getTimestamp(&seconds_m, &micros_m);
  }
  void addTo(std::uint32_t& total) const {
    if (TraceDebug::measureTime == 0) return;
    std::uint32_t s = 0, us = 0;
    osPort().getTimestamp(&s, &us);
    // Unsigned arithmetic gives the elapsed microseconds: from 3 s 900000 us to 4 s 100000 us,
    // 1000000 + 100000 - 900000 = 200000.
    total += (s - seconds_m) * 1000000u + us - micros_m;
  }

 private:
  std::uint32_t seconds_m = 0;
  std::uint32_t micros_m = 0;
};

void changeUsage(std::int64_t delta) {
  // Until a mutex exists the count is changed unguarded; once there is one, the read-modify-write
  // runs under it.
  std::uint32_t mutex = TraceDebug::systemMemoryMutex;
  if (mutex != 0) osPort().mutexP(mutex, 0, 0);
  std::int64_t usage = std::int64_t{TraceDebug::systemMemoryUsage} + delta;
  // The count never goes below zero: usage 100 with delta -150 gives 0.
  TraceDebug::systemMemoryUsage = static_cast<std::uint32_t>(usage < 0 ? 0 : usage);
  if (mutex != 0) osPort().mutexV(mutex);
}

void trace(TraceDebug::EventId event, Status status, const AllocatorCtrl* ctrl, std::size_t size, Options opt,
           std::uint32_t timeout, const void* buffer, int update) {
  TraceDebug::BinTraceInfo info;
  info.event_m = event;
  info.retValue_m = status;
  info.ctrl_m = reinterpret_cast<kword>(ctrl);
  info.size_m = static_cast<std::uint32_t>(size);
  info.options_m = opt;
  info.timeout_m = timeout;
  info.ptr_m = reinterpret_cast<kword>(buffer);
  info.update_m = static_cast<std::uint32_t>(update);
  TraceDebug::generateTrace(info, TraceDebug::TRCType_Normal);
}

}  // namespace

// Starts with no free suppression and no size histogram; takeAllocator then derives the chunk type
// and strategy from allocator, which may be null.
AllocatorCtrl::AllocatorCtrl(Allocator* allocator, LockType lockType)
    : _lockType(lockType),
      _chunkType(ChunkType_None),
      _options(0x000E),
      _noFree(0),
      _lockArg(static_cast<std::uint32_t>(LockFactory::createLock(lockType))),
      _lock(LockFactory::getLock(lockType)),
      _cstrat(nullptr),
      _alloc(nullptr),
      _waitQueue(nullptr),
      _sizeInfo(nullptr) {
  takeAllocator(allocator);
  TraceDebug::registerController(this);
}

AllocatorCtrl::~AllocatorCtrl() {
  // Gives back the lock argument the factory made for the current lock type.
  LockFactory::destroyLock(_lockType, _lockArg);
  TraceDebug::deregisterController(this);
}

void AllocatorCtrl::takeAllocator(Allocator* allocator) {
  _alloc = allocator;
  // A null allocator leaves ChunkType_None and no strategy; every request then stops at its
  // null-storage check before reaching the strategy.
  _chunkType = allocator != nullptr ? allocator->getChunkType() : ChunkType_None;
  _cstrat = allocator != nullptr ? ChunkManager::getStrategy(_chunkType) : nullptr;
}

void AllocatorCtrl::setAllocator(Allocator* allocator) {
  TraceDebug::registerController(this);
  takeAllocator(allocator);
}

void AllocatorCtrl::setLockType(LockType lockType) {
  // The old lock is destroyed before the new one exists, so no request may run on this controller
  // while the lock type changes.
  LockFactory::destroyLock(_lockType, _lockArg);
  TraceDebug::registerController(this);
  _lockType = lockType;
  _lockArg = static_cast<std::uint32_t>(LockFactory::createLock(lockType));
  _lock = LockFactory::getLock(lockType);
}

Allocator* AllocatorCtrl::getAllocator(unsigned long index) {
  if (_alloc == nullptr) return nullptr;
  // Only an AllocatorMultiple storage has members beyond index 0; a single storage answers index 0
  // alone and null for any other index.
  if (AllocatorMultiple* multiple = _alloc->narrowMultiple()) return multiple->getAllocator(index);
  return index == 0 ? _alloc : nullptr;
}

void AllocatorCtrl::handleError(const char* name, Status status, Options options) {
  Main::handleError(name, status, _options, options);
}

Status AllocatorCtrl::attempt(Options opt, LockHandle& lock, std::size_t rounded, void*& buffer) {
  // The strategy may change the size it is given, so it works on a copy and the caller's rounded
  // value stays as requested.
  std::size_t size = rounded;
  return _cstrat->allocate(*_alloc, opt, lock, size, buffer);
}

Status AllocatorCtrl::malloc(std::size_t size, void*& buffer, Options options, Time timeout,
                             ProtectionContext* protCtxt) {
  ++TraceDebug::mallocCount;
  // This path skips locking, options, counting and tracing; a size of 0 asks for 1 byte, so
  // success always gives a non-null pointer.
  if (TraceDebug::useMalloc != 0) {
    buffer = std::malloc(size != 0 ? size : 1);
    if (buffer != nullptr) return Status_OK;
    handleError("MALC", Status_Empty, options);
    return Status_Empty;
  }
  Stopwatch watch;
  buffer = nullptr;
  if (_alloc == nullptr) {
    // With no storage set, the error goes out with fatalWithoutStorage in place of the
    // controller's and the caller's options.
    Main::handleError("MALC", Status_NotAllowed, fatalWithoutStorage, 0);
    return Status_NotAllowed;
  }
  LockHandle lock = getLockHandle();
  // A protected buffer asks the storage for an aligned chunk, which is registered with the
  // protection context below.
  if (protCtxt != nullptr) options |= MemMngt_Option_AlignChunk;
  Options opt = combineOptions(_options, options);
  if (_sizeInfo != nullptr) {
    // One bucket per step bytes, the last bucket taking all larger sizes: step 16 and maxSize 64
    // put size 100 in bucket 6 and size 5000 in bucket 64; a step of 0 counts per byte.
    std::size_t bucket = size / (_sizeInfo->step != 0 ? _sizeInfo->step : 1);
    if (bucket > _sizeInfo->maxSize) bucket = _sizeInfo->maxSize;
    ++_sizeInfo->count()[bucket];
  }
  // The request grows by TraceDebug::extraSize and is rounded up to 4 bytes: size 10 with
  // extraSize 6 becomes 16.
  std::size_t rounded = roundUp(static_cast<std::size_t>(static_cast<long>(size) + TraceDebug::extraSize), 4);
  Status status = attempt(opt, lock, rounded, buffer);
  Time remaining = timeout;
  // Waiting needs the wait option and a non-zero timeout; otherwise an empty storage returns
  // Status_Empty at once.
  if (status == Status_Empty && isOptionOn(opt, MemMngt_Option_Wait) && timeout != 0) {
    WaitEntry entry{};
    // The entry is queued before the retry, so a free that lands between the retry and the wait
    // still sends the event that the wait then receives.
    addInWaitQueue(entry);
    Status lastWait = Status_OK;
    bool waited = false;
    for (;;) {
      status = attempt(opt, lock, rounded, buffer);
      if (status != Status_Empty) break;
      // Every wait is followed by one attempt; no memory then is a time-out.
      if (waited && (lastWait != Status_OK || remaining == 0)) {
        status = Status_Timeout;
        break;
      }
      // waitFor lowers remaining by the time spent, so the waits together stay within timeout.
      lastWait = waitFor(entry, remaining);
      waited = true;
    }
    removeFromWaitQueue(entry);
  }
  // Every failed outcome, a time-out included, answers a null buffer.
  if (status != Status_OK) buffer = nullptr;
  // Usage grows by the rounded size, not the requested one.
  if (status == Status_OK && isOptionOn(opt, MemMngt_Option_CountUsage)) changeUsage(std::int64_t(rounded));
  if (isOptionOn(opt, MemMngt_Option_Trace)) {
    // The record carries the time left, which equals timeout when there was no wait.
    trace(TraceDebug::TRC_MallocEvent, status, this, rounded, opt, remaining, buffer, 0);
  }
  // A time-out is an expected outcome for a waiting caller and goes unreported.
  if (status != Status_OK && status != Status_Timeout) handleError("MALC", status, opt);
  if (status == Status_OK) {
    // The storage keeps what lies around the chunk marked unusable.
    HEAP_MARK_USABLE(buffer, size);
    // With a protection context the whole usable chunk, not just the requested size, is marked
    // usable and registered read-write.
    if (protCtxt != nullptr) {
      std::size_t usable = 0;
      _cstrat->getSize(*_alloc, lock, buffer, usable);
      HEAP_MARK_USABLE(buffer, usable);
      protCtxt->addRegion(buffer, usable, ProtectionContext::Mode_ReadWrite);
    }
    // The owner is recorded with the rounded size.
    if (isOptionOn(opt, MemMngt_Option_RecordOwner)) _cstrat->setOwner(buffer, rounded);
  }
  watch.addTo(TraceDebug::mallocTime);
  return status;
}

Status AllocatorCtrl::free(void* buffer, Options options, ProtectionContext* protCtxt) {
  ++TraceDebug::freeCount;
  if (TraceDebug::useMalloc != 0) {
    std::free(buffer);
    return Status_OK;
  }
  Stopwatch watch;
  if (_alloc == nullptr) {
    Main::handleError("FREE", Status_NotAllowed, fatalWithoutStorage, 0);
    return Status_NotAllowed;
  }
  Options opt = combineOptions(_options, options);
  Status status = Status_OK;
  // With _noFree set the chunk stays allocated, yet the call still traces and returns Status_OK.
  if (_noFree == 0) {
    LockHandle lock = getLockHandle();
    std::size_t size = 0;
    status = _cstrat->free(*_alloc, lock, buffer, opt, size);
    // The amount subtracted is the size the strategy reports for the freed chunk.
    if (status == Status_OK && isOptionOn(opt, MemMngt_Option_CountUsage)) changeUsage(-std::int64_t(size));
    if (protCtxt != nullptr) protCtxt->removeRegion(buffer);
    // Waiters are woken whether or not the free succeeded; each retries and, finding nothing,
    // waits again for whatever time it has left.
    if (_waitQueue != nullptr) notifyWaitQueue();
  }
  if (isOptionOn(opt, MemMngt_Option_Trace)) trace(TraceDebug::TRC_FreeEvent, status, this, 0, opt, 0, buffer, 0);
  if (status != Status_OK) handleError("FREE", status, opt);
  watch.addTo(TraceDebug::freeTime);
  return status;
}

Status AllocatorCtrl::sync(void* buffer, std::size_t size, int& update, Options options) {
  if (_alloc == nullptr) {
    Main::handleError("SYNC", Status_NotAllowed, fatalWithoutStorage, 0);
    return Status_NotAllowed;
  }
  LockHandle lock = getLockHandle();
  Status status = _cstrat->sync(*_alloc, lock, buffer, size, update);
  Options opt = combineOptions(_options, options);
  if (isOptionOn(opt, MemMngt_Option_Trace)) trace(TraceDebug::TRC_SyncEvent, status, this, size, opt, 0, buffer, update);
  if (status != Status_OK) handleError("SYNC", status, opt);
  return status;
}

Status AllocatorCtrl::getSize(void* buffer, std::size_t& size, Options options) {
  if (_alloc == nullptr) {
    Main::handleError("GETS", Status_NotAllowed, fatalWithoutStorage, 0);
    return Status_NotAllowed;
  }
  LockHandle lock = getLockHandle();
  Status status = _cstrat->getSize(*_alloc, lock, buffer, size);
  // The size answered is the caller's to use.
  if (status == Status_OK) HEAP_MARK_USABLE(buffer, size);
  Options opt = combineOptions(_options, options);
  if (isOptionOn(opt, MemMngt_Option_Trace)) trace(TraceDebug::TRC_GetSizeEvent, status, this, size, opt, 0, buffer, 0);
  if (status != Status_OK) handleError("SIZE", status, opt);
  return status;
}

void* AllocatorCtrl::getRecoverAddress() {
  if (_alloc == nullptr) {
    Main::handleError("GETR", Status_NotAllowed, fatalWithoutStorage, 0);
    return nullptr;
  }
  return _alloc->getStartAddress();
}

void AllocatorCtrl::addInWaitQueue(WaitEntry& entry) {
  // Each waiter gets its own event from the OS port; removeFromWaitQueue gives it back.
  osPort().evAlloc(0, &entry.eventMask);
  t_ident_fast(&entry.taskId);
  // Interrupts stay off while the head is swapped, so the push cannot interleave with another
  // change to the list.
  board_disable_intrs();
  entry.next = _waitQueue;
  _waitQueue = &entry;
  board_enable_intrs();
}

Status AllocatorCtrl::waitFor(WaitEntry& entry, Time& timeout) {
  // Re-arms the entry: notifyWaitQueue clears taskId after sending, and a cleared entry is skipped
  // by later notifications.
  t_ident_fast(&entry.taskId);
  std::uint32_t before = osPort().getTime();
  std::uint32_t received = 0;
  std::uint32_t rc = osPort().evReceive(entry.eventMask, 0, timeout, &received);
  std::uint32_t elapsed = osPort().getTime() - before;
  // Timeout drops by the time spent, floored at 0: 100 with 30 elapsed leaves 70, and with 120
  // elapsed leaves 0.
  timeout = elapsed >= timeout ? 0 : timeout - elapsed;
  // Any non-zero receive result counts as a time-out.
  return rc != 0 ? Status_Timeout : Status_OK;
}

void AllocatorCtrl::removeFromWaitQueue(WaitEntry& entry) {
  board_disable_intrs();
  // Walks the links themselves, so the head and inner entries unlink alike; an entry not in the
  // list is left alone.
  for (WaitEntry** link = &_waitQueue; *link != nullptr; link = &(*link)->next) {
    if (*link == &entry) {
      *link = entry.next;
      break;
    }
  }
  board_enable_intrs();
  osPort().evDealloc(0, entry.eventMask);
}

void AllocatorCtrl::notifyWaitQueue() {
  osPort().enterCritical();
  for (WaitEntry* e = _waitQueue; e != nullptr; e = e->next) {
    // One event per wake-up: clearing taskId keeps further frees from sending again until waitFor
    // re-arms the entry.
    if (e->taskId != 0) {
      osPort().evSend(e->taskId, e->eventMask);
      e->taskId = 0;
    }
  }
  osPort().exitCritical();
}

void AllocatorCtrl::print(Ostream& stream) const {
  Ostream* s = &stream;
  streamPrintf(s, "AllocatorCtrl 0x%08lx\n", reinterpret_cast<unsigned long>(this));
  streamIndent(s, 2);
  // Only the first five types have names; other values print as an empty name.
  streamPrintf(s, "ChunkType  = %s\n", _chunkType < 5 ? chunkTypeNames[_chunkType] : "");
  streamPrintf(s, "LockType   = %s(%x)\n", _lockType < 5 ? lockTypeNames[_lockType] : "", _lockArg);
  streamPrintf(s, "Options    = %x\n", _options);
  streamPrintf(s, "reqSizenfo = %lx\n\n", reinterpret_cast<unsigned long>(_sizeInfo));
  streamIndent(s, -2);
}

}  // namespace MemMngt
