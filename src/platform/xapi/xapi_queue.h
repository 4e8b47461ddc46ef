// XAPI message queues: executive queues of four-word messages that may carry
// an XAPI buffer (its ownership moves with it) and may be counted in a flow.
// A message timer's expiry arrives as a message of its own, which xq_receive
// swallows when the timer was stopped meanwhile. Time-outs are milliseconds.
#ifndef KELDO_PLATFORM_XAPI_XAPI_QUEUE_H
#define KELDO_PLATFORM_XAPI_XAPI_QUEUE_H

#include <cstdint>

#include "exec/kword.h"

// Message id, type and flow id share the first word; three words follow.
struct T_xapi_msg {
  std::uint16_t msg_id;    // 1 marks a message timer's expiry; the application's otherwise
  std::uint8_t msg_type;   // XQ_TYPE_*
  std::uint8_t flow_id;    // the flow when counted, else 0
  std::uint8_t header_rest[sizeof(kword) - 4];
  kword sender_word;       // for the sender's use
  kword data1;             // the buffer (type 1), user data 1 (type 0), the timer id (id 1)
  kword data2;             // user data (type 1), user data 2 (type 0), the timer's user data (id 1)
};
static_assert(sizeof(T_xapi_msg) == 4 * sizeof(kword), "an XAPI message is four words");

enum : std::uint16_t { XQ_MSG_TIMER_EXPIRY = 1 };
enum : std::uint8_t { XQ_TYPE_PLAIN = 0, XQ_TYPE_BUFFER = 1 };

typedef std::uint32_t (*T_xapi_checkload_cb)();

std::uint32_t xq_create(const char* name, std::uint32_t count, std::uint32_t flags, std::uint32_t* queue_id);
std::uint32_t xq_ident(const char* name, std::uint32_t node, std::uint32_t* queue_id);
std::uint32_t xq_delete(std::uint32_t queue_id);
std::uint32_t xq_getMsgCount(std::uint32_t qid, std::uint32_t* count);
std::uint32_t xq_getUsedGlobalMsgCount();
// xapi_priority_send 1 puts the message at the front of the queue.
std::uint32_t xapi_internal_send(std::uint32_t qid, T_xapi_msg* msg_buf, std::uint32_t flow_id,
                                 std::uint32_t xapi_priority_send);
// flags bit 0: do not wait.
std::uint32_t xq_receive(std::uint32_t qid, std::uint32_t flags, std::uint32_t timeout, T_xapi_msg* msg_buf);

void xapi_register_checkload_cb(T_xapi_checkload_cb cb_function);
T_xapi_checkload_cb xapi_get_checkload_cb();
std::uint32_t xapi_checkload();

#endif
