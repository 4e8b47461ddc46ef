// XAPI notepad blocks: one per task that XAPI knows, all taken at start-up
// as one zeroed array. A block carries the task's logical id and its XAPI
// notepads; executive notepad 0 of the task holds the block's address.
#ifndef KELDO_PLATFORM_XAPI_XAPI_NOTEPAD_H
#define KELDO_PLATFORM_XAPI_XAPI_NOTEPAD_H

#include <cstddef>
#include <cstdint>

#include "exec/kword.h"
#include "platform/xapi/xapi_task.h"

// Executive notepads XAPI uses.
enum : std::uint32_t {
  XAPI_EXEC_NOTEPAD_BLOCK = 0,     // address of the task's notepad block, 0 without one
  XAPI_EXEC_NOTEPAD_CRITICAL = 4,  // bits 0..30 nesting count, bit 31 preemption was on
  XAPI_EXEC_NOTEPAD_EVENTS = 6     // the task's local event allocation mask
};

struct T_xapi_notepad_block {
  T_xapi_notepad_block* next;  // free-list link, meaningful only while free
  T_logical_task_id logical_id;
  // xapi_nr_notepads registers follow.
  kword* notepads() { return reinterpret_cast<kword*>(this + 1); }
};

// Bytes of one block with its notepads.
std::size_t xapi_notepad_block_size();
// The array of blocks and its extent, for listings.
T_xapi_notepad_block* xapi_notepad_block(std::uint32_t index);

// Indices of the five notepads XAPI reserves for itself (0 to 4 in the tool).
extern std::uint32_t load_group_notepad;
extern std::uint32_t task_name_notepad;
extern std::uint32_t task_group_notepad;
extern std::uint32_t callstatistics_notepad;
extern std::uint32_t backtracelog_notepad;

// 0x11014 when no block is free.
std::uint32_t xapi_allocate_notepad(T_xapi_notepad_block** notepad_ptr);
void xapi_free_notepad(T_xapi_notepad_block* notepad_ptr);
std::uint32_t xapi_get_notepad_taskinfo(T_xapi_notepad_block* notepad_ptr, T_logical_task_id* logical_task_id);

// The block of a task (0 = running), null without one; the executive's status
// when its notepad 0 cannot be read.
std::uint32_t xapi_task_block(std::uint32_t tid, T_xapi_notepad_block** block);

#endif
