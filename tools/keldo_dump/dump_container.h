// A container as text: its "config" line, then every table file of "dm/",
// "dmprot/" and "dmrdonly/", each folder's in the byte order of the file
// names (see dump_table.h). The input is a container directory or a tar
// archive holding one container, at its root or below, found as keldo finds
// it; an archive is unpacked with the tool's own reader into a scratch
// directory that is removed afterwards. The input is never written.
//
//   container version=<v> name=<n>     the name as the engine reads it
//   table ... / fields ... / rec ...   per table of "dm/"
//   folder dmprot                      then the tables of "dmprot/"
//   folder dmrdonly                    then those of "dmrdonly/"
#ifndef KELDO_TOOLS_KELDO_DUMP_DUMP_CONTAINER_H
#define KELDO_TOOLS_KELDO_DUMP_DUMP_CONTAINER_H

#include <string>

// The results, which are the program's exit statuses.
enum KdStatus { kdOk = 0, kdFailed = 1, kdUsage = 2 };

// The value of key in a "config" text ("key=value" lines ending in "\r\n");
// empty when the key is absent.
std::string kd_configValue(const std::string& config, const std::string& key);

// The container's name as the engine's reader gives it: "NO_NAME" where the
// file has none or "empty".
std::string kd_containerName(const std::string& config);

// Dumps the container directory dir (every table, or only table when it is
// not null: "T" for "dm/T", or "dmprot/T") into out; kdFailed with the reason in error (the file or
// folder and the host's words where the host refused a read or a listing: a
// "dmprot" or "dmrdonly" only counts as absent where the host says so), or
// "<dir>: no table <table>" where there is no such file: a failure, told on
// standard error as any other, nothing of it in out. At a
// stop request (platform/common/run_stop.h) it gives up before the next table,
// as at a failure, and leaves the end to the caller.
KdStatus kd_dumpContainer(const std::string& dir, const char* table, std::string& out, std::string& error);

// The same for a directory or an archive. An archive's scratch directory is
// gone on every return, a failure's and a stop request's (the unpack gives up
// at one too) included, or the failure names it. "broken archive" is said of
// an archive that is broken only; a host's refusal while it is unpacked (a
// full TMPDIR, a write past the file-size limit, a read of the archive) names
// the file and the host's reason.
KdStatus kd_dumpInput(const std::string& input, const char* table, std::string& out, std::string& error);

// A new private directory below $TMPDIR (or /tmp): 0, or minus the host's
// error number with path the pattern it could not make.
int kd_makeScratchDir(std::string& path);

// Removes path and everything below it without following a symbolic link:
// 0, or minus the host's error number where something stayed.
int kd_removeTree(const std::string& path);

#endif
