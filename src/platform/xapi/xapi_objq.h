// Object queues: small fixed-size queues of words in XAPI named memory, used
// as free lists. The queue id is the queue's address; nothing waits.
#ifndef KELDO_PLATFORM_XAPI_XAPI_OBJQ_H
#define KELDO_PLATFORM_XAPI_XAPI_OBJQ_H

#include <cstddef>
#include <cstdint>

#include "exec/kword.h"

typedef void (*T_print_function)(kword element);

struct queue_cell_type {
  std::uint32_t count;      // entries held
  std::uint32_t size;       // capacity
  std::uint32_t threshold;  // the fill at which an add is reported
  char user_label[4];
  std::uint32_t head;       // next write index
  std::uint32_t tail;       // next read index
  T_print_function print_function;  // kept, not used
  kword data[1];            // size entries
};

// Bytes of a queue of size entries.
constexpr std::size_t xxq_bytes(std::uint32_t size) {
  return offsetof(queue_cell_type, data) + size * sizeof(kword);
}

std::uint32_t xxq_create(const char* name, std::uint32_t size, std::uint32_t threshold,
                         T_print_function print_function, kword* qid);
std::uint32_t xxq_add(kword qid, kword element);
std::uint32_t xxq_get(kword qid, kword* element);
std::uint32_t xxq_trytoget(kword qid, kword* element);
std::uint32_t xxq_peek(kword qid, kword* element);
std::uint32_t xxq_flush(kword qid);
std::uint32_t xxq_delete(kword qid);

#endif
