// What a run leaves behind that the tool removes on every way out: the
// reset-safe zone's file "prozone_" + run key; and what killed runs left.
#ifndef KELDO_MIGRATOR_MIGRCLEANUP_H
#define KELDO_MIGRATOR_MIGRCLEANUP_H

// Removes the zone file when it exists; any failure is ignored.
void cleanUp();

// Removes from the working directory what runs of this host that were killed
// left: "prozone_<key>", "from_<key>", "to_<key>" and the archive temporaries
// ".tar_<key>_...". A key whose process still runs is left alone, and so is
// everything else.
void removeDeadRunsDebris();

#endif
