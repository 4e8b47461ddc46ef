/*
 * Defines the database trace stream and the pointer that starts out aimed at it.
 */
#include "datamngt/error/DmTrace.h"

Ostream dm_trcStream_g;
// Initialised at load time, so it already points at a stream before any code runs.
Ostream* dm_trc_g = &dm_trcStream_g;
