// Files the trace and log streams write: opened through the file API at their
// end, created when missing. Data files: mode 0666 under the umask.
#ifndef KELDO_PLATFORM_TRACE_TRACE_FILES_H
#define KELDO_PLATFORM_TRACE_TRACE_FILES_H

constexpr unsigned TRACE_FILE_MODE = 0666;

// A descriptor of the file API, or a negative code (fs_output.h: a FIFO, a
// directory or a socket is refused, and with noFollow a final link).
int fs_open_at_end(const char* name, unsigned mode, bool noFollow = false);
// True when the file API's stat finds the name.
bool fs_exists(const char* name);

#endif
