/*
 * Wraps the executive's counting semaphores and mutexes. Failed calls are reported as
 * non-recoverable with formatted text, and optional trace hooks are called on create, take and
 * give. Mutex calls return a word whose low 16 bits are the status and whose high 16 bits are
 * extra information that is printed but not returned. Take and give calls do nothing and return 0
 * while os_calls_allowed is false. T_Semaphore and T_Mutex keep the id in sm_id_m and forward to
 * the free functions; their remove calls zero that id.
 */
#include <cstring>

#include "exec/exec.h"
#include "platform/common/os_calls.h"
#include "platform/psos/psos.h"
#include "platform/xapi/xapi_report.h"
#include "platform/xapi/xapi_sem.h"
#include "platform/xapi/xapi_setup.h"

namespace {

const char kSrc[] = "src/XAPI/xsem.c";
constexpr std::uint32_t giveRecord = 2;  // record type the trace gets for a give-back

// Installed by xsm_set_trace_hooks; only the pointer is kept, so the table must stay valid while
// it is installed. Each hook is checked for null before it is called.
const T_xsm_trace_hooks* trace_g = nullptr;

// Reports name a semaphore by its first four characters.
struct ShortName {
  explicit ShortName(const char* name) {
    // At most four characters are copied into a zeroed five-byte array, so text always ends in a
    // terminator; a null name gives an empty string.
    if (name != nullptr) std::strncpy(text, name, 4);
  }
  char text[5] = {};
};

void traceCreate(const char* name, std::uint32_t id) {
  if (trace_g != nullptr && trace_g->create != nullptr) trace_g->create(name, id);
}

// Timeouts and unsatisfied no-wait takes are returned to the caller but not reported.
bool takeFailed(std::uint32_t rc) { return rc != 0 && rc != RTEMS_TIMEOUT && rc != RTEMS_UNSATISFIED; }

}  // namespace

void xsm_set_trace_hooks(const T_xsm_trace_hooks* hooks) { trace_g = hooks; }

std::uint32_t xsm_create(const char* name, std::uint32_t count, std::uint32_t flags, std::uint32_t* sm_id) {
  *sm_id = 0;
  std::uint32_t rc = sm_create(name, count, flags, sm_id);
  if (rc != 0) {
    xapi_reportf(kSrc, __LINE__, rc, XAPI_NON_RECOV, "XAPI", "xsm_create: Failed, name %s, error %ul",
                 ShortName(name).text, rc);
  }
  traceCreate(name, *sm_id);
  return rc;
}

std::uint32_t xsm_delete(std::uint32_t sm_id) {
  std::uint32_t rc = sm_delete(sm_id);
  if (rc != 0) {
    xapi_reportf(kSrc, __LINE__, rc, XAPI_NON_RECOV, "XAPI", "xsm_delete: Failed, smid %d, error %d",
                 static_cast<int>(sm_id), static_cast<int>(rc));
  }
  return rc;
}

std::uint32_t xsm_p(std::uint32_t smid, std::uint32_t flags, std::uint32_t timeout) {
  // While OS calls are not allowed, the take returns success without touching the semaphore.
  if (!os_calls_allowed()) return 0;
  if (trace_g != nullptr && trace_g->p != nullptr) trace_g->p(smid, flags);
  // The timeout is in milliseconds and is converted to ticks here.
  std::uint32_t rc = sm_p(smid, flags, xapi_msec_to_ticks(timeout, 2));
  if (takeFailed(rc)) {
    xapi_reportf(kSrc, __LINE__, rc, XAPI_NON_RECOV, "XAPI", "xsm_p: Failed, smid %d, flags %d, timeout %d",
                 static_cast<int>(smid), static_cast<int>(flags), static_cast<int>(timeout));
  }
  return rc;
}

std::uint32_t xsm_v(std::uint32_t sm_id) {
  if (!os_calls_allowed()) return 0;
  // The give hook gets giveRecord in place of flags.
  if (trace_g != nullptr && trace_g->v != nullptr) trace_g->v(sm_id, giveRecord);
  std::uint32_t rc = sm_v(sm_id);
  if (rc != 0) xapi_reportf(kSrc, __LINE__, rc, XAPI_NON_RECOV, "XAPI", "xsm_v: Failed, smid %d", static_cast<int>(sm_id));
  return rc;
}

std::uint32_t xsm_ident(const char* name, std::uint32_t node, std::uint32_t* sm_id) {
  // Unlike the other wrappers, this one does not report a failure.
  return sm_ident(name, node, sm_id);
}

