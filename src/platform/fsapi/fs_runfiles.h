// The files one run reads and writes, each with the role it plays in the run
// ("the input database", "the logfile", "a file of the open container"), so
// that a file the tool is about to write under a name of its own (a
// diagnostics or trace file) or one given in the console (an export) is never
// one of them, whatever name or link leads there. Names are host paths: the
// file API's paths in the tool, whose current directory is the working
// directory.
#ifndef KELDO_PLATFORM_FSAPI_FS_RUNFILES_H
#define KELDO_PLATFORM_FSAPI_FS_RUNFILES_H

#include <string>

// Whether writing to a stands for writing to b: the same file by device and
// inode where both exist, else the same path (a file not made yet). A
// character device is written as it is, so it is nobody's file.
bool fsRunSameFile(const std::string& a, const std::string& b);

// Adds a file of the run (it need not exist yet) or a directory whose every
// file is the run's; role must live as long as the process (a literal).
void fsRunFileAdd(const std::string& path, const char* role);
void fsRunTreeAdd(const std::string& dir, const char* role);
// The role of the run's file that name stands for, or nullptr.
const char* fsRunFileRole(const std::string& name);
// The role of the run's file that the regular file dev/ino is (a file found
// by a descriptor or a listing, not by a name), or nullptr.
const char* fsRunFileIdentity(unsigned long long dev, unsigned long long ino);
// The role of a run's file beneath dir (a directory about to be emptied): by
// its path, or any file below dir that is one by identity (a hard link); or
// of a directory of the run that holds dir; nullptr when there is none.
const char* fsRunFileBeneath(const std::string& dir);
// Forgets every file of the run.
void fsRunFilesClear();

#endif
