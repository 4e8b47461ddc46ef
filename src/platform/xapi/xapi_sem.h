// XAPI semaphores and mutexes over the pSOS+ calls, time-outs in
// milliseconds, and the small classes over them: the interface
// T_SemMutex_itf, T_Semaphore, T_Mutex and the scoped lock T_ContextLock.
// Takes and gives succeed without effect until operating-system calls are
// allowed; creation, deletion and look-up always act.
#ifndef KELDO_PLATFORM_XAPI_XAPI_SEM_H
#define KELDO_PLATFORM_XAPI_XAPI_SEM_H

#include <cstdint>

std::uint32_t xsm_create(const char* name, std::uint32_t count, std::uint32_t flags, std::uint32_t* sm_id);
std::uint32_t xsm_delete(std::uint32_t sm_id);
// flags bit 0: do not wait; time-out in milliseconds, 0 without limit.
std::uint32_t xsm_p(std::uint32_t smid, std::uint32_t flags, std::uint32_t timeout);
std::uint32_t xsm_v(std::uint32_t sm_id);
std::uint32_t xsm_ident(const char* name, std::uint32_t node, std::uint32_t* sm_id);
// A mutex may be taken again by its holder; free after as many gives as takes.
std::uint32_t xsm_create_mutex(const char* name, std::uint32_t* mutex_id);
std::uint32_t xsm_delete_mutex(std::uint32_t sm_id);
std::uint32_t xsm_p_mutex(std::uint32_t mutex_id, std::uint32_t flags, std::uint32_t timeout);
std::uint32_t xsm_v_mutex_flags(std::uint32_t mutex_id, std::uint32_t flags);
std::uint32_t xsm_v_mutex(std::uint32_t mutex_id);
std::uint32_t xsm_ident_mutex(const char* name, std::uint32_t node, std::uint32_t* sm_id);

// The semaphore trace of the kernel trace tool, installed by it; until then
// no call is traced.
struct T_xsm_trace_hooks {
  std::uint32_t (*create)(const char* name, std::uint32_t sm_id);
  std::uint32_t (*p)(std::uint32_t sm_id, std::uint32_t flags);
  std::uint32_t (*v)(std::uint32_t sm_id, std::uint32_t flags);
};
void xsm_set_trace_hooks(const T_xsm_trace_hooks* hooks);

class T_SemMutex_itf {
 public:
  explicit T_SemMutex_itf(std::uint32_t id = 0) : sm_id_m(id) {}
  virtual std::uint32_t p(std::uint32_t flags, std::uint32_t timeout) = 0;
  virtual std::uint32_t v() = 0;
  virtual ~T_SemMutex_itf() = default;
  std::uint32_t get_id() const { return sm_id_m; }
  void set_id(std::uint32_t id) { sm_id_m = id; }

 protected:
  std::uint32_t sm_id_m;  // 0: none
};

// Destroying the object leaves the executive semaphore; only remove deletes it.
class T_Semaphore : public T_SemMutex_itf {
 public:
  explicit T_Semaphore(std::uint32_t id = 0) : T_SemMutex_itf(id) {}
  std::uint32_t p(std::uint32_t flags, std::uint32_t timeout) override;
  std::uint32_t v() override;
  ~T_Semaphore() override = default;
  std::uint32_t create(const char* name, std::uint32_t count, std::uint32_t flags);
  // Clears the id whatever the deletion answers.
  std::uint32_t remove();
  bool isValid() const { return sm_id_m != 0; }
  static std::uint32_t ident(const char* name, std::uint32_t node, T_Semaphore& sem);
  static std::uint32_t ident(const char* name, std::uint32_t node, std::uint32_t* sm_id);
};

class T_Mutex : public T_SemMutex_itf {
 public:
  explicit T_Mutex(std::uint32_t id = 0) : T_SemMutex_itf(id) {}
  // Creates the mutex under that name.
  explicit T_Mutex(const char* name);
  std::uint32_t p(std::uint32_t flags, std::uint32_t timeout) override;
  std::uint32_t v() override;
  ~T_Mutex() override = default;
  std::uint32_t create(const char* name);
  std::uint32_t remove();
  bool isValid() const { return sm_id_m != 0; }
};

// Takes the semaphore or mutex for its lifetime; a take that failed or timed
// out is not given back.
class T_ContextLock {
 public:
  T_ContextLock(T_SemMutex_itf& sem, std::uint32_t flags = 0, std::uint32_t timeout = 0)
      : sem_m(sem), lockStatus_m(sem.p(flags, timeout)) {}
  ~T_ContextLock() {
    if (lockStatus_m == 0) sem_m.v();
  }
  T_ContextLock(const T_ContextLock&) = delete;
  T_ContextLock& operator=(const T_ContextLock&) = delete;
  std::uint32_t getStatus() const { return lockStatus_m; }

 private:
  T_SemMutex_itf& sem_m;
  std::uint32_t lockStatus_m;
};

#endif
