// Task backtraces: the return addresses of a task's call chain, read by
// following the frame-pointer chain from the context it last switched out of.
// The walk reads another task's stack, so every step is bounded by that task's
// own stack area and each word is probed before it is read.
#ifndef KELDO_PLATFORM_CPU_BACKTRACE_H
#define KELDO_PLATFORM_CPU_BACKTRACE_H

#include <cstddef>

#include "exec/exec.h"
#include "exec/exec_port.h"

// True unless the host refuses to read the whole word at address.
bool is_valid_address(const void* address);

// Stores ip, then the return address of each frame from fp upward, into at
// most capacity entries; frames must lie inside [stack_low, stack_high), not
// below fp, and be word-aligned. Returns the number stored (0 for capacity <= 0).
int backtrace_from(kword ip, kword fp, kword stack_low, kword stack_high, kword* ips, int capacity);

// Walks a switched-out context whose stack is stack_area/stack_size. *size holds
// the capacity of ips on entry and the number stored on return; nothing happens
// when ips or size is null.
void _CPU_Context_get_backtrace(const Context_Control* context, const void* stack_area,
                                std::size_t stack_size, kword* ips, int* size);

#endif
