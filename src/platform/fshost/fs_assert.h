// The assertion of the file layers: a broken precondition on a caller-given
// name or descriptor ends the process at once. By default it aborts; a
// program that removes what its run leaves behind installs its own end.
#ifndef KELDO_PLATFORM_FSHOST_FS_ASSERT_H
#define KELDO_PLATFORM_FSHOST_FS_ASSERT_H

// Source names in the reports of the file classes.
constexpr const char* FS_FILE_SOURCE = "src/FSAPIPP/File";

// Writes "assert error: ..." through dbg_printf, removes the "pid" file and
// aborts through the platform's assertion failure.
[[noreturn]] void UdroFsAssert(const char* expression, const char* file, int line);

// The text is the node's own wording of the condition, kept for its reports.
#define UDRO_FS_ASSERT(cond, text, file) \
  ((cond) ? static_cast<void>(0) : UdroFsAssert(text, file, __LINE__))

// The platform's assertion failure: writes the expression with its source
// and line to standard error and ends the process through the installed end,
// or aborts without one.
[[noreturn]] void fsPlatformAssertFail(const char* expression, const char* file, int line);

// What ends the process after a failed assertion; it must not return. Null
// restores the abort.
typedef void (*t_fsAssertEnd)();
void fsSetAssertEnd(t_fsAssertEnd end);

#define FS_PLATFORM_ASSERT(cond, text, file) \
  ((cond) ? static_cast<void>(0) : fsPlatformAssertFail(text, file, __LINE__))

#endif
