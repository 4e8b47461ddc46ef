// Starts the node for a probe program through the real start-up
// (hardware_init, system_init (7), pSOS_init, the pSOS_cfg_ calls,
// system_start) with the program's own root entry.
#ifndef KELDO_TESTS_SUPPORT_PROBE_NODE_H
#define KELDO_TESTS_SUPPORT_PROBE_NODE_H

// Does not return: the root entry ends the process, and a refused
// configuration ends it with status 1 and "<program>: ..." on standard error.
[[noreturn]] void probe_start_node(const char* prozoneFile, void (*rootEntry)(), const char* program);

#endif
