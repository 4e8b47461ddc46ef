// Message queue manager: messages of four words. A queue with the limit
// attribute owns as many buffers as its count; the others share one pool.
#include <cstring>
#include <new>

#include "exec/exec_internal.h"

namespace {

// Each buffer's node links it into a queue's Pending chain or into a free chain, either the
// queue's Own_free or pool_free; pool buffers not yet handed out sit in no chain.
struct Message_Buffer {
  Chain_Node node;
  rtems_message message;
};

// Object comes first, so the Objects_Control pointer the object table stores can be cast back to
// the whole control block, as get and _Message_queue_wait_queue do.
struct Message_queue_Control {
  Objects_Control Object;
  rtems_attribute attributes;
  // submit answers RTEMS_TOO_MANY once pending_count reaches this value, even if Own_free still
  // has buffers.
  std::uint32_t maximum_pending;   // with RTEMS_LIMIT; else 0
  Thread_queue_Control Wait_queue;
  Chain_Control Pending;
  // Equals the number of nodes in Pending; receive and flush_pending test this count rather than
  // the chain, so take_pending must only run when it is non-zero.
  std::uint32_t pending_count;
  Message_Buffer* own_buffers;     // with RTEMS_LIMIT
  // Holds every buffer of own_buffers that is not pending; create threads all count of them onto
  // it.
  Chain_Control Own_free;
};

Objects_Information information;
Message_queue_Control* table = nullptr;
// The shared pool hands out its never-used buffers in order before the
// given-back ones on pool_free, as one chain of them all would, without
// touching the buffers it has not handed out yet.
Message_Buffer* pool = nullptr;
// Equals maximum_messages; 0 when there is no pool.
std::uint32_t pool_size = 0;
// Worked example: with pool_size 3, the first three take_free calls on unlimited queues return
// pool[0], pool[1] and pool[2]; later calls are served only from pool_free.
std::uint32_t pool_fresh = 0;  // buffers handed out from the pool at least once
Chain_Control pool_free;

// Passed to the object table so _Objects_Allocate can reach the Objects_Control of a slot index.
Objects_Control* slot(std::uint32_t index) { return &table[index].Object; }

// Null for an id of another class, an index outside 1..maximum, a free slot or an id from an
// earlier use of the slot.
Message_queue_Control* get(rtems_id id) {
  return reinterpret_cast<Message_queue_Control*>(_Objects_Get(&information, id));
}

// Walks back from the embedded node to its enclosing buffer with offsetof.
Message_Buffer* buffer_of(Chain_Node* n) {
  return _Chain_Owner<Message_Buffer>(n, offsetof(Message_Buffer, node));
}

bool is_limited(const Message_queue_Control* q) { return (q->attributes & RTEMS_LIMIT) != 0; }

// A queue's attributes do not change after create, so a buffer always goes back to the chain it
// was taken from.
Chain_Control* free_chain(Message_queue_Control* q) { return is_limited(q) ? &q->Own_free : &pool_free; }

// Takes the head of Pending, so urgent messages, which are prepended, come out before older ones.
Message_Buffer* take_pending(Message_queue_Control* q) {
  Chain_Node* n = _Chain_First(&q->Pending);
  _Chain_Extract(n);
  --q->pending_count;
  return buffer_of(n);
}

// The first free buffer, taken off its chain; null when none is left.
Message_Buffer* take_free(Message_queue_Control* q) {
  // Unlimited queues use never-touched pool buffers first; limited queues go straight to Own_free.
  if (!is_limited(q) && pool_fresh < pool_size) return &pool[pool_fresh++];
  Chain_Control* free = free_chain(q);
  if (_Chain_Is_empty(free)) return nullptr;
  Message_Buffer* b = buffer_of(_Chain_First(free));
  _Chain_Extract(&b->node);
  return b;
}

// Appending makes given-back buffers come out in the order they were returned.
void give_back(Message_queue_Control* q, Message_Buffer* b) { _Chain_Append(free_chain(q), &b->node); }

void copy(rtems_message* to, const rtems_message* from) { std::memcpy(to, from, sizeof *to); }

// Hands a message straight to the first waiting receiver; false when none waits.
bool deliver_to_waiter(Message_queue_Control* q, const rtems_message* message) {
  Thread_Control* receiver = _Thread_queue_First(&q->Wait_queue);
  if (receiver == nullptr) return false;
  // The receiver's return_argument is the buffer it passed to rtems_message_queue_receive, so the
  // message skips the queue's buffers and counts against no limit.
  copy(static_cast<rtems_message*>(receiver->Wait.return_argument), message);
  _Thread_Unblock(receiver, RTEMS_SUCCESSFUL, false);
  return true;
}

// A waiting receiver is served first, so a message reaches Pending only when nobody waits, and
// only then are the limit and free buffers checked.
rtems_status_code submit(rtems_id id, const rtems_message* message, bool urgent) {
  if (message == nullptr) return RTEMS_INVALID_ADDRESS;
  Exec_critical cs;
  Message_queue_Control* q = get(id);
  if (q == nullptr) return RTEMS_INVALID_ID;
  if (deliver_to_waiter(q, message)) return RTEMS_SUCCESSFUL;
  if (is_limited(q) && q->pending_count >= q->maximum_pending) return RTEMS_TOO_MANY;
  Message_Buffer* b = take_free(q);
  // Unlimited queues fail here once the pool and pool_free are both used up, or at once when the
  // pool size is 0.
  if (b == nullptr) return RTEMS_UNSATISFIED;
  copy(&b->message, message);
  if (urgent)
    _Chain_Prepend(&q->Pending, &b->node);
  else
    _Chain_Append(&q->Pending, &b->node);
  ++q->pending_count;
  return RTEMS_SUCCESSFUL;
}

// Returns how many messages were dropped; their buffers go back to the free chain and any waiters
// stay queued.
std::uint32_t flush_pending(Message_queue_Control* q) {
  const std::uint32_t count = q->pending_count;
  while (q->pending_count != 0) give_back(q, take_pending(q));
  return count;
}

}  // namespace

