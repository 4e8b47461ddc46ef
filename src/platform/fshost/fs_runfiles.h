// The files one run reads and writes, each with the role it plays in the run
// ("the input database", "the logfile", "a file of the open container"), kept
// as the gate resolved them (fs_target.h), once, before any work: the
// writers of the run's own files take their target here rather than resolve
// the name again, and a file the tool is about to write under a name of its
// own (a diagnostics file), one given in the console (an export) or one an
// archive's entry names is never one of them, whatever name or link leads
// there. A file of the run that did not exist when it was resolved is still
// found by the name it was to have. Names are host paths: the file API's
// paths in the tool, whose current directory is the working directory.
#ifndef KELDO_PLATFORM_FSHOST_FS_RUNFILES_H
#define KELDO_PLATFORM_FSHOST_FS_RUNFILES_H

#include <string>

#include "platform/fshost/fs_target.h"

// The roles of the run's files, as the messages name them.
constexpr const char fsRoleInput[] = "the input database";
constexpr const char fsRoleConfig[] = "the configuration file";
constexpr const char fsRoleCommand[] = "the command file";
constexpr const char fsRoleOutput[] = "the output database";
constexpr const char fsRoleLog[] = "the logfile";
constexpr const char fsRoleTrace[] = "the trace file";
constexpr const char fsRoleZone[] = "the zone file";
constexpr const char fsRoleContainer[] = "a file of the open container";
constexpr const char fsRoleWorkDirectory[] = "the work directory";
constexpr const char fsRoleTemporary[] = "a temporary of the run";

// Adds a file of the run (it need not exist yet), as resolved; role must live
// as long as the process (one of the above, or a literal).
void fsRunFileAdd(const FsTarget& target, const char* role);
// The same for a name, resolved here (its links followed; through a link
// that names nothing, by the place of the file it names).
void fsRunFileAdd(const std::string& path, const char* role);
// Adds a directory whose every file is the run's.
void fsRunTreeAdd(const std::string& dir, const char* role);
// The run's file of a role, as resolved when it was added (a writer of it
// writes through this very target), or nullptr.
[[nodiscard]] const FsTarget* fsRunTarget(const char* role);
// The role of the run's file that the target reaches (nullptr for none):
// 0, or the file API's code of a look that failed and cannot tell, for which
// nothing may be written there.
[[nodiscard]] int fsRunFileRole(const FsTarget& target, const char*& role);
// The same for a name about to be written, its links followed as a writer
// given it by the operator follows them.
[[nodiscard]] int fsRunFileRole(const std::string& name, const char*& role);
// The role of the run's file that is to have the entry name of the directory
// dir, by that directory's identity and the name, or nullptr. Costs nothing
// where no file of the run has that last name.
[[nodiscard]] const char* fsRunFileNamed(const FsDir& dir, const std::string& name);
// The role of a run's file beneath the directory at the target (one about to
// be emptied): one whose name lies below it, or any file below it that is
// one by identity (a hard link); or of a directory of the run that holds it;
// nullptr when there is none. 0, or the file API's code of a look that
// failed (a directory below it that could not be read): nothing may then be
// emptied there.
[[nodiscard]] int fsRunFileBeneath(const FsTarget& dir, const char*& role);
// The one check of a resolved name a writer is about to write (an export, a
// diagnostics file): not a file of the run (-EEXIST, *role its role; the
// code of a look that could not tell, *role null); a kind and a permission
// the writer may write (fsTargetWritable, replacing unless it is a device
// written in place). 0 when it may.
[[nodiscard]] int fsRunWriterCheck(const FsTarget& target, bool devicesToo, const char** role);
// The role of a name the run makes for itself (platform/common/run_key.h)
// that the target leads to, or nullptr: the zone file and the work
// directories by their name in the working directory, a temporary by its
// prefix and the run's key wherever it stands (the run writes one beside
// every file it replaces). None of them is a name a file of the run may have.
[[nodiscard]] const char* fsRunScratchRole(const FsTarget& target);
// Forgets every file of the run.
void fsRunFilesClear();

#endif
