#include "platform/common/config_words.h"

#include "keldo_build.h"

std::uint32_t _Workspace_Size = 0x300000;
std::uint32_t _Freemem_Size = 0x1400000;
std::uint32_t _Extra_Stacksize = 0x19000;
std::uint32_t _Minimum_Stacksize = 0x32000;
std::uint32_t _Prozone_Size = 0x4E2000;
std::uint32_t _Enable_Stackprobe = 1;
std::uint32_t _Idle_Sleeps = 0;
std::uint32_t kc_ticks2sec = 100;

NodeConfigTable* anchor = nullptr;
std::uintptr_t free_mem_start = 0;
std::size_t ram_size = 0;

// A longer text does not compile: the build checks it first with a clearer message.
const char toolVersion_m[80] = KELDO_VERSION_TEXT;
