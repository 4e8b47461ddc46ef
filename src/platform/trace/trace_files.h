// Files the trace and debug output write by a name the operator gives: a
// stream (fs_stream.h) at the end of the file there, made when missing.
// Data files: mode 0666 under the umask.
#ifndef KELDO_PLATFORM_TRACE_TRACE_FILES_H
#define KELDO_PLATFORM_TRACE_TRACE_FILES_H

constexpr unsigned TRACE_FILE_MODE = 0666;

// The name resolved once (its final link followed, or with noFollow
// refused) and opened as a stream that appends: a descriptor of the file
// API, or a negative code (a FIFO, a directory or a socket is refused, and
// with noFollow a final link).
int fs_open_at_end(const char* name, bool noFollow = false);

#endif
