// Proof that a code path makes no system call: it runs in a child process
// under strict secure computing, where any system call but read, write, exit
// and sigreturn kills the process.
#ifndef KELDO_TESTS_SUPPORT_SYSCALL_PROBE_H
#define KELDO_TESTS_SUPPORT_SYSCALL_PROBE_H

// True when fn ran `rounds` times in the child and the child then passed its
// own check (`done`, null = no check) without a system call.
bool runs_without_system_calls(void (*fn)(), int rounds, bool (*done)() = nullptr);

#endif
