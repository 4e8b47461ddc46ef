/*
 * Maps the pSOS+ calls for message queues, semaphores, events, signals, partitions and regions
 * onto the matching executive directives, mostly one to one, and returns the executive's status
 * unchanged. Four-character object names are packed by _char4_to_rtemsname, and four-word pSOS+
 * messages are copied into and out of an rtems_message. Region id 0 stands for region 0, whose id
 * G_rn0_id is set when the system starts. While purify_is_running() reports true, segments come
 * from the C heap instead of a region, so each getseg and retseg pair must run in the same mode.
 */
#include <algorithm>
#include <cstdlib>

#include "exec/exec.h"
#include "platform/cpu/purify.h"
#include "platform/psos/psos.h"

namespace {

// Partition buffers start on an 8-byte boundary; pt_create skips the bytes in front of the first
// aligned address.
constexpr std::uintptr_t partition_alignment = 8;
// Region lengths are cut down to a multiple of this.
constexpr std::uint32_t region_length_granule = 8;
// Only the low 16 signal bits are passed on; for example, as_send with 0x30001 sends 0x0001.
constexpr rtems_signal_set signal_bits = 0xFFFF;

// Copies all four words, so the caller's buffer must hold four kwords.
rtems_message to_message(const kword msg_buf[4]) {
  rtems_message msg;
  for (int i = 0; i < 4; ++i) msg.words[i] = msg_buf[i];
  return msg;
}

// pSOS+ names region 0 with id 0, so 0 becomes the id recorded for region 0 at start-up; other ids
// pass through unchanged.
rtems_id region_id(std::uint32_t rnid) { return rnid == 0 ? G_rn0_id : rnid; }

}  // namespace

// Message queues.

std::uint32_t q_create(const char* name, std::uint32_t count, std::uint32_t flags, std::uint32_t* qid) {
  return rtems_message_queue_create(_char4_to_rtemsname(name), count, flags, qid);
}

std::uint32_t q_delete(std::uint32_t qid) { return rtems_message_queue_delete(qid); }

std::uint32_t q_ident(const char* name, std::uint32_t node, std::uint32_t* qid) {
  return rtems_message_queue_ident(_char4_to_rtemsname(name), node, qid);
}

std::uint32_t q_send(std::uint32_t qid, const kword msg_buf[4]) {
  rtems_message msg = to_message(msg_buf);
  return rtems_message_queue_send(qid, &msg);
}

std::uint32_t q_urgent(std::uint32_t qid, const kword msg_buf[4]) {
  rtems_message msg = to_message(msg_buf);
  return rtems_message_queue_urgent(qid, &msg);
}

std::uint32_t q_broadcast(std::uint32_t qid, const kword msg_buf[4], std::uint32_t* count) {
  rtems_message msg = to_message(msg_buf);
  return rtems_message_queue_broadcast(qid, &msg, count);
}

std::uint32_t q_receive(std::uint32_t qid, std::uint32_t flags, std::uint32_t timeout, kword msg_buf[4]) {
  rtems_message msg;
  rtems_status_code status = rtems_message_queue_receive(qid, &msg, flags, timeout);
  // The caller's buffer is written only when a message was received; on a timeout or error it
  // keeps its old contents.
  if (status == RTEMS_SUCCESSFUL)
    for (int i = 0; i < 4; ++i) msg_buf[i] = msg.words[i];
  return status;
}

std::uint32_t q_getMsgCount(std::uint32_t qid, std::uint32_t* count) {
  return rtems_message_queue_get_number_pending(qid, count);
}

// Always reports 0.
std::uint32_t q_numberOfGlobalUsedMsgs() { return 0; }

// Semaphores and mutexes.

std::uint32_t sm_create(const char* name, std::uint32_t count, std::uint32_t flags, std::uint32_t* smid) {
  return rtems_semaphore_create(_char4_to_rtemsname(name), count, flags, smid);
}

std::uint32_t sm_delete(std::uint32_t smid) { return rtems_semaphore_delete(smid); }

std::uint32_t sm_ident(const char* name, std::uint32_t node, std::uint32_t* smid) {
  return rtems_semaphore_ident(_char4_to_rtemsname(name), node, smid);
}

std::uint32_t sm_p(std::uint32_t smid, std::uint32_t flags, std::uint32_t timeout) {
  return rtems_semaphore_obtain(smid, flags, timeout);
}

std::uint32_t sm_v(std::uint32_t smid) { return rtems_semaphore_release(smid); }

std::uint32_t sm_create_mutex(const char* name, std::uint32_t* mutex_id) {
  // A binary semaphore that starts at count 1, so the first sm_p_mutex gets it without waiting.
  return sm_create(name, 1, RTEMS_BINARY_SEMAPHORE, mutex_id);
}

// The second argument is ignored; the wait uses the default options and a timeout of 0, which the
// executive treats as no time limit.
std::uint32_t sm_p_mutex(std::uint32_t mutex_id, std::uint32_t) { return sm_p(mutex_id, RTEMS_DEFAULT_OPTIONS, 0); }
std::uint32_t sm_v_mutex(std::uint32_t mutex_id, std::uint32_t) { return sm_v(mutex_id); }
std::uint32_t sm_delete_mutex(std::uint32_t mutex_id) { return sm_delete(mutex_id); }