std::uint32_t xsm_create_mutex(const char* name, std::uint32_t* mutex_id) {
  *mutex_id = 0;
  std::uint32_t answer = sm_create_mutex(name, mutex_id);
  // Example: an answer of 0x00050003 gives status 3 and extra information 5.
  std::uint32_t rc = answer & 0xFFFF;
  if (rc != 0) {
    xapi_reportf(kSrc, __LINE__, rc, XAPI_NON_RECOV, "XAPI", "xsm_create_mutex: Failed, name %s, error %d, addinfo %ld",
                 ShortName(name).text, static_cast<int>(rc), static_cast<long>(answer >> 16));
  }
  traceCreate(name, *mutex_id);
  return rc;
}

std::uint32_t xsm_delete_mutex(std::uint32_t sm_id) {
  std::uint32_t rc = sm_delete_mutex(sm_id) & 0xFFFF;
  if (rc != 0) {
    xapi_reportf(kSrc, __LINE__, rc, XAPI_NON_RECOV, "XAPI", "xsm_delete_mutex: Failed, smid %d, error %d",
                 static_cast<int>(sm_id), static_cast<int>(rc));
  }
  return rc;
}

std::uint32_t xsm_p_mutex(std::uint32_t mutex_id, std::uint32_t flags, std::uint32_t timeout) {
  if (!os_calls_allowed()) return 0;
  if (trace_g != nullptr && trace_g->p != nullptr) trace_g->p(mutex_id, flags);
  // Mutexes are taken through sm_p as well; only the split of the answer differs from xsm_p.
  std::uint32_t answer = sm_p(mutex_id, flags, xapi_msec_to_ticks(timeout, 2));
  std::uint32_t rc = answer & 0xFFFF;
  if (takeFailed(rc)) {
    xapi_reportf(kSrc, __LINE__, rc, XAPI_NON_RECOV, "XAPI",
                 "xsm_p_mutex: Failed, mutexid %d, flags %d, timeout %d, addinfo %ld", static_cast<int>(mutex_id),
                 static_cast<int>(flags), static_cast<int>(timeout), static_cast<long>(answer >> 16));
  }
  return rc;
}

std::uint32_t xsm_v_mutex_flags(std::uint32_t mutex_id, std::uint32_t flags) {
  if (!os_calls_allowed()) return 0;
  if (trace_g != nullptr && trace_g->v != nullptr) trace_g->v(mutex_id, giveRecord);
  std::uint32_t answer = sm_v_mutex(mutex_id, flags);
  std::uint32_t rc = answer & 0xFFFF;
  if (rc != 0) {
    xapi_reportf(kSrc, __LINE__, rc, XAPI_NON_RECOV, "XAPI", "xsm_v_mutex_flags: Failed, mutexid %d, addinfo %ld",
                 static_cast<int>(mutex_id), static_cast<long>(answer >> 16));
  }
  return rc;
}

// Gives the mutex with flags 0.
std::uint32_t xsm_v_mutex(std::uint32_t mutex_id) { return xsm_v_mutex_flags(mutex_id, 0); }

std::uint32_t xsm_ident_mutex(const char* name, std::uint32_t node, std::uint32_t* sm_id) {
  return sm_ident_mutex(name, node, sm_id);
}

std::uint32_t T_Semaphore::p(std::uint32_t flags, std::uint32_t timeout) { return xsm_p(sm_id_m, flags, timeout); }
std::uint32_t T_Semaphore::v() { return xsm_v(sm_id_m); }

std::uint32_t T_Semaphore::create(const char* name, std::uint32_t count, std::uint32_t flags) {
  // Writes the new id straight into sm_id_m.
  return xsm_create(name, count, flags, &sm_id_m);
}

std::uint32_t T_Semaphore::remove() {
  std::uint32_t rc = xsm_delete(sm_id_m);
  // The id is cleared even when the delete failed.
  sm_id_m = 0;
  return rc;
}

// Looks up by name and stores the id in the given object; the other overload stores it in a plain
// word.
std::uint32_t T_Semaphore::ident(const char* name, std::uint32_t node, T_Semaphore& sem) {
  return xsm_ident(name, node, &sem.sm_id_m);
}

std::uint32_t T_Semaphore::ident(const char* name, std::uint32_t node, std::uint32_t* sm_id) {
  return xsm_ident(name, node, sm_id);
}

// The base starts with id 0 and the mutex is created at once. The create status is not kept, so
// after a failed create the id stays 0.
T_Mutex::T_Mutex(const char* name) : T_SemMutex_itf(0) { create(name); }

std::uint32_t T_Mutex::p(std::uint32_t flags, std::uint32_t timeout) { return xsm_p_mutex(sm_id_m, flags, timeout); }
std::uint32_t T_Mutex::v() { return xsm_v_mutex(sm_id_m); }
std::uint32_t T_Mutex::create(const char* name) { return xsm_create_mutex(name, &sm_id_m); }

std::uint32_t T_Mutex::remove() {
  std::uint32_t rc = xsm_delete_mutex(sm_id_m);
  sm_id_m = 0;
  return rc;
}
