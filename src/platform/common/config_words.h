// Configuration words of the process entry, read by the platform layers. They
// live at the bottom of the build so every library links without the engine;
// the process entry sets the ones it sets.
#ifndef KELDO_PLATFORM_COMMON_CONFIG_WORDS_H
#define KELDO_PLATFORM_COMMON_CONFIG_WORDS_H

#include <cstddef>
#include <cstdint>

// The node configuration table; the pSOS+ layer defines it.
struct NodeConfigTable;

extern std::uint32_t _Workspace_Size;     // executive workspace, 0x300000
extern std::uint32_t _Freemem_Size;       // free memory of node RAM, 0x1400000
extern std::uint32_t _Extra_Stacksize;    // added to every task stack, 0x19000
extern std::uint32_t _Minimum_Stacksize;  // smallest task stack, 0x32000
extern std::uint32_t _Prozone_Size;       // reset-safe zone, 0x4E2000 (5,120,000)
extern std::uint32_t _Enable_Stackprobe;  // 1
// Non-zero: the idle task sleeps 1000 microseconds per pass. 0 in the tool.
extern std::uint32_t _Idle_Sleeps;
extern std::uint32_t kc_ticks2sec;  // clock ticks per second, 100

// Set by system_start; read by psos_init and _pSOS_setup.
extern NodeConfigTable* anchor;
// Node RAM taken by the process entry: its start (a multiple of 16) and size.
extern std::uintptr_t free_mem_start;
extern std::size_t ram_size;

// Names the tool, its part number and version; at most 79 characters.
extern const char toolVersion_m[80];

#endif