std::uint32_t sm_ident_mutex(const char* name, std::uint32_t node, std::uint32_t* mutex_id) {
  return sm_ident(name, node, mutex_id);
}

// Events and asynchronous signals.

std::uint32_t ev_send(std::uint32_t tid, std::uint32_t events) { return rtems_event_send(tid, events); }

std::uint32_t ev_receive(std::uint32_t events, std::uint32_t flags, std::uint32_t timeout,
                         std::uint32_t* events_r) {
  return rtems_event_receive(events, flags, timeout, events_r);
}

std::uint32_t as_catch(rtems_asr_entry start_addr, std::uint32_t mode) { return rtems_signal_catch(start_addr, mode); }

std::uint32_t as_send(std::uint32_t tid, std::uint32_t signals) {
  return rtems_signal_send(tid, signals & signal_bits);
}

// Always returns 0 and does nothing else.
std::uint32_t as_return() { return 0; }

// Partitions and regions.

std::uint32_t pt_create(const char* name, void* paddr, void*, std::uint32_t length, std::uint32_t bsize,
                        std::uint32_t flags, std::uint32_t* ptid, std::uint32_t* nbuf) {
  const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(paddr);
  // Rounds paddr up to the next multiple of 8; for example, an area at 0x1003 starts at 0x1008,
  // which skips 5 bytes.
  const std::uintptr_t start = (at + partition_alignment - 1) & ~(partition_alignment - 1);
  const std::uintptr_t skipped = start - at;
  // The area must keep at least one buffer (and at least one byte) past the alignment skip.
  if (length < skipped + std::max<std::uintptr_t>(bsize, 1)) return RTEMS_INVALID_SIZE;
  // Continuing the example, a length of 100 leaves 95 usable bytes, and with bsize 16 that gives
  // nbuf 5.
  const std::uint32_t usable = length - static_cast<std::uint32_t>(skipped);
  rtems_status_code status = rtems_partition_create(_char4_to_rtemsname(name), reinterpret_cast<void*>(start),
                                                    usable, bsize, flags, ptid);
  // nbuf is set only on success; a bsize of 0 gives 0 rather than a division.
  if (status == RTEMS_SUCCESSFUL) *nbuf = bsize != 0 ? usable / bsize : 0;
  return status;
}

std::uint32_t pt_delete(std::uint32_t ptid) { return rtems_partition_delete(ptid); }

std::uint32_t pt_ident(const char* name, std::uint32_t node, std::uint32_t* ptid) {
  return rtems_partition_ident(_char4_to_rtemsname(name), node, ptid);
}

std::uint32_t pt_getbuf(std::uint32_t ptid, void** bufaddr) { return rtems_partition_get_buffer(ptid, bufaddr); }
std::uint32_t pt_retbuf(std::uint32_t ptid, void* buf_addr) { return rtems_partition_return_buffer(ptid, buf_addr); }

// For example, a length of 1001 becomes 1000; asiz reports the rounded length and is set only on
// success.
std::uint32_t rn_create(const char* name, void* saddr, std::uint32_t length, std::uint32_t unit_size,
                        std::uint32_t flags, std::uint32_t* rnid, std::uint32_t* asiz) {
  // Rounded down, so the region never reaches past the caller's area.
  const std::uint32_t rounded = length & ~(region_length_granule - 1);
  rtems_status_code status =
      rtems_region_create(_char4_to_rtemsname(name), saddr, rounded, unit_size, flags, rnid);
  if (status == RTEMS_SUCCESSFUL) *asiz = rounded;
  return status;
}

// Id 0 deletes region 0 itself.
std::uint32_t rn_delete(std::uint32_t rnid) { return rtems_region_delete(region_id(rnid)); }

std::uint32_t rn_ident(const char* name, std::uint32_t* rnid) {
  return rtems_region_ident(_char4_to_rtemsname(name), rnid);
}

std::uint32_t rn_getseg(std::uint32_t rnid, std::uint32_t size, std::uint32_t flags, std::uint32_t timeout,
                        void** seg_addr) {
  // Under purify the region, flags and timeout are ignored, size bytes come from malloc, and the
  // call reports success.
  if (purify_is_running()) {
    *seg_addr = std::malloc(size);
    return RTEMS_SUCCESSFUL;
  }
  // Goes through region_id, so rnid 0 takes the segment from region 0.
  return rtems_region_get_segment(region_id(rnid), size, flags, timeout, seg_addr);
}

std::uint32_t rn_retseg(std::uint32_t rnid, void* seg_addr) {
  if (purify_is_running()) {
    // Frees with the C heap, so the segment must have come from rn_getseg in the same mode.
    std::free(seg_addr);
    return RTEMS_SUCCESSFUL;
  }
  return rtems_region_return_segment(region_id(rnid), seg_addr);
}
