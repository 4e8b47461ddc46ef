// Memory commands of the debug console: display, patch, fill and save raw
// memory. dbg_memory_init registers them as a second hook "dbg"; the tool's
// start-up does not call it. Every address range must lie in memory the tool
// owns (platform/common/owned_mem.h), else "invalid argument"; units are read
// and written with memcpy, so any alignment is fine.
#ifndef KELDO_PLATFORM_TRACE_DBG_MEMORY_H
#define KELDO_PLATFORM_TRACE_DBG_MEMORY_H

#include <cstddef>
#include <cstdint>

#include "platform/trace/dbg_dispatch.h"

enum width { W_BYTE = 0, W_SHORT = 1, W_WORD = 2 };

constexpr std::size_t MEM_DUMP_BYTES = 1012;

struct mem_dump_data {
  unsigned long size;        // bytes captured
  unsigned long start_addr;
  ::width width;
  std::uint8_t buf[MEM_DUMP_BYTES];
};

std::uint32_t dbg_memory_init();
void dbg_memory_help();
std::uint32_t dbg_memory_scan(char* line, int* index, char* cmdWord);
bool dbg_memory_scan_partial(char* line, int* index, char* cmdWord, action_record* action);

void dbg_dump_mem(::width w, char* line, int* index, action_record* action);
void dbg_patch_mem(::width w, char* line, int* index);
void dbg_fill_mem(::width w, char* line, int* index);
void dbg_write_memory_to_file(char* line, int* index);

// Captures [from, to) in units of the width, at most MEM_DUMP_BYTES; the bytes
// captured plus the size of the three header fields, or maximum when it is
// smaller than those fields.
std::size_t get_mem_dump(::width w, unsigned long from, unsigned long to, mem_dump_data* chunk, std::size_t maximum);
void show_mem(const mem_dump_data* chunk);
void show_mem_ascii(const std::uint8_t* bytes, std::size_t length, char* output);

#endif
