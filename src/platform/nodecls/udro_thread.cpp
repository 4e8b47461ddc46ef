/*
 * Wraps one XAPI task per object: startThread creates the task, then starts it at the static start
 * entry with the object as its first argument word, and start calls the virtual run and deletes
 * the task when run returns. threadStarted_m is set only by a successful start and cleared only by
 * deleteThread; calls that need a started task check it with UDRO_PRECONDITION, which aborts.
 * Failed XAPI calls are reported as recoverable and their codes returned. The queue kind makes its
 * queue before the task; the event kind allocates its event bit between creating and starting the
 * task.
 */
#include "platform/nodecls/udro_thread.h"

#include "platform/common/err_service.h"
#include "platform/kernel/kernel_api.h"
#include "platform/nodecls/udro_assert.h"
#include "platform/psos/psos.h"
#include "platform/xapi/xapi_event.h"
#include "platform/xapi/xapi_timer.h"

namespace {

// Named as the source file in every report of this file.
const char kSrc[] = "src/UDRO_COMMON_CLASSES/udroThread.cpp";
constexpr std::uint32_t oneShot = 1;
constexpr std::uint32_t noOwnerCheck = 1;

// The destructor compares this id with taskId_m to tell whether it runs inside the object's own
// task.
std::uint32_t runningTask() {
  std::uint32_t tid = 0;
  t_ident_fast(&tid);
  return tid;
}

}  // namespace

void CUdroThread::reportFailure(std::uint32_t code, const char* user, const char* text, int line) const {
  // Four characters and the terminator, filled by xapi_get_taskname when no user name is given.
  char name[5] = "";
  if (user == nullptr) {
    xapi_get_taskname(taskId_m, name);
    user = name;
  }
  err_printf(code, ERR_CLASS_RECOV, user, kSrc, line, "%s", text);
}

std::uint32_t CUdroThread::createTask(const char* name, std::uint32_t priority, std::uint32_t sup_stack,
                                      std::uint32_t usr_stack, std::uint32_t flags, T_task_group group) {
  // A started object cannot create a second task; after a failed start, createTask may run again.
  UDRO_PRECONDITION(threadStarted_m==false);
  std::uint32_t rc = xt_create_group(name, priority, sup_stack, usr_stack, flags, &taskId_m, group);
  if (rc != 0) reportFailure(rc, name, "failed to create XAPI thread group", __LINE__);
  return rc;
}

std::uint32_t CUdroThread::startTask(const char* name, std::uint32_t mode) {
  // start casts this word back to the object, so the object must still exist when the task runs.
  const kword args[4] = {reinterpret_cast<kword>(this), 0, 0, 0};
  std::uint32_t rc = xt_start(taskId_m, mode, start, args);
  if (rc != 0) {
    reportFailure(rc, name, "failed to start XAPI thread", __LINE__);
  } else {
    // Only now counts as started, so a task that was created but not started is never deleted by
    // the destructor or deleteThread.
    threadStarted_m = true;
  }
  return rc;
}

std::uint32_t CUdroThread::startThread(const char* name, std::uint32_t mode, std::uint32_t priority,
                                       std::uint32_t sup_stack, std::uint32_t usr_stack, std::uint32_t flags,
                                       T_task_group group) {
  std::uint32_t rc = createTask(name, priority, sup_stack, usr_stack, flags, group);
  // A failed create skips the start.
  return rc != 0 ? rc : startTask(name, mode);
}

void CUdroThread::run() {}

CUdroThread::~CUdroThread() {
  // A task that already ended answers 4, which xt_delete passes back silently.
  if (threadStarted_m && taskId_m != runningTask()) xt_delete(taskId_m);
}

// After run returns the object is not touched again, so run may destroy it; the task then deletes
// itself through tid 0.
void CUdroThread::start(kword self, kword, kword, kword) {
  auto thread = reinterpret_cast<CUdroThread*>(self);
  thread->run();
  std::uint32_t rc = xt_delete(0);
  if (rc != 0) err_printf(rc, ERR_CLASS_RECOV, "", kSrc, __LINE__, "%s", "failed to delete XAPI thread");
}

void CUdroThread::deleteThread() {
  if (threadStarted_m) {
    std::uint32_t rc = xt_delete(taskId_m);
    if (rc != 0) reportFailure(rc, nullptr, "failed to delete XAPI thread group", __LINE__);
  }
  // Cleared even when xt_delete failed, so the destructor does not try again.
  threadStarted_m = false;
}

std::uint32_t CUdroThread::setThreadPriority(std::uint32_t newprio, std::uint32_t* oldprio) {
  UDRO_PRECONDITION(threadStarted_m);
  // The status is returned unreported; newprio 0 only reads the priority.
  return t_setpri(taskId_m, newprio, oldprio);
}

void CUdroThread::suspendThread() {
  UDRO_PRECONDITION(threadStarted_m);
  std::uint32_t rc = xt_suspend(taskId_m);
  if (rc != 0) reportFailure(rc, nullptr, "failed to suspend XAPI thread", __LINE__);
}

