// The process-id file "pid" in the working directory, for scripts that watch a run.
#ifndef KELDO_PLATFORM_COMMON_PID_FILE_H
#define KELDO_PLATFORM_COMMON_PID_FILE_H

// Writes the process id in decimal and "\n"; when the file cannot be written,
// "Cannot write pid: " and the reason on standard error (a link or anything
// but a regular file at "pid" is refused, never written through).
void write_pid();
// Removes "pid" unless it is a link.
void unlink_pid();

#endif
