// The assertion of the file layers: a broken precondition on a caller-given
// name or descriptor ends the process at once, without the exit sweeper.
#ifndef KELDO_PLATFORM_FSAPI_FS_ASSERT_H
#define KELDO_PLATFORM_FSAPI_FS_ASSERT_H

// Source names in the reports of the file classes.
constexpr const char* FS_FILE_SOURCE = "src/FSAPIPP/File";

// Writes "assert error: ..." through dbg_printf, removes the "pid" file and
// aborts through the platform's assertion failure.
[[noreturn]] void UdroFsAssert(const char* expression, const char* file, int line);

// The text is the node's own wording of the condition, kept for its reports.
#define UDRO_FS_ASSERT(cond, text, file) \
  ((cond) ? static_cast<void>(0) : UdroFsAssert(text, file, __LINE__))

// The platform's assertion failure: writes the expression with its source
// and line to standard error and aborts.
[[noreturn]] void fsPlatformAssertFail(const char* expression, const char* file, int line);

#define FS_PLATFORM_ASSERT(cond, text, file) \
  ((cond) ? static_cast<void>(0) : fsPlatformAssertFail(text, file, __LINE__))

#endif
