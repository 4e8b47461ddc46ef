// Whether operating-system calls (semaphores, critical sections, file-system
// lock, per-task streams, the console's "DBGP" lock) are allowed yet. Off
// until the debug dispatcher starts (dbg_init turns them on); a report that
// ends the run from a vector turns them off again so no lock held by a
// blocked task can stop it.
#ifndef KELDO_PLATFORM_COMMON_OS_CALLS_H
#define KELDO_PLATFORM_COMMON_OS_CALLS_H

// Non-zero once allowed.
unsigned long os_calls_allowed();
// Each returns the flag's previous value. disable: allowed (1); enable: not (0).
unsigned long pmd_mode_disable();
unsigned long pmd_mode_enable();
unsigned long set_pmd_flag(unsigned long value);

#endif
