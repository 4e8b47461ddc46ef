/*
 * Implements a fixed-capacity ring queue of kword elements. The handle is the address of the
 * queue's own control block, which xxq_create allocates together with the data array. Adds write
 * at head, removals read at tail, and count tells a full queue from an empty one. Each change
 * except xxq_peek runs with board interrupts disabled. A fill threshold set at creation makes
 * xxq_add send a notification, and errors go through xapi_report. After xxq_delete returns the
 * memory, the handle must not be used again.
 */
#include "platform/board/board_intr.h"
#include "platform/xapi/xapi_codes.h"
#include "platform/xapi/xapi_memory.h"
#include "platform/xapi/xapi_objq.h"
#include "platform/xapi/xapi_report.h"

namespace {

const char kSrc[] = "src/XAPI/xobjq.c";

// Precondition: qid must be a value returned by xxq_create; nothing here checks it.
queue_cell_type* cell(kword qid) { return reinterpret_cast<queue_cell_type*>(qid); }

// Takes the entry at the tail; the caller has checked that there is one.
kword take(queue_cell_type* q) {
  kword element = q->data[q->tail];
  // Example: with size 4, tail 3 moves to 0.
  q->tail = (q->tail + 1) % q->size;
  --q->count;
  return element;
}

}  // namespace

std::uint32_t xxq_create(const char* name, std::uint32_t size, std::uint32_t threshold,
                         T_print_function print_function, kword* qid) {
  // A threshold larger than the size is clamped, so the stored trigger becomes 0 and every
  // successful add reports.
  if (threshold > size) threshold = size;
  void* mem = nullptr;
  if (xm_alloc(name, XM_TYPE_APPL_OR_CHIP, xxq_bytes(size), &mem) != 0) {
    return xapi_report(kSrc, __LINE__, XAPI_ERR_QUEUE_MEMORY, XAPI_NON_RECOV, "xxqc", nullptr);
  }
  auto q = static_cast<queue_cell_type*>(mem);
  q->count = q->head = q->tail = 0;
  // Example: with size 10 and threshold 2 the stored trigger is 8, so the add that brings count to
  // 8 or more returns XAPI_ERR_THRESHOLD.
  q->size = size;
  // Stored as the fill that triggers the report; size + 1 is never reached.
  q->threshold = threshold == 0 ? size + 1 : size - threshold;
  namecopy(q->user_label, name);
  q->print_function = print_function;
  *qid = reinterpret_cast<kword>(q);
  return XAPI_OK;
}

std::uint32_t xxq_add(kword qid, kword element) {
  queue_cell_type* q = cell(qid);
  std::uint32_t rc = XAPI_OK;
  board_disable_intrs();
  if (q->count >= q->size) {
    rc = XAPI_ERR_QUEUE_FULL;
  } else {
    q->data[q->head] = element;
    q->head = (q->head + 1) % q->size;
    // The element is stored even when XAPI_ERR_THRESHOLD is returned, so callers must treat that
    // code as success with a warning.
    if (++q->count >= q->threshold) rc = XAPI_ERR_THRESHOLD;
  }
  board_enable_intrs();
  // Reports are made only after interrupts are enabled again.
  if (rc == XAPI_ERR_THRESHOLD) xapi_report(kSrc, __LINE__, rc, XAPI_NOTIFY, "xxqa", nullptr);
  if (rc == XAPI_ERR_QUEUE_FULL) xapi_report(kSrc, __LINE__, rc, XAPI_RECOV, "xxqa", nullptr);
  return rc;
}

std::uint32_t xxq_get(kword qid, kword* element) {
  queue_cell_type* q = cell(qid);
  // An empty queue is reported as recoverable; xxq_trytoget returns the same code without a
  // report.
  if (q->count == 0) return xapi_report(kSrc, __LINE__, XAPI_ERR_QUEUE_EMPTY, XAPI_RECOV, "xxqg", nullptr);
  board_disable_intrs();
  *element = take(q);
  board_enable_intrs();
  return XAPI_OK;
}

std::uint32_t xxq_trytoget(kword qid, kword* element) {
  queue_cell_type* q = cell(qid);
  std::uint32_t rc = XAPI_ERR_QUEUE_EMPTY;
  board_disable_intrs();
  if (q->count != 0) {
    *element = take(q);
    rc = XAPI_OK;
  }
  board_enable_intrs();
  return rc;
}

std::uint32_t xxq_peek(kword qid, kword* element) {
  queue_cell_type* q = cell(qid);
  if (q->count == 0) return xapi_report(kSrc, __LINE__, XAPI_ERR_QUEUE_EMPTY, XAPI_RECOV, "xxqp", nullptr);
  *element = q->data[q->tail];
  return XAPI_OK;
}

std::uint32_t xxq_flush(kword qid) {
  queue_cell_type* q = cell(qid);
  board_disable_intrs();
  // Discards every element by resetting the indexes; the data array is left as it is.
  q->count = q->head = q->tail = 0;
  board_enable_intrs();
  return XAPI_OK;
}

std::uint32_t xxq_delete(kword qid) {
  std::uint32_t rc = xm_dealloc(cell(qid));
  if (rc != 0) xapi_report(kSrc, __LINE__, rc, XAPI_NON_RECOV, "xxqd", nullptr);
  return rc;
}
