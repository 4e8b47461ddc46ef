// The word scanners of debug-command procedures live in the lowest layer.
#ifndef KELDO_PLATFORM_TRACE_DBG_SCAN_H
#define KELDO_PLATFORM_TRACE_DBG_SCAN_H

#include "platform/common/dbg_scan.h"

#endif
