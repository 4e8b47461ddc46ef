// The stack checker: a user extension that fills every task stack with a known
// byte, guards its low end with a 16-byte pattern, checks that pattern each
// time the task switches out and reports how deep each stack has been used.
//
// Stack layout (area, size as the executive gives them; the stack grows down):
//   area + 0  .. + 7    the executive's heap block header
//   area + 8  .. + 23   the pattern
//   area + 16 ..        usable part (total = size - 16)
//   area + 32 ..        where the high-water scan starts
#ifndef KELDO_PLATFORM_CPU_STACK_CHECK_H
#define KELDO_PLATFORM_CPU_STACK_CHECK_H

#include <cstddef>
#include <cstdint>

#include "exec/exec.h"

struct Stack_check_Control {
  std::uint32_t pattern[4];
};

constexpr std::size_t STACK_CHECK_PATTERN_OFFSET = 8;
constexpr std::size_t STACK_CHECK_PATTERN_SIZE = sizeof(Stack_check_Control);
constexpr std::size_t STACK_CHECK_USABLE_OFFSET = 16;
constexpr std::size_t STACK_CHECK_SCAN_OFFSET = 32;
constexpr unsigned char STACK_CHECK_FILL_BYTE = 0xA5;
// Fatal error code of a blown stack: "STKB", so the exit status reads 66 ('B').
constexpr std::uint32_t STACK_CHECK_FATAL_ERROR = 0x53544B42;

extern Stack_check_Control Stack_check_Pattern;
extern Thread_Control* Stack_check_Blown_task;
extern int stack_check_initialized;

// Once: creates the "STCK" extension; tasks created from then on are filled.
void Stack_check_Initialize();
// Prints the stack table through dbg_printf: detail 0 short rows, else long
// rows ending in the overflow verdict. Nothing before initialisation.
void Stack_check_Dump_usage(int detail);

// The lowest word from area + 32 up that no longer holds the fill; null while
// every one of them still does.
const void* Stack_check_find_high_water_mark(const void* area, std::size_t size);

// The extension's hooks.
bool Stack_check_Create_extension(Thread_Control* running, Thread_Control* created);
void Stack_check_Begin_extension(Thread_Control* task);
void Stack_check_Switch_extension(Thread_Control* executing, Thread_Control* heir);
void Stack_check_Fatal_extension(std::uint32_t error);

#endif
