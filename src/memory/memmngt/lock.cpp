/*
 * Gives the memory manager four kinds of lock (none, interrupts, task scheduling, semaphore) as
 * objects kept in static storage, looked up by lock type. LockHandle counts nested locks, so only
 * the outermost lock and unlock reach the underlying lock. SemaphoreFactory keeps an array of
 * ready semaphores, guarded by one protect semaphore, and hands them out and takes them back.
 * SemaphoreFactory::init has to run before create or destroy, since both use the protect semaphore
 * and the array it sets up.
 */
#include "memory/memmngt/lock.h"

#include <new>

#include "memory/memmngt/memmngt_port.h"
#include "platform/board/board_intr.h"
#include "platform/common/err_service.h"
#include "platform/psos/psos.h"

namespace MemMngt {

void LockIntr::lock(unsigned long&) { board_disable_intrs(); }
void LockIntr::unlock(unsigned long&) { board_enable_intrs(); }
void LockTask::lock(unsigned long&) { osPort().bigLock(); }
void LockTask::unlock(unsigned long&) { osPort().bigUnlock(); }
void LockSem::lock(unsigned long& arg) { osPort().semP(static_cast<std::uint32_t>(arg), 0, 0); }
void LockSem::unlock(unsigned long& arg) { osPort().semV(static_cast<std::uint32_t>(arg)); }
unsigned long LockSem::createLock() { return SemaphoreFactory::create(); }
void LockSem::destroyLock(unsigned long arg) { SemaphoreFactory::destroy(arg); }

LockHandle::~LockHandle() {
  // Whatever the nesting depth, a handle that still holds its lock releases it once.
  if (_locked != 0) _lock->unlock(_arg);
}

void LockHandle::lock() {
  // Only the first of nested lock calls takes the underlying lock.
  if (_locked++ == 0) _lock->lock(_arg);
}

void LockHandle::unlock() {
  // Only the unlock that brings the count back to 0 releases it.
  if (--_locked == 0) _lock->unlock(_arg);
}

namespace {

// Raw storage: the objects are built in place and never destroyed, so an
// allocator released by an exit-time destructor still finds its lock.
alignas(LockNone) unsigned char lockNoneStore[sizeof(LockNone)];
alignas(LockIntr) unsigned char lockIntrStore[sizeof(LockIntr)];
alignas(LockTask) unsigned char lockTaskStore[sizeof(LockTask)];
alignas(LockSem) unsigned char lockSemStore[sizeof(LockSem)];
Lock* locks_g[LockType_Sem + 1] = {};

void buildLocks() {
  // Building again puts the same objects into the same storage, so repeated calls do no harm.
  locks_g[LockType_None] = new (lockNoneStore) LockNone;
  locks_g[LockType_Intr] = new (lockIntrStore) LockIntr;
  locks_g[LockType_Task] = new (lockTaskStore) LockTask;
  locks_g[LockType_Sem] = new (lockSemStore) LockSem;
}

// Builds the locks during static start-up; getLock builds them too when it is called before that
// has happened.
struct LocksAtStart {
  LocksAtStart() { buildLocks(); }
} locksAtStart_g;

}  // namespace

void LockFactory::init() { buildLocks(); }

Lock* LockFactory::getLock(LockType type) {
  // A type out of range gives null.
  if (type < LockType_None || type > LockType_Sem) return nullptr;
  if (locks_g[type] == nullptr) buildLocks();
  return locks_g[type];
}

unsigned long LockFactory::createLock(LockType type) { return getLock(type)->createLock(); }

void LockFactory::destroyLock(LockType type, unsigned long arg) { getLock(type)->destroyLock(arg); }

std::uint32_t SemaphoreFactory::_protect = 0;
std::uint32_t* SemaphoreFactory::_semArray = nullptr;
unsigned long SemaphoreFactory::_semArraySize = 0;
unsigned long SemaphoreFactory::_nameNumber = 0;

namespace {

const char semFile[] = "src/MEMMNGT/sources/semaphorefactory";
constexpr std::uint32_t semFlags = RTEMS_PRIORITY;

void semFatal(std::uint32_t status, int line) {
  err_report(status, ERR_CLASS_NON_RECOV, "MMSL", semFile, line, nullptr, 0);
}

// The guard around the slots; lineP and lineV tell the caller apart.
class Guard {
 public:
  // P is taken here and V given back in the destructor, so each return path in create and destroy
  // releases the guard.
  Guard(int lineP, int lineV) : lineV_m(lineV) {
    std::uint32_t rc = sm_p(SemaphoreFactory::_protect, 0, 0);
    if (rc != 0) semFatal(rc, lineP);
  }
  ~Guard() {
    std::uint32_t rc = sm_v(SemaphoreFactory::_protect);
    if (rc != 0) semFatal(rc, lineV_m);
  }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

 private:
  int lineV_m;
};

}  // namespace

Status SemaphoreFactory::init(Allocator_ifc& alloc, unsigned long nrEntries) {
  // The size is set before the array is taken, whether or not that succeeds.
  _semArraySize = nrEntries;
  void* array = nullptr;
  Status status = alloc.malloc(sizeof(std::uint32_t) * nrEntries, array, 0, 0, nullptr);
  if (status != Status_OK) return status;
  _semArray = static_cast<std::uint32_t*>(array);
  if (sm_create("MMGT", 1, semFlags, &_protect) != 0) semFatal(0x10002, 130);
  for (unsigned long i = 0; i < nrEntries; ++i) createSemaphore(&_semArray[i]);
  return Status_OK;
}

std::uint32_t SemaphoreFactory::createSemaphore(std::uint32_t* smId) {
  unsigned long n = _nameNumber++;
  // The name is M and three decimal digits of n: n = 42 gives M042.
  char name[5] = {'M', static_cast<char>('0' + n / 100), static_cast<char>('0' + n % 100 / 10),
                  static_cast<char>('0' + n % 10), '\0'};
  std::uint32_t rc = sm_create(name, 1, semFlags, smId);
  // A failing create is reported as non-recoverable.
  if (rc != 0) semFatal(rc, 56);
  return rc;
}

unsigned long SemaphoreFactory::create() {
  Guard guard(72, 88);
  // A slot value of 0 marks an empty slot; the first filled slot is emptied and its id handed out,
  // and a new semaphore is made only when every slot is empty.
  for (unsigned long i = 0; i < _semArraySize; ++i) {
    if (_semArray[i] != 0) {
      std::uint32_t id = _semArray[i];
      _semArray[i] = 0;
      return id;
    }
  }
  std::uint32_t id = 0;
  createSemaphore(&id);
  return id;
}

void SemaphoreFactory::destroy(unsigned long semId) {
  Guard guard(99, 114);
  // A returned semaphore goes into the first empty slot; when no slot is empty it is deleted.
  for (unsigned long i = 0; i < _semArraySize; ++i) {
    if (_semArray[i] == 0) {
      _semArray[i] = static_cast<std::uint32_t>(semId);
      return;
    }
  }
  destroySemaphore(semId);
}

void SemaphoreFactory::destroySemaphore(unsigned long semId) { sm_delete(static_cast<std::uint32_t>(semId)); }

}  // namespace MemMngt
