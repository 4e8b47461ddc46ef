// What a run leaves behind that the tool removes on every way out: the
// reset-safe zone's file "prozone_" + run key; and what killed runs left.
#ifndef KELDO_MIGRATOR_MIGRCLEANUP_H
#define KELDO_MIGRATOR_MIGRCLEANUP_H

#include <string>

#include "platform/fshost/fs_hold.h"

// Removes the zone file when it is still the one this run made, and every
// work directory of the run went, as did every file and old tree a commit
// step left (MigrSweeper::leftoversStayed); one that cannot be removed is
// named in the log. Where a work directory or such a leftover stayed, the
// zone file stays with it (named in the log), and the next run in the
// directory removes both.
void cleanUp();

// A work directory of the run ("from_", "to_" or "baseDir_" and the run
// key): made by the run where nothing stood, so that no other user may change
// anything in it, and held from then on (platform/fshost/fs_hold.h):
// everything below it is reached through the hold and never through a link.
struct MigrWorkDir {
  std::string name;
  FsHold hold;
};
// Makes and holds it: FS_OK, or the file API's code.
int migrMakeWorkDir(MigrWorkDir& dir);
// Removes a work directory the run made, with everything below it, only while
// its name is still the directory made, and lets it go; a directory below it
// that came without its owner's bits is given them back first. What cannot
// be removed is named in the log, with the host's reason, and keeps the zone
// file (cleanUp); the run's status stays.
void migrRemoveWorkDir(MigrWorkDir& dir);

// Removes what runs of this host that were killed left, each name named in
// the log: a run whose zone file "prozone_" + key still stands in the working
// directory (a regular file, not a link) that no run holds, and whose
// process no longer exists, loses its other scratch names
// (platform/common/run_key.h) in the working directory, its output archives
// being written in the directory of this run's output archive, the
// temporaries of its rewrite in the directory of this run's configuration
// file (both as the option check resolved them: for a name that is a link,
// the directory of the file it names, where the temporaries go), its
// temporaries in the working directory's "data" (a directory there, not a
// link: table2xml's records and their old file under a pair's temporary),
// and then, when they all went, the zone file. Names of a key without such a
// zone file are someone else's and stay, as everything else does.
void removeDeadRunsDebris();

#endif
