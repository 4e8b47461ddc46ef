// Starting the file system, for the program's start-up: the public face of
// the host back-end's FSinit and of the executive glue's fs_reset and fs_init.
#ifndef KELDO_PLATFORM_FSAPI_FS_START_H
#define KELDO_PLATFORM_FSAPI_FS_START_H

// Before the executive runs: the access table, the virtual standard
// descriptors and, the first time, the process records.
void fsStartHost();
// From the root task: fsStartHost, then the glue to the executive (task
// slots freed, the clock rate kept, its procedures registered), which cannot fail.
void fsStartNode(unsigned ticks2sec);

#endif
