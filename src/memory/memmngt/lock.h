// The locks of controllers, name servers and the allocator handler, the
// handle an operation holds one through, and the pool of executive
// semaphores behind the semaphore lock. Lock objects carry no state: the
// argument (a semaphore id for the semaphore lock) is kept by the lock's user.
#ifndef KELDO_MEMORY_MEMMNGT_LOCK_H
#define KELDO_MEMORY_MEMMNGT_LOCK_H

#include <cstdint>

#include "memory/memmngt/memmngt.h"

namespace MemMngt {

class Lock {
 public:
  virtual ~Lock() = default;
  virtual void lock(unsigned long& /*arg*/) {}
  virtual void unlock(unsigned long& /*arg*/) {}
  virtual LockType getType() = 0;
  virtual unsigned long createLock() { return 0; }
  virtual void destroyLock(unsigned long /*arg*/) {}
};

class LockNone : public Lock {
 public:
  LockType getType() override { return LockType_None; }
};

// Masks the board's interrupts.
class LockIntr : public Lock {
 public:
  void lock(unsigned long& arg) override;
  void unlock(unsigned long& arg) override;
  LockType getType() override { return LockType_Intr; }
};

// The node's big lock.
class LockTask : public Lock {
 public:
  void lock(unsigned long& arg) override;
  void unlock(unsigned long& arg) override;
  LockType getType() override { return LockType_Task; }
};

// A semaphore of its own per lock user, from the semaphore factory.
class LockSem : public Lock {
 public:
  void lock(unsigned long& arg) override;
  void unlock(unsigned long& arg) override;
  LockType getType() override { return LockType_Sem; }
  unsigned long createLock() override;
  void destroyLock(unsigned long arg) override;
};

// Nested: only the outermost lock and unlock reach the lock object.
class LockHandle {
 public:
  LockHandle(Lock* lock, unsigned long arg) : _lock(lock), _arg(arg), _locked(0) {}
  LockHandle(const LockHandle& other) : _lock(other._lock), _arg(other._arg), _locked(0) {}
  LockHandle& operator=(const LockHandle&) = delete;
  ~LockHandle();
  void lock();
  void unlock();
  int depth() const { return _locked; }

 private:
  Lock* _lock;
  unsigned long _arg;
  int _locked;
};

class LockFactory {
 public:
  // The lock objects live for the whole process, never destroyed at exit.
  static void init();
  // Null for a type outside 1 to 4.
  static Lock* getLock(LockType type);
  static unsigned long createLock(LockType type);
  static void destroyLock(LockType type, unsigned long arg);
};

class SemaphoreFactory {
 public:
  static Status init(Allocator_ifc& alloc, unsigned long nrEntries);
  static unsigned long create();
  static void destroy(unsigned long semId);
  static std::uint32_t createSemaphore(std::uint32_t* smId);
  static void destroySemaphore(unsigned long semId);

  static std::uint32_t _protect;
  static std::uint32_t* _semArray;
  static unsigned long _semArraySize;
  static unsigned long _nameNumber;
};

}  // namespace MemMngt

#endif
