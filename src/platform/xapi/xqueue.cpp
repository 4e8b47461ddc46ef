/*
 * Wraps the executive's message queues so that failures are reported and each message gets XAPI
 * bookkeeping on the way in and out. A T_xapi_msg travels as four kwords copied with memcpy, so
 * its layout must fill exactly those words. Sending raises the flow-control count for a nonzero
 * flow id and passes buffer ownership for buffer messages. Receiving lowers that count, calls the
 * receive-side ownership hook, and lets the timer code keep timer-expiry messages, in which case
 * xq_receive waits again. Before each receive that may wait, the registered load-check callback
 * runs.
 */
#include <cstring>

#include "exec/exec.h"
#include "platform/psos/psos.h"
#include "platform/xapi/xapi_buffer.h"
#include "platform/xapi/xapi_codes.h"
#include "platform/xapi/xapi_flow.h"
#include "platform/xapi/xapi_queue.h"
#include "platform/xapi/xapi_report.h"
#include "platform/xapi/xapi_setup.h"
#include "platform/xapi/xapi_timer.h"

namespace {

const char kSrc[] = "src/XAPI/xqueue.c";
constexpr std::uint32_t noWait = RTEMS_NO_WAIT;

T_xapi_checkload_cb checkload_cb = nullptr;

// Timeouts and unsatisfied no-wait receives are ordinary outcomes and are returned without a
// report.
bool silentReceiveStatus(std::uint32_t rc) { return rc == 0 || rc == RTEMS_TIMEOUT || rc == RTEMS_UNSATISFIED; }

// A message as the received words leave it; a timer expiry tells the timer
// code, which decides whether it is delivered.
enum class Arrival { deliver, swallow, fail };

Arrival arrived(T_xapi_msg* msg, std::uint32_t* rc) {
  // The flow count is lowered first, so it drops even for a buffer message that then fails.
  if (msg->flow_id != 0) xfc_dec(msg->flow_id);
  if (msg->msg_id == XQ_MSG_TIMER_EXPIRY) {
    // A false answer from the timer code means the expiry is swallowed and xq_receive waits for
    // the next message.
    return msg_timer_message_received(static_cast<std::uint32_t>(msg->data1)) ? Arrival::deliver : Arrival::swallow;
  }
  if (msg->msg_type == XQ_TYPE_BUFFER) {
    if (msg->data1 == 0) {
      *rc = XAPI_ERR_NULL_BUFFER;
      return Arrival::fail;
    }
    xb_owner_on_receive(reinterpret_cast<void*>(msg->data1));
  }
  return Arrival::deliver;
}

}  // namespace

std::uint32_t xq_create(const char* name, std::uint32_t count, std::uint32_t flags, std::uint32_t* queue_id) {
  std::uint32_t rc = q_create(name, count, flags, queue_id);
  if (rc != 0) xapi_report(kSrc, __LINE__, rc, XAPI_NON_RECOV, "xqcr", nullptr);
  return rc;
}

std::uint32_t xq_ident(const char* name, std::uint32_t node, std::uint32_t* queue_id) {
  std::uint32_t rc = q_ident(name, node, queue_id);
  if (rc != 0) xapi_report(kSrc, __LINE__, rc, XAPI_RECOV, "xqid", nullptr);
  return rc;
}

std::uint32_t xq_delete(std::uint32_t queue_id) {
  std::uint32_t rc = q_delete(queue_id);
  if (rc != 0) xapi_report(kSrc, __LINE__, rc, XAPI_NON_RECOV, "qdel", nullptr);
  return rc;
}

std::uint32_t xq_getMsgCount(std::uint32_t qid, std::uint32_t* count) { return q_getMsgCount(qid, count); }

std::uint32_t xq_getUsedGlobalMsgCount() { return q_numberOfGlobalUsedMsgs(); }

std::uint32_t xapi_internal_send(std::uint32_t qid, T_xapi_msg* msg_buf, std::uint32_t flow_id,
                                 std::uint32_t xapi_priority_send) {
  // A failed flow-count increase skips the buffer handling and the send, and its code is reported.
  std::uint32_t rc = flow_id != 0 ? xfc_inc(flow_id) : XAPI_OK;
  if (rc == 0) {
    // Only the low eight bits of the flow id fit in the message.
    msg_buf->flow_id = static_cast<std::uint8_t>(flow_id);
    if (msg_buf->msg_type == XQ_TYPE_BUFFER) {
      if (msg_buf->data1 == 0) {
        rc = XAPI_ERR_NULL_BUFFER;
      } else {
        xb_owner_on_send(reinterpret_cast<void*>(msg_buf->data1));
      }
    }
  }
  if (rc == 0) {
    kword words[4];
    std::memcpy(words, msg_buf, sizeof words);
    // A priority flag of exactly 1 selects q_urgent; any other value uses q_send.
    rc = xapi_priority_send == 1 ? q_urgent(qid, words) : q_send(qid, words);
  }
  // XAPI_ERR_DISCARD is returned without a report.
  if (rc != 0 && rc != XAPI_ERR_DISCARD) xapi_report(kSrc, __LINE__, rc, XAPI_NON_RECOV, "xqsd", nullptr);
  return rc;
}

std::uint32_t xq_receive(std::uint32_t qid, std::uint32_t flags, std::uint32_t timeout, T_xapi_msg* msg_buf) {
  std::uint32_t ticks = xapi_msec_to_ticks(timeout, 2);
  std::uint32_t rc;
  for (;;) {
    // The load check runs only for receives that may wait.
    if (!(flags & noWait)) xapi_checkload();
    kword words[4];
    // Every pass waits the full tick count again, so each swallowed expiry restarts the timeout.
    rc = q_receive(qid, flags, ticks, words);
    if (rc != 0) break;
    std::memcpy(msg_buf, words, sizeof words);
    // A failed buffer message leaves the loop with msg_buf already filled and rc set by arrived.
    if (arrived(msg_buf, &rc) != Arrival::swallow) break;
  }
  if (!silentReceiveStatus(rc)) xapi_report(kSrc, __LINE__, rc, XAPI_RECOV, "xqrv", nullptr);
  return rc;
}

void xapi_register_checkload_cb(T_xapi_checkload_cb cb_function) { checkload_cb = cb_function; }

T_xapi_checkload_cb xapi_get_checkload_cb() { return checkload_cb; }

// Returns 0 when no callback is registered.
std::uint32_t xapi_checkload() { return checkload_cb != nullptr ? checkload_cb() : 0; }
