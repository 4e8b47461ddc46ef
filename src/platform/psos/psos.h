// The pSOS+ system calls of the node, as thin calls over the executive. Every
// call returns the executive's status unchanged (0 = success); flags, options
// and modes are the executive's bit values (exec/exec.h). Names are four
// characters (a null name is no name); time-outs and delays are clock ticks;
// tid 0 is the running task.
#ifndef KELDO_PLATFORM_PSOS_PSOS_H
#define KELDO_PLATFORM_PSOS_PSOS_H

#include <cstdint>

#include "exec/exec.h"
#include "exec/kword.h"
#include "platform/psos/psos_config.h"

// A task entry gets the four start arguments in notepad order.
typedef void (*psos_task_entry)(kword, kword, kword, kword);

// Task notepads this layer keeps for itself; 0 to 8 belong to the layers above.
enum : std::uint32_t {
  PSOS_NOTE_NAME = 9,    // packed name, only while the memory debugger runs
  PSOS_NOTE_MODE = 10,   // start mode
  PSOS_NOTE_ENTRY = 11,  // entry point, for restarts
  PSOS_NOTE_ARG0 = 12    // 12 to 15: the start arguments
};

// Packs four characters, the first one most significant; null packs to 0.
rtems_name _char4_to_rtemsname(const char* name);

// Tasks. pSOS+ priority p (1 to 255, higher more urgent) is executive priority 256 - p.
std::uint32_t t_create(const char* name, std::uint32_t prio, std::uint32_t sstack, std::uint32_t ustack,
                       std::uint32_t flags, std::uint32_t* tid);
std::uint32_t t_start(std::uint32_t tid, std::uint32_t mode, psos_task_entry start_addr, const kword targs[4]);
std::uint32_t t_restart(std::uint32_t tid, const kword targs[4]);
std::uint32_t t_delete(std::uint32_t tid);
std::uint32_t t_suspend(std::uint32_t tid);
std::uint32_t t_resume(std::uint32_t tid);
std::uint32_t t_ident(const char* name, std::uint32_t node, std::uint32_t* tid);
// newprio 0 only reads; oldprio (pSOS+ form) is written only on success.
std::uint32_t t_setpri(std::uint32_t tid, std::uint32_t newprio, std::uint32_t* oldprio);
std::uint32_t t_mode(std::uint32_t mask, std::uint32_t new_mode, std::uint32_t* old_mode);
std::uint32_t t_getreg(std::uint32_t tid, std::uint32_t regnum, kword* reg_value);
std::uint32_t t_setreg(std::uint32_t tid, std::uint32_t regnum, kword reg_value);

// Message queues: messages of four words. Without the limit attribute the
// count is ignored and the queue draws on the shared pool of kc_nmsgbuf.
std::uint32_t q_create(const char* name, std::uint32_t count, std::uint32_t flags, std::uint32_t* qid);
std::uint32_t q_delete(std::uint32_t qid);
std::uint32_t q_ident(const char* name, std::uint32_t node, std::uint32_t* qid);
std::uint32_t q_send(std::uint32_t qid, const kword msg_buf[4]);
std::uint32_t q_urgent(std::uint32_t qid, const kword msg_buf[4]);
std::uint32_t q_broadcast(std::uint32_t qid, const kword msg_buf[4], std::uint32_t* count);
std::uint32_t q_receive(std::uint32_t qid, std::uint32_t flags, std::uint32_t timeout, kword msg_buf[4]);
std::uint32_t q_getMsgCount(std::uint32_t qid, std::uint32_t* count);
std::uint32_t q_numberOfGlobalUsedMsgs();

// Semaphores and mutexes (a mutex is a binary semaphore with count 1, FIFO waiting).
std::uint32_t sm_create(const char* name, std::uint32_t count, std::uint32_t flags, std::uint32_t* smid);
std::uint32_t sm_delete(std::uint32_t smid);
std::uint32_t sm_ident(const char* name, std::uint32_t node, std::uint32_t* smid);
std::uint32_t sm_p(std::uint32_t smid, std::uint32_t flags, std::uint32_t timeout);
std::uint32_t sm_v(std::uint32_t smid);
std::uint32_t sm_create_mutex(const char* name, std::uint32_t* mutex_id);
std::uint32_t sm_p_mutex(std::uint32_t mutex_id, std::uint32_t flags);
std::uint32_t sm_v_mutex(std::uint32_t mutex_id, std::uint32_t flags);
std::uint32_t sm_delete_mutex(std::uint32_t mutex_id);
std::uint32_t sm_ident_mutex(const char* name, std::uint32_t node, std::uint32_t* mutex_id);

