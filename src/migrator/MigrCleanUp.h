// What a run leaves behind that the tool removes on every way out: the
// reset-safe zone's file "prozone_" + run key; and what killed runs left.
#ifndef KELDO_MIGRATOR_MIGRCLEANUP_H
#define KELDO_MIGRATOR_MIGRCLEANUP_H

#include <string>

// Removes the zone file when it is still the one this run made; one that
// cannot be removed is named in the log.
void cleanUp();

// Removes a scratch entry of a run (a file, or a directory with everything
// below it). What cannot be removed is named in the log, with the host's
// reason, and changes nothing else: the run's status stays.
void removeScratch(const std::string& name);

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
