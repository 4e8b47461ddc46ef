// What a run leaves behind that the tool removes on every way out: the
// reset-safe zone's file "prozone_" + run key; and what killed runs left.
#ifndef KELDO_MIGRATOR_MIGRCLEANUP_H
#define KELDO_MIGRATOR_MIGRCLEANUP_H

#include <string>

#include "platform/fsapi/fs_hold.h"

// Removes the zone file when it is still the one this run made; one that
// cannot be removed is named in the log.
void cleanUp();

// A work directory of the run ("from_", "to_" or "baseDir_" and the run
// key): made by the run where nothing stood, so that no other user may change
// anything in it, and held from then on (platform/fsapi/fs_hold.h):
// everything below it is reached through the hold and never through a link.
struct MigrWorkDir {
  std::string name;
  FsHold hold;
};
// Makes and holds it: FS_OK, or the file API's code.
int migrMakeWorkDir(MigrWorkDir& dir);
// Removes a work directory the run made, with everything below it, only while
// its name is still the directory made, and lets it go. What cannot be
// removed is named in the log, with the host's reason, and changes nothing
// else: the run's status stays.
void migrRemoveWorkDir(MigrWorkDir& dir);

// Removes from the working directory what runs of this host that were killed
// left: every scratch name of a run (platform/common/run_key.h) whose key's
// process no longer exists and whose zone file, if there is one, no run
// holds; from the directory of the run's output archive, their output
// archives being written; and from the directory of its configuration file,
// the temporaries of its rewrite (both as the option check resolved them:
// for a name that is a link, the directory of the file it names, where the
// temporaries go). Everything else is left alone.
void removeDeadRunsDebris();

#endif