// Index 0 is never handed out, hence maximum + 1 control blocks; the pool of maximum_messages
// buffers is shared by every unlimited queue.
void _Message_queue_Manager_initialization(std::uint32_t maximum, std::uint32_t maximum_messages) {
  table = new Message_queue_Control[maximum + 1]();
  _Objects_Initialize_information(&information, EXEC_CLASS_QUEUE, maximum, slot);
  pool = maximum_messages != 0 ? new Message_Buffer[maximum_messages] : nullptr;
  pool_size = maximum_messages;
  pool_fresh = 0;
  _Chain_Initialize_empty(&pool_free);
}

Thread_queue_Control* _Message_queue_wait_queue(Objects_Control* object) {
  return &reinterpret_cast<Message_queue_Control*>(object)->Wait_queue;
}

rtems_status_code rtems_message_queue_create(rtems_name name, std::uint32_t count,
                                             rtems_attribute attribute_set, rtems_id* id) {
  if (id == nullptr) return RTEMS_INVALID_ADDRESS;
  if (name == 0) return RTEMS_INVALID_NAME;
  if (attribute_set & RTEMS_GLOBAL) return RTEMS_MP_NOT_CONFIGURED;
  const bool limited = (attribute_set & RTEMS_LIMIT) != 0;
  if (limited && count == 0) return RTEMS_INVALID_NUMBER;
  Exec_critical cs;
  Message_queue_Control* q =
      reinterpret_cast<Message_queue_Control*>(_Objects_Allocate(&information, name));
  if (q == nullptr) return RTEMS_TOO_MANY;
  // With nothrow, a failed allocation gives null, so the slot can be freed and RTEMS_UNSATISFIED
  // returned.
  q->own_buffers = limited ? new (std::nothrow) Message_Buffer[count]() : nullptr;
  if (limited && q->own_buffers == nullptr) {
    _Objects_Free(&information, &q->Object);
    return RTEMS_UNSATISFIED;
  }
  q->attributes = attribute_set;
  q->maximum_pending = limited ? count : 0;
  _Thread_queue_Initialize(&q->Wait_queue, attribute_set, EXEC_STATE_WAITING_FOR_MESSAGE);
  _Chain_Initialize_empty(&q->Pending);
  _Chain_Initialize_empty(&q->Own_free);
  q->pending_count = 0;
  // Buffers go onto Own_free in array order, so own_buffers[0] is handed out first.
  for (std::uint32_t i = 0; limited && i < count; ++i) _Chain_Append(&q->Own_free, &q->own_buffers[i].node);
  *id = q->Object.id;
  return RTEMS_SUCCESSFUL;
}

rtems_status_code rtems_message_queue_ident(rtems_name name, std::uint32_t node, rtems_id* id) {
  return _Objects_Name_to_id(&information, name, node, id);
}

rtems_status_code rtems_message_queue_delete(rtems_id id) {
  Exec_critical cs;
  Message_queue_Control* q = get(id);
  if (q == nullptr) return RTEMS_INVALID_ID;
  // Waiters are woken with RTEMS_OBJECT_WAS_DELETED, which their receive call returns.
  _Thread_queue_Flush(&q->Wait_queue, RTEMS_OBJECT_WAS_DELETED);
  // Pending buffers go back before own_buffers is freed; for unlimited queues this returns pool
  // buffers to pool_free for reuse.
  flush_pending(q);
  delete[] q->own_buffers;
  q->own_buffers = nullptr;
  // Freeing bumps the slot's generation, so the old id no longer passes get.
  _Objects_Free(&information, &q->Object);
  return RTEMS_SUCCESSFUL;
}

