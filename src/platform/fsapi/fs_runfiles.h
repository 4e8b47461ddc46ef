// The files one run reads and writes, each with the role it plays in the run
// ("the input database", "the logfile", "a file of the open container"), so
// that a file the tool is about to write under a name of its own (a
// diagnostics or trace file), one given in the console (an export) or one an
// archive's entry names is never one of them, whatever name or link leads
// there. Each is kept as the gate resolved it (fs_target.h), before any work;
// a file of the run that did not exist then is still found by the name it
// was to have. Names are host paths: the file API's paths in the tool, whose
// current directory is the working directory.
#ifndef KELDO_PLATFORM_FSAPI_FS_RUNFILES_H
#define KELDO_PLATFORM_FSAPI_FS_RUNFILES_H

#include <string>

#include "platform/fsapi/fs_target.h"

// Adds a file of the run (it need not exist yet), as resolved; role must live
// as long as the process (a literal).
void fsRunFileAdd(const FsTarget& target, const char* role);
// The same for a name, its links followed; through a link that names
// nothing, by the place of the file it names.
void fsRunFileAdd(const std::string& path, const char* role);
// Adds a directory whose every file is the run's.
void fsRunTreeAdd(const std::string& dir, const char* role);
// The role of the run's file that the target reaches, or nullptr.
const char* fsRunFileRole(const FsTarget& target);
// The same for a name about to be written, its links followed as a writer
// given it by the operator follows them.
const char* fsRunFileRole(const std::string& name);
// The role of the run's file that is to have the entry name of the directory
// open at dirFd, by that directory's identity and the name, or nullptr. Costs
// nothing where no file of the run has that last name.
const char* fsRunFileNamed(int dirFd, const std::string& name);
// The role of a run's file beneath dir (a directory about to be emptied): one
// whose name lies below dir, or any file below dir that is one by identity (a
// hard link); or of a directory of the run that holds dir; nullptr when there
// is none.
const char* fsRunFileBeneath(const std::string& dir);
// The one check of a name a writer is about to write in place (an export, a
// diagnostics file), before it opens it: the name resolved by the gate, its
// final link followed or refused; not a file of the run (-EEXIST, *role its
// role); a kind and a permission the writer may write (fsTargetWritable). 0
// when it may.
int fsRunWriterCheck(const std::string& name, FsLinks links, bool devicesToo, const char** role);
// Forgets every file of the run.
void fsRunFilesClear();

#endif
