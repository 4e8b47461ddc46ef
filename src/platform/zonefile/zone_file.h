// The host side of the reset-safe zone: the file of this run that backs it,
// mapped shared so that every change of the zone is a change of the file.
//
// The file is opened without following a link and must be a regular file; it
// is created when missing (mode 0600). The run holds an exclusive lock on it
// for its whole life: that lock, not the process id alone, tells another run
// that this one is alive (process ids repeat across PID namespaces, host ids
// across hosts sharing a file system). A file of the same name that nobody
// holds is a dead run's leftover: it is emptied and laid out afresh, as the
// tool has no reset that could make an earlier run's areas valid. The file is
// removed when the process that made it ends through exit, unless kept.
#ifndef KELDO_PLATFORM_ZONEFILE_ZONE_FILE_H
#define KELDO_PLATFORM_ZONEFILE_ZONE_FILE_H

#include <cstddef>
#include <string>

// Opens and locks file_name, makes it length + 1 bytes long and maps its first
// length bytes where the kernel chooses: 0 with *base set, or the host's error
// number (EWOULDBLOCK when a live run holds the file). What this process held
// before is released first; on failure nothing of this call stays.
int zone_file_map(const char* file_name, std::size_t length, unsigned char** base);

// Removes the file when this process made it and it is still the same file
// (device and inode): the one removal of a run's zone file, whoever ends the
// run; a removal that failed is tried once more. The mapping and the lock
// stay. Runs by itself when the process ends through exit. 0, or the host's
// error number of a removal that failed twice.
int zone_file_remove();

// Lets the file stay when the process ends: a run that leaves other names
// of its key keeps it, so that the next run in the directory finds them a
// dead run's and removes them with it. The mapping and the lock stay.
void zone_file_keep();

// The directory the file was to be made in, for the operator: the name's own
// directory part, else the working directory's name (the one it had, when it
// was removed).
std::string zone_file_directory(const char* file_name);

// Whether the zone file name in the working directory is a dead run's
// leftover: a regular file, not reached through a link, that no live run
// holds. It is locked for a moment to tell, which a starting run waits out.
// 1 where it is; 0 for nothing there, a link, anything but a regular file
// and one a run holds; minus the host's error number where it cannot be
// opened, looked at or locked to tell (one this user may not read), which
// says it is not either, for the caller to name.
[[nodiscard]] int zone_file_is_left(const std::string& name);

// What a start does between its tries at the lock of a file that a probe
// holds for a moment: a short sleep. Tests put their own in.
extern void (*zone_file_lock_pause)();

#endif