void CUdroThread::resumeThread() {
  UDRO_PRECONDITION(threadStarted_m);
  std::uint32_t rc = xt_resume(taskId_m);
  if (rc != 0) reportFailure(rc, nullptr, "failed to resume XAPI thread", __LINE__);
}

// Unlike suspendThread, it calls pSOS directly and returns the status without reporting it.
std::uint32_t CUdroThread::suspendThreadRec() {
  UDRO_PRECONDITION(threadStarted_m);
  return t_suspend(taskId_m);
}

std::uint32_t CUdroThread::resumeThreadRec() {
  UDRO_PRECONDITION(threadStarted_m);
  return t_resume(taskId_m);
}

std::uint32_t CUdroThreadWithMsgQueue::startThread(const char* name, std::uint32_t mode, std::uint32_t priority,
                                                   std::uint32_t sup_stack, std::uint32_t usr_stack,
                                                   std::uint32_t flags, T_task_group group) {
  UDRO_PRECONDITION(threadStarted_m==false);
  // Count 0 and no flags: a queue without limit.
  std::uint32_t rc = xq_create(name, 0, 0, &qid_m);
  if (rc != 0) {
    reportFailure(rc, name, "failed to create XAPI message queue", __LINE__);
    return rc;
  }
  // A failure here does not remove the queue just made.
  return CUdroThread::startThread(name, mode, priority, sup_stack, usr_stack, flags, group);
}

std::uint32_t CUdroThreadWithMsgQueue::send(T_xapi_msg* msgBuf) {
  UDRO_PRECONDITION(threadStarted_m);
  std::uint32_t rc = xapi_internal_send(qid_m, msgBuf, 0, 0);
  if (rc != 0) reportFailure(rc, nullptr, "failed to send message", __LINE__);
  return rc;
}

std::uint32_t CUdroThreadWithMsgQueue::receive(std::uint32_t flags, std::uint32_t timeout, T_xapi_msg* msg_buf) {
  UDRO_PRECONDITION(threadStarted_m);
  std::uint32_t rc = xq_receive(qid_m, flags, timeout, msg_buf);
  if (rc != 0) {
    reportFailure(rc, nullptr, "failed to receive message", __LINE__);
  } else if (msg_buf->msg_id == XQ_MSG_TIMER_EXPIRY) {
    tmid_m = 0;
  }
  return rc;
}

// Uses the object's own timer id and timer data 0.
bool CUdroThreadWithMsgQueue::startTimer(std::uint32_t millisec_delay) { return startTimer(millisec_delay, 0, tmid_m); }

bool CUdroThreadWithMsgQueue::startTimer(std::uint32_t millisec_delay, kword timerData, std::uint32_t& tmid) {
  UDRO_PRECONDITION(millisec_delay>0);
  // A running timer that cannot be stopped is kept, and no new one is started.
  if (tmid != 0 && !stopTimer(tmid)) return false;
  if (xtm_startmsgtimer(qid_m, oneShot, millisec_delay, timerData, noOwnerCheck, &tmid) != 0) {
    // Zero marks that no timer runs.
    tmid = 0;
    return false;
  }
  return true;
}

bool CUdroThreadWithMsgQueue::stopTimer() { return stopTimer(tmid_m); }

bool CUdroThreadWithMsgQueue::stopTimer(std::uint32_t& tmid) {
  if (xtm_stopmsgtimer(tmid) != 0) return false;
  // The id is cleared only when the stop succeeded.
  tmid = 0;
  return true;
}

std::uint32_t CUdroThreadWithEvent::startThread(const char* name, std::uint32_t mode, std::uint32_t priority,
                                                std::uint32_t sup_stack, std::uint32_t usr_stack, std::uint32_t flags,
                                                T_task_group group) {
  std::uint32_t rc = createTask(name, priority, sup_stack, usr_stack, flags, group);
  if (rc != 0) return rc;
  // The bit is allocated before the task starts, so run always sees eventMask_m set; if this
  // fails, the task stays created but not started.
  rc = xev_alloc(taskId_m, &eventMask_m);
  if (rc != 0) {
    reportFailure(rc, name, "failed to allocate event", __LINE__);
    return rc;
  }
  return startTask(name, mode);
}

bool CUdroThreadWithEvent::receive() {
  std::uint32_t received = 0;
  std::uint32_t rc = xev_receive(eventMask_m, 0, 0, &received);
  // A successful wait that brings none of the mask bits is also reported, with its code 0, and
  // gives false.
  if (rc == 0 && (received & eventMask_m) != 0) return true;
  err_printf(rc, ERR_CLASS_RECOV, "", kSrc, __LINE__, "failed to receive event, event %d, event mask %d",
             static_cast<int>(received), static_cast<int>(eventMask_m));
  return false;
}

void CUdroThreadWithEvent::send() {
  // Sends the object's own bit to its own task through pSOS.
  std::uint32_t rc = ev_send(taskId_m, eventMask_m);
  if (rc != 0) reportFailure(rc, nullptr, "failed to send event", __LINE__);
}
