/*
 * Starts a probe program's node by giving it one heap block for its memory and workspace, running
 * the start-up calls, and ending the process if one is refused.
 */
#include "probe_node.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/board/board.h"
#include "platform/board/board_config.h"
#include "platform/common/config_words.h"

namespace {

// One block of node RAM, aligned to 16.
void takeNodeRam() {
  const std::size_t size = std::size_t(_Freemem_Size) + _Workspace_Size;
  void* block = std::malloc(size + 16);
  if (block == nullptr) std::exit(1);
  // Rounds the address up to a multiple of 16, and the 16 spare bytes keep the result inside the
  // block, e.g. 0x1009 becomes 0x1010.
  free_mem_start = (reinterpret_cast<std::uintptr_t>(block) + 15) & ~std::uintptr_t(15);
  ram_size = size;
}

}  // namespace

void probe_start_node(const char* prozoneFile, void (*rootEntry)(), const char* program) {
  takeNodeRam();
  hardware_init(prozoneFile);
  if (system_init(7) != 0 || pSOS_init() != 0 || pSOS_cfg_resource(130, 80, 120, 3000, 100, 10, 10) != 0 ||
      pSOS_cfg_timing(kc_ticks2sec, 10) != 0 || pSOS_cfg_root(rootEntry, 8192, 0, 0) != 0) {
    std::fprintf(stderr, "%s: configuration refused\n", program);
    std::exit(1);
  }
  system_start();
  // A return from system_start is treated as a failure.
  std::fprintf(stderr, "%s: system_start returned\n", program);
  std::exit(1);
}
