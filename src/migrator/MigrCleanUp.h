// What a run leaves behind that the tool removes on every way out: the
// reset-safe zone's file "prozone_" + run key.
#ifndef KELDO_MIGRATOR_MIGRCLEANUP_H
#define KELDO_MIGRATOR_MIGRCLEANUP_H

// Removes the zone file when it exists; any failure is ignored.
void cleanUp();

#endif
