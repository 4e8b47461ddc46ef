// XAPI's operator commands "xapi" for the debug console: buffer pools, flows,
// buffers and messages, timers and times, the time zone, notepads, load and
// task groups; allocating and freeing buffers, creating and deleting queues.
// dbg_xapi_init registers them; the tool's start-up does not call it.
//
// A command that reads or frees memory at an address the operator typed
// accepts only memory the tool owns (platform/common/owned_mem.h): "db" and
// "freeb" only the start of a live XAPI buffer, "dm" only owned message bytes.
#ifndef KELDO_PLATFORM_XAPI_XAPI_DEBUG_H
#define KELDO_PLATFORM_XAPI_XAPI_DEBUG_H

#include <cstddef>
#include <cstdint>

#include "exec/kword.h"

std::uint32_t dbg_xapi_init();
void dbg_xapi_help();
// 1 when handled, 0x10003 for a bad "allocb", "freeb" or "dltq" argument, 0 for another word.
std::uint32_t dbg_xapi_cmd(char* str, int* idx, char* cmd);
// The memory manager's chunk-dump formatter: buf_ptr is the chunk; its buffer
// lies behind the chunk head and the buffer header.
void dbg_print_buffer(void* buf_ptr, std::size_t size, bool used);
// The index of the first flow of that name (four characters), else
// "Flow not found\r\n" and 100.
std::uint32_t search_flow(const char* flow_name, std::uint32_t* flow_id);

// Whether ptr is the start of a live XAPI buffer: its header in allocator
// memory, naming an existing pool whose allocator holds the chunk in use.
bool xb_is_live_buffer(const void* ptr);

// Notepads whose owner keeps an address in them; the "xt_notepad" command
// never writes these.
void xapi_notepad_mark_address(std::uint32_t regnum);
bool xapi_notepad_holds_address(std::uint32_t regnum);

// Listings on the debug console.
void xapi_notepad_print_reserved();
void xapi_print_all_tasks_notepad(std::uint32_t notepadnr);
std::uint32_t dbg_time();
enum : std::uint32_t { TMR_PRINT_MODE_NORMAL = 0, TMR_PRINT_MODE_WITH_STATS = 1 };
void dbg_timers(std::uint32_t print_mode);

#endif
