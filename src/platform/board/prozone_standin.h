// STAND-IN until the reset-safe zone exists: the start-up calls it with the
// zone's backing file name; it answers 0 and creates no file. The memory
// set-up's zone takes its place.
#ifndef KELDO_PLATFORM_BOARD_PROZONE_STANDIN_H
#define KELDO_PLATFORM_BOARD_PROZONE_STANDIN_H

#include <cstdint>

#include "exec/kword.h"

std::uint32_t prozone_init(kword master_pointer_address, std::uint32_t prozone_common_size,
                           std::uint32_t prozone_nr_of_master_ptr, kword top_common_area_prozone,
                           const char* file_name);

#endif
