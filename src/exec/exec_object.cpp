// Object tables: slots, ids with generations, name look-up.
#include "exec/exec_internal.h"

namespace {
// Each manager's initialisation stores its table here, indexed by class.
Objects_Information* class_table[EXEC_CLASS_EXTENSION + 1];

// The ring has one entry more than the most indices it can hold, and positions wrap modulo this
// size.
std::uint32_t ring_size(const Objects_Information* info) { return info->maximum + 1; }
}  // namespace

void _Objects_Initialize_information(Objects_Information* info, Exec_object_class cls,
                                     std::uint32_t maximum, Objects_Control* (*slot)(std::uint32_t)) {
  // A larger maximum is cut to 65535 slots.
  if (maximum > 0xFFFF) maximum = 0xFFFF;
  info->the_class = cls;
  info->maximum = maximum;
  info->slot = slot;
  info->local_table = new Objects_Control*[maximum + 1]();
  info->generation = new std::uint8_t[maximum + 1]();
  info->free_ring = new std::uint32_t[maximum + 1]();
  info->free_head = 0;
  info->free_count = maximum;
  info->in_use = 0;
  // The ring starts as 1..maximum, so the first allocations get indices 1, 2, 3; index 0 never
  // enters it and stays invalid for _Objects_Get.
  for (std::uint32_t i = 0; i < maximum; ++i) info->free_ring[i] = i + 1;
  for (std::uint32_t i = 1; i <= maximum; ++i) info->generation[i] = 1;
  class_table[cls] = info;
}

// Takes from the ring head, while _Objects_Release adds at the tail. With maximum 3, allocating
// index 1 and releasing it puts 1 behind 2 and 3, so index 2 comes next.
Objects_Control* _Objects_Allocate(Objects_Information* info, rtems_name name) {
  if (info->free_count == 0) return nullptr;
  const std::uint32_t index = info->free_ring[info->free_head];
  info->free_head = (info->free_head + 1) % ring_size(info);
  --info->free_count;
  ++info->in_use;
  Objects_Control* object = info->slot(index);
  // The id carries the slot's current generation, which _Objects_Get compares in full.
  object->id = _Objects_Build_id(info->the_class, info->generation[index], index);
  object->name = name;
  info->local_table[index] = object;
  return object;
}

// Only hides the object from _Objects_Get and name look-up; the index becomes reusable only
// through _Objects_Release.
void _Objects_Close(Objects_Information* info, Objects_Control* object) {
  info->local_table[_Objects_Index(object->id)] = nullptr;
}

void _Objects_Release(Objects_Information* info, std::uint32_t index) {
  // A new generation makes ids of the slot's earlier use fail the id comparison in _Objects_Get.
  ++info->generation[index];
  info->free_ring[(info->free_head + info->free_count) % ring_size(info)] = index;
  ++info->free_count;
  --info->in_use;
}

void _Objects_Free(Objects_Information* info, Objects_Control* object) {
  _Objects_Close(info, object);
  _Objects_Release(info, _Objects_Index(object->id));
}

Objects_Control* _Objects_Get(Objects_Information* info, rtems_id id) {
  const std::uint32_t index = _Objects_Index(id);
  // Index 0 and indices past maximum never name an object.
  if (_Objects_Class(id) != info->the_class || index == 0 || index > info->maximum) return nullptr;
  Objects_Control* object = info->local_table[index];
  return object != nullptr && object->id == id ? object : nullptr;
}

rtems_status_code _Objects_Name_to_id(Objects_Information* info, rtems_name name, std::uint32_t node,
                                      rtems_id* id) {
  if (id == nullptr) return RTEMS_INVALID_ADDRESS;
  if (name == 0) return RTEMS_INVALID_NAME;
  // node is only validated; the search is always local.
  if (node != RTEMS_SEARCH_ALL_NODES && node != RTEMS_SEARCH_LOCAL_NODE && node != OBJECTS_LOCAL_NODE)
    return RTEMS_INVALID_NODE;
  // Searches from index 1 up, so with duplicate names the lowest index wins.
  for (std::uint32_t i = 1; i <= info->maximum; ++i) {
    const Objects_Control* object = info->local_table[i];
    if (object != nullptr && object->name == name) {
      *id = object->id;
      return RTEMS_SUCCESSFUL;
    }
  }
  return RTEMS_INVALID_NAME;
}

Objects_Information* _Objects_Information_for(Exec_object_class cls) {
  if (cls < EXEC_CLASS_TASK || cls > EXEC_CLASS_EXTENSION) return nullptr;
  return class_table[cls];
}
