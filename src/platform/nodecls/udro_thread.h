// Task classes over XAPI: a component derives, overrides run and starts the
// object; its task runs run and ends itself when run returns. The
// message-queue kind owns a queue and a message timer, the event kind one
// event bit of its task.
#ifndef KELDO_PLATFORM_NODECLS_UDRO_THREAD_H
#define KELDO_PLATFORM_NODECLS_UDRO_THREAD_H

#include <cstdint>

#include "exec/kword.h"
#include "platform/xapi/xapi_queue.h"
#include "platform/xapi/xapi_task.h"

class CUdroThread {
 public:
  CUdroThread() = default;
  CUdroThread(const CUdroThread&) = delete;
  CUdroThread& operator=(const CUdroThread&) = delete;

  // 0, or the XAPI code of the step that failed (reported, the object stays not started).
  virtual std::uint32_t startThread(const char* name, std::uint32_t mode, std::uint32_t priority,
                                    std::uint32_t sup_stack, std::uint32_t usr_stack, std::uint32_t flags,
                                    T_task_group group);
  virtual void run();
  // Ends a task that is still started, unless the destructor runs in it.
  virtual ~CUdroThread();

  // The task entry: the first argument word is the object.
  static void start(kword self, kword, kword, kword);

  void deleteThread();
  std::uint32_t setThreadPriority(std::uint32_t newprio, std::uint32_t* oldprio);
  void suspendThread();
  void resumeThread();
  std::uint32_t suspendThreadRec();
  std::uint32_t resumeThreadRec();
  // Stays true after run returned: the object is not told that its task ended.
  bool isStarted() const { return threadStarted_m; }
  std::uint32_t getTaskId() const { return taskId_m; }

 protected:
  std::uint32_t createTask(const char* name, std::uint32_t priority, std::uint32_t sup_stack,
                           std::uint32_t usr_stack, std::uint32_t flags, T_task_group group);
  std::uint32_t startTask(const char* name, std::uint32_t mode);
  // Reports a failed XAPI call of this object as recoverable, naming the task.
  void reportFailure(std::uint32_t code, const char* user, const char* text, int line) const;

  std::uint32_t taskId_m = static_cast<std::uint32_t>(-1);  // -1: no task
  bool threadStarted_m = false;
};

class CUdroThreadWithMsgQueue : public CUdroThread {
 public:
  // Makes the queue first; no task without it.
  std::uint32_t startThread(const char* name, std::uint32_t mode, std::uint32_t priority, std::uint32_t sup_stack,
                            std::uint32_t usr_stack, std::uint32_t flags, T_task_group group) override;

  std::uint32_t send(T_xapi_msg* msgBuf);
  // A message timer's expiry (message id 1) clears tmid_m.
  std::uint32_t receive(std::uint32_t flags, std::uint32_t timeout, T_xapi_msg* msg_buf);
  // A one-shot message timer to the own queue; a running one is stopped first.
  bool startTimer(std::uint32_t millisec_delay);
  bool startTimer(std::uint32_t millisec_delay, kword timerData, std::uint32_t& tmid);
  bool stopTimer();
  bool stopTimer(std::uint32_t& tmid);

  std::uint32_t getQueueId() const { return qid_m; }
  std::uint32_t getTimerId() const { return tmid_m; }

 protected:
  std::uint32_t qid_m = 0;   // 0 before start
  std::uint32_t tmid_m = 0;  // 0 when no timer runs
};

class CUdroThreadWithEvent : public CUdroThread {
 public:
  // Creates the task, gives it an event bit, then starts it.
  std::uint32_t startThread(const char* name, std::uint32_t mode, std::uint32_t priority, std::uint32_t sup_stack,
                            std::uint32_t usr_stack, std::uint32_t flags, T_task_group group) override;
  // Waits without limit for the event; true when it came.
  bool receive();
  void send();

  std::uint32_t getEventMask() const { return eventMask_m; }

 protected:
  std::uint32_t eventMask_m = 0;  // 0 before start
};

#endif
