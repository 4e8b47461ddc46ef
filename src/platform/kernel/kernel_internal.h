// Shared between the kernel layer's own files; not for callers.
#ifndef KELDO_PLATFORM_KERNEL_KERNEL_INTERNAL_H
#define KELDO_PLATFORM_KERNEL_KERNEL_INTERNAL_H

#include "exec/exec.h"

// The four characters of a packed name, first character first, no terminator.
void krnl_unpack_name(rtems_name packed, char* name);

#endif
