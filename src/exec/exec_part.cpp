// Partition manager: fixed-size buffers carved from a caller's area; free
// buffers are chained through their first word.
#include "exec/exec_internal.h"

namespace {

struct Partition_Control {
  Objects_Control Object;
  rtems_attribute attributes;
  char* start;
  std::size_t length;
  std::size_t buffer_size;
  std::uint32_t buffers_total;
  std::uint32_t buffers_used;
  // Each free buffer's first word points to the next free buffer, and null ends the chain.
  void* free_head;
};

// Both the start address and buffer_size must be multiples of this, so every buffer can hold the
// pointer in its first word.
constexpr std::size_t PARTITION_ALIGNMENT = 8;

Objects_Information information;
Partition_Control* table = nullptr;

Objects_Control* slot(std::uint32_t index) { return &table[index].Object; }

Partition_Control* get(rtems_id id) {
  return reinterpret_cast<Partition_Control*>(_Objects_Get(&information, id));
}

bool is_aligned(const void* p) { return reinterpret_cast<std::uintptr_t>(p) % PARTITION_ALIGNMENT == 0; }

// Example: with buffer_size 16 and 4 buffers, offsets 0, 16, 32 and 48 are accepted, while 8 and
// 64 are not; bytes left over past the last whole buffer never count.
bool is_own_buffer(const Partition_Control* p, const void* buffer) {
  const char* b = static_cast<const char*>(buffer);
  if (b < p->start || b >= p->start + p->buffers_total * p->buffer_size) return false;
  return static_cast<std::size_t>(b - p->start) % p->buffer_size == 0;
}

}  // namespace

void _Partition_Manager_initialization(std::uint32_t maximum) {
  table = new Partition_Control[maximum + 1]();
  _Objects_Initialize_information(&information, EXEC_CLASS_PARTITION, maximum, slot);
}

rtems_status_code rtems_partition_create(rtems_name name, void* starting_address, std::size_t length,
                                         std::size_t buffer_size, rtems_attribute attribute_set,
                                         rtems_id* id) {
  if (id == nullptr) return RTEMS_INVALID_ADDRESS;
  if (name == 0) return RTEMS_INVALID_NAME;
  if (starting_address == nullptr) return RTEMS_INVALID_ADDRESS;
  // buffer_size may not exceed length, so every partition has at least one buffer.
  if (length == 0 || buffer_size < PARTITION_ALIGNMENT || buffer_size % PARTITION_ALIGNMENT != 0 ||
      buffer_size > length)
    return RTEMS_INVALID_SIZE;
  if (!is_aligned(starting_address)) return RTEMS_INVALID_ADDRESS;
  if (attribute_set & RTEMS_GLOBAL) return RTEMS_MP_NOT_CONFIGURED;
  Exec_critical cs;
  Partition_Control* p = reinterpret_cast<Partition_Control*>(_Objects_Allocate(&information, name));
  if (p == nullptr) return RTEMS_TOO_MANY;
  p->attributes = attribute_set;
  p->start = static_cast<char*>(starting_address);
  p->length = length;
  p->buffer_size = buffer_size;
  // Example: length 100 and buffer_size 16 give 6 buffers, and the last 4 bytes stay unused.
  p->buffers_total = static_cast<std::uint32_t>(length / buffer_size);
  p->buffers_used = 0;
  p->free_head = nullptr;
  // Pushes from the last buffer down, so the chain runs in address order and the first get_buffer
  // returns start.
  for (std::uint32_t i = p->buffers_total; i-- > 0;) {
    void* buffer = p->start + i * buffer_size;
    *static_cast<void**>(buffer) = p->free_head;
    p->free_head = buffer;
  }
  *id = p->Object.id;
  return RTEMS_SUCCESSFUL;
}

rtems_status_code rtems_partition_ident(rtems_name name, std::uint32_t node, rtems_id* id) {
  return _Objects_Name_to_id(&information, name, node, id);
}

rtems_status_code rtems_partition_delete(rtems_id id) {
  Exec_critical cs;
  Partition_Control* p = get(id);
  if (p == nullptr) return RTEMS_INVALID_ID;
  // Delete is refused while any buffer is handed out.
  if (p->buffers_used != 0) return RTEMS_RESOURCE_IN_USE;
  _Objects_Free(&information, &p->Object);
  return RTEMS_SUCCESSFUL;
}

rtems_status_code rtems_partition_get_buffer(rtems_id id, void** buffer) {
  if (buffer == nullptr) return RTEMS_INVALID_ADDRESS;
  Exec_critical cs;
  Partition_Control* p = get(id);
  if (p == nullptr) return RTEMS_INVALID_ID;
  if (p->free_head == nullptr) return RTEMS_UNSATISFIED;
  *buffer = p->free_head;
  // Pops the head, taking its stored successor as the new head.
  p->free_head = *static_cast<void**>(p->free_head);
  ++p->buffers_used;
  return RTEMS_SUCCESSFUL;
}

rtems_status_code rtems_partition_return_buffer(rtems_id id, void* buffer) {
  Exec_critical cs;
  Partition_Control* p = get(id);
  if (p == nullptr) return RTEMS_INVALID_ID;
  if (!is_own_buffer(p, buffer)) return RTEMS_INVALID_ADDRESS;
  *static_cast<void**>(buffer) = p->free_head;
  p->free_head = buffer;
  --p->buffers_used;
  return RTEMS_SUCCESSFUL;
}

bool exec_partition_slot(std::uint32_t index, Exec_partition_info* info) {
  if (index == 0 || index > information.maximum || information.local_table[index] == nullptr) return false;
  const Partition_Control* p = reinterpret_cast<Partition_Control*>(information.local_table[index]);
  *info = {p->Object.id, p->Object.name, p->start,        p->length,
           p->buffer_size, p->buffers_total, p->buffers_used};
  return true;
}
