// The process-id file "pid" in the working directory, for scripts that watch
// a diagnostic run. The name is the program's own: it goes through the gate
// (fs_target.h), never through a link, and what stands there that the
// program may not replace stays as it is.
#ifndef KELDO_PLATFORM_FSHOST_FS_PID_H
#define KELDO_PLATFORM_FSHOST_FS_PID_H

// Writes the process id in decimal and "\n" as a whole new file at "pid"
// (the commit step), so that another name of a file that stood there keeps
// its bytes. Nothing there, or a regular file its owner may write, is
// replaced; anything else (a link, a FIFO, a device, a directory, a file
// without its owner's write bit) is refused and left as it is: "Cannot write
// pid" on standard error, and the reason on a line of its own.
void write_pid();
// Whether the last write_pid failed at a call of the host's (a file it could
// not make, write or give the name), rather than refusing what stood there:
// those watching the run find no "pid", and the run has not done its part.
[[nodiscard]] bool pid_write_failed();
// Removes "pid" only while it is still the file write_pid made (by
// identity): nothing when it made none, nor when someone put another file
// there since.
void unlink_pid();

#endif