// Events and asynchronous signals.
std::uint32_t ev_send(std::uint32_t tid, std::uint32_t events);
std::uint32_t ev_receive(std::uint32_t events, std::uint32_t flags, std::uint32_t timeout,
                         std::uint32_t* events_r);
std::uint32_t as_catch(rtems_asr_entry start_addr, std::uint32_t mode);
std::uint32_t as_send(std::uint32_t tid, std::uint32_t signals);
std::uint32_t as_return();

// Partitions and regions; rnid 0 is region 0, "RN#0".
std::uint32_t pt_create(const char* name, void* paddr, void* laddr, std::uint32_t length, std::uint32_t bsize,
                        std::uint32_t flags, std::uint32_t* ptid, std::uint32_t* nbuf);
std::uint32_t pt_delete(std::uint32_t ptid);
std::uint32_t pt_ident(const char* name, std::uint32_t node, std::uint32_t* ptid);
std::uint32_t pt_getbuf(std::uint32_t ptid, void** bufaddr);
std::uint32_t pt_retbuf(std::uint32_t ptid, void* buf_addr);
std::uint32_t rn_create(const char* name, void* saddr, std::uint32_t length, std::uint32_t unit_size,
                        std::uint32_t flags, std::uint32_t* rnid, std::uint32_t* asiz);
std::uint32_t rn_delete(std::uint32_t rnid);
std::uint32_t rn_ident(const char* name, std::uint32_t* rnid);
std::uint32_t rn_getseg(std::uint32_t rnid, std::uint32_t size, std::uint32_t flags, std::uint32_t timeout,
                        void** seg_addr);
std::uint32_t rn_retseg(std::uint32_t rnid, void* seg_addr);

// Event timers: tmid is an opaque word (0 for an event sent at once).
std::uint32_t tm_evafter(std::uint32_t ticks, std::uint32_t events, kword* tmid);
std::uint32_t tm_evevery(std::uint32_t ticks, std::uint32_t events, kword* tmid);
std::uint32_t tm_evwhen(std::uint32_t date, std::uint32_t time, std::uint32_t ticks, std::uint32_t events,
                        kword* tmid);
std::uint32_t tm_cancel(kword tmid);

// Time of day: date = year << 16 | month << 8 | day, time = hour << 16 | minute << 8 | second.
std::uint32_t tm_get(std::uint32_t* date, std::uint32_t* time, std::uint32_t* ticks);
std::uint32_t tm_set(std::uint32_t date, std::uint32_t time, std::uint32_t ticks);
std::uint32_t tm_wkafter(std::uint32_t ticks);
std::uint32_t tm_wkwhen(std::uint32_t date, std::uint32_t time, std::uint32_t ticks);
void _psosdate_to_rtemsdate(std::uint32_t date, std::uint32_t time, std::uint32_t ticks, rtems_time_of_day* tod);
void _rtemsdate_to_psosdate(const rtems_time_of_day* tod, std::uint32_t* date, std::uint32_t* time,
                            std::uint32_t* ticks);

// Interrupt entry and exit, fatal errors.
void i_start();
void i_return();
[[noreturn]] void k_fatal(std::uint32_t err_code, std::uint32_t flags);

// Empty entry points of the node's executive.
void psos_svc();
void psos_io();
void psos_iret();

// Body of "ROOT": region 0, the event-timer partition, then the root entry.
void _pSOS_setup(rtems_task_argument arg);

// Ids made by the start-up.
extern rtems_id G_rn0_id;
extern rtems_id ev_timer_partition;

// Test seam: make one step of _pSOS_setup fail with the given status, as if
// the executive had answered so (0 = no step).
enum Psos_setup_step : std::uint32_t {
  PSOS_SETUP_NONE = 0,
  PSOS_SETUP_REGION = 1,     // "RN#0"
  PSOS_SETUP_SEGMENT = 2,    // the event-timer records
  PSOS_SETUP_PARTITION = 3   // "EVTM"
};
void psos_setup_fail_at(Psos_setup_step step, std::uint32_t status);

#endif
