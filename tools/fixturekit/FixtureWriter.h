// Writes a described container through the project's own database code:
// the container is opened read-write with the migration engine's values, each
// table made (an empty one too) and its records saved in slot order, then
// the database closed and "name=" and "version=" stamped into "config";
// "dm/" always exists. An output ending in ".tar" receives the container
// packed by the tool's archive writer (the container at the archive root);
// any other output is a new directory.
//
// The container is built in a scratch directory beside the output and takes
// the output's name only when complete: after a failure no output is left
// (an existing archive of that name stays as it was). The scratch directory
// goes before the output takes its name (a removal that met a failure is
// tried once more; one that still fails fails the write, named); a report
// that ends the run removes it through the exit sweeper.
//
// The node must be running. Paths are host paths (absolute, or relative to
// the process's working directory); the file API's working directory must be
// its root, as after start-up.
#ifndef KELDO_TOOLS_FIXTUREKIT_FIXTUREWRITER_H
#define KELDO_TOOLS_FIXTUREKIT_FIXTUREWRITER_H

#include <string>

#include "tools/fixturekit/FixtureDesc.h"

enum FixtureStatus {
  fixtureDone = 0,
  fixtureFailed = 1,   // a database, archive or host failure
  fixtureBadDesc = 2,  // the description is refused
};

// What the caller must still do before the output takes its name, so that a
// failure of it leaves no output (keldo_fixture's check of its standard
// output and the removal of the zone file): false with the reason in error,
// or with error empty where it said the failure itself.
typedef bool (*FixtureLastSteps)(std::string& error);

// Writes the container of desc to out; the reason in error when not done
// (empty where the last steps said it).
FixtureStatus fixtureWrite(const FixtureDesc& desc, const std::string& out, std::string& error,
                           FixtureLastSteps lastSteps = nullptr);

// Parses the description text (named sourceName in its messages), then writes
// it to out.
FixtureStatus fixtureMake(const std::string& descText, const std::string& sourceName, const std::string& out,
                          std::string& error);

#endif
