// Proof that a code path makes no system call: it runs in a child process
// under strict secure computing, where any system call but read, write, exit
// and sigreturn kills the process. And the count of the system calls a
// program makes, by call, for the benchmarks.
#ifndef KELDO_TESTS_SUPPORT_SYSCALL_PROBE_H
#define KELDO_TESTS_SUPPORT_SYSCALL_PROBE_H

// True when fn ran `rounds` times in the child and the child then passed its
// own check (`done`, null = no check) without a system call.
bool runs_without_system_calls(void (*fn)(), int rounds, bool (*done)() = nullptr);

#include <map>
#include <string>

// Runs the program argv names (argv[0] searched in PATH) as a traced child
// and counts the system calls it enters, by call number; its exit status
// (128 + the signal when one ended it), or -1 when it could not be traced.
int count_system_calls(char* const argv[], std::map<long, unsigned long>& counts);
// The name of a call number ("sys<number>" for calls without one here).
std::string system_call_name(long number);

#endif