rtems_status_code rtems_message_queue_send(rtems_id id, const rtems_message* buffer) {
  return submit(id, buffer, false);
}

rtems_status_code rtems_message_queue_urgent(rtems_id id, const rtems_message* buffer) {
  return submit(id, buffer, true);
}

// Copies the message into each waiting receiver found and never queues it; *count is 0 when nobody
// waits.
rtems_status_code rtems_message_queue_broadcast(rtems_id id, const rtems_message* buffer,
                                                std::uint32_t* count) {
  if (buffer == nullptr || count == nullptr) return RTEMS_INVALID_ADDRESS;
  Exec_critical cs;
  Message_queue_Control* q = get(id);
  if (q == nullptr) return RTEMS_INVALID_ID;
  std::uint32_t woken = 0;
  while (deliver_to_waiter(q, buffer)) ++woken;
  *count = woken;
  return RTEMS_SUCCESSFUL;
}

rtems_status_code rtems_message_queue_receive(rtems_id id, rtems_message* buffer,
                                              rtems_option option_set, rtems_interval timeout) {
  if (buffer == nullptr) return RTEMS_INVALID_ADDRESS;
  const bool cannot_block = _Thread_Cannot_block();
  Thread_Control* executing = _Thread_Executing;
  {
    Exec_critical cs;
    Message_queue_Control* q = get(id);
    if (q == nullptr) return RTEMS_INVALID_ID;
    // A pending message is copied out and its buffer returned to the free chain at once.
    if (q->pending_count != 0) {
      Message_Buffer* b = take_pending(q);
      copy(buffer, &b->message);
      give_back(q, b);
      return RTEMS_SUCCESSFUL;
    }
    // Tested before the interrupt check, so a poll with RTEMS_NO_WAIT from an interrupt gets
    // RTEMS_UNSATISFIED.
    if (option_set & RTEMS_NO_WAIT) return RTEMS_UNSATISFIED;
    if (cannot_block) return RTEMS_CALLED_FROM_ISR;
    // A sender's deliver_to_waiter copies straight into this buffer.
    executing->Wait.return_argument = buffer;
    _Thread_queue_Enqueue(&q->Wait_queue, id, timeout);
  }
  // Read after the critical section closes; a sender sets RTEMS_SUCCESSFUL and delete sets
  // RTEMS_OBJECT_WAS_DELETED.
  return executing->Wait.return_code;
}

rtems_status_code rtems_message_queue_get_number_pending(rtems_id id, std::uint32_t* count) {
  if (count == nullptr) return RTEMS_INVALID_ADDRESS;
  Exec_critical cs;
  Message_queue_Control* q = get(id);
  if (q == nullptr) return RTEMS_INVALID_ID;
  *count = q->pending_count;
  return RTEMS_SUCCESSFUL;
}

rtems_status_code rtems_message_queue_flush(rtems_id id, std::uint32_t* count) {
  if (count == nullptr) return RTEMS_INVALID_ADDRESS;
  Exec_critical cs;
  Message_queue_Control* q = get(id);
  if (q == nullptr) return RTEMS_INVALID_ID;
  *count = flush_pending(q);
  return RTEMS_SUCCESSFUL;
}

rtems_status_code exec_queue_info(rtems_id id, Exec_queue_info* info) {
  Message_queue_Control* q = get(id);
  // A null info is also reported as RTEMS_INVALID_ID.
  if (q == nullptr || info == nullptr) return RTEMS_INVALID_ID;
  *info = {q->Object.id, q->Object.name, q->attributes, q->maximum_pending, q->pending_count,
           _Thread_queue_Count(&q->Wait_queue)};
  return RTEMS_SUCCESSFUL;
}

bool exec_queue_slot(std::uint32_t index, Exec_queue_info* info) {
  // Valid indices are 1..maximum; an empty slot gives false.
  if (index == 0 || index > information.maximum || information.local_table[index] == nullptr) return false;
  return exec_queue_info(information.local_table[index]->id, info) == RTEMS_SUCCESSFUL;
}

// Copies pending messages in receive order without removing them; with 5 pending and capacity 3,
// it copies the first three and returns 3.
std::uint32_t exec_queue_messages(rtems_id id, rtems_message* out, std::uint32_t capacity) {
  Message_queue_Control* q = get(id);
  if (q == nullptr || out == nullptr) return 0;
  std::uint32_t count = 0;
  for (Chain_Node* n = _Chain_First(&q->Pending); n != _Chain_Tail(&q->Pending) && count < capacity;
       n = n->next)
    copy(&out[count++], &buffer_of(n)->message);
  return count;
}
