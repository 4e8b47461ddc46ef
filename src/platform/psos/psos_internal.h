// Shared between the pSOS+ layer's own files; not for callers.
#ifndef KELDO_PLATFORM_PSOS_PSOS_INTERNAL_H
#define KELDO_PLATFORM_PSOS_PSOS_INTERNAL_H

#include <cstdint>

#include "platform/psos/psos_config.h"

// The pSOS+ configuration table of the started system.
const pSOS_CT* psos_config_table();

// Hands the "EVTM" area (count records of 16 bytes) to the event timers.
void ev_timer_attach(void* area, std::uint32_t count);

#endif
