// The process-id file "pid" in the working directory, for scripts that watch a run.
#ifndef KELDO_PLATFORM_COMMON_PID_FILE_H
#define KELDO_PLATFORM_COMMON_PID_FILE_H

// Writes the process id in decimal and "\n"; "Cannot write pid\n" on standard
// error when the file cannot be created.
void write_pid();
void unlink_pid();

#endif
