#include "memory/krnltrc/rsc.h"

#include "platform/common/dbg_link.h"

namespace rsc {

Entry initEntries[2] = {
    {0, 0, "START", nullptr, 0, 0},
    {endAddress, 0, "END", nullptr, 0, 0},
};
Entry* entry = initEntries;
std::uint32_t nrOfEntries = 2;
std::uint32_t curEntries = 0;
std::uint32_t invalidAccess = 0;

}  // namespace rsc

void rsc_init() {
  dbg_link("krnl", dbg_rsc_help, dbg_rsc_cmd);
  rsc::curEntries = 1;
}

// The commands of the counters come with the rest of the tool.
void dbg_rsc_help() {}
std::uint32_t dbg_rsc_cmd(char*, int*, char*) { return 0; }
