// The host back-end of the file API: the dispatcher behind the access table's
// call entry, the start of the file system, and the entries through which the
// executive glue and the node's own file system register their procedures.
//
// Node paths are host paths behind the calling task's working-directory
// prefix; with an empty prefix a relative path is relative to the process's
// current directory and a leading "/" names an absolute host path.
#ifndef KELDO_PLATFORM_FSHOST_FS_HOST_H
#define KELDO_PLATFORM_FSHOST_FS_HOST_H

#include "platform/fshost/fs_nodefs.h"
#include "platform/fshost/fs_proc.h"
#include "platform/fshost/fs_target.h"
#include "platform/fshost/fs_call.h"

// The file layer's services, each once: the procedure the glue registers
// (its type and name) and what stands in until it does (fs_host.cpp's
// procedure of that name): the lock and delay answer 1 and do nothing, every
// process id is 0 (record 0), reports and the flash error store's
// notification are dropped, and memory comes from the stack allocator.
#define FS_SERVICES(X)                                     \
  X(t_fsLockInit, fsLockInit, return_FS_SUCCESS)           \
  X(t_fsLock, fsLock, return_FS_SUCCESS)                   \
  X(t_fsLock, fsUnlock, return_FS_SUCCESS)                 \
  X(t_fsDelay, fsDelay, return_FS_SUCCESS)                 \
  X(t_fsGetProcessId, fsGetProcessId, return_0)            \
  X(t_fsErrPrintf, fs_err_printf, return_0)                \
  X(t_fsIdentName, fs_ident_name, return_0)                \
  X(t_fsCFNotify, fsCFNotify, return_0)                    \
  X(t_fsAlloc, fsAlloc, fs_alloc)                          \
  X(t_fsFree, fsFree, fs_free)

#define FS_SERVICE_DECLARED(type, name, standIn) extern type name;
FS_SERVICES(FS_SERVICE_DECLARED)
#undef FS_SERVICE_DECLARED

extern FSACCESS_TABLE local_fsAccess_table;

// Sets STDIN/STDOUT to 253/254 and the configuration record at every call;
// the first call also sets up the shell, the opcode table and the records.
// The anchor is not used.
void FSinit(void* anchor = nullptr);

// The call entry: runs the opcode's handler under the file-system lock in the
// calling task's record; the answer goes to rc (rcl for FSlseek). An opcode
// outside 0 to 43 sets both to -1 without taking the lock.
void fsCall(int opcode, t_args* args);

typedef int (*t_fsHandler)(t_args* args);
// Steps 2 to 5 of a dispatched call: lock, bind the record, run, unlock.
void fsRunLocked(t_fsHandler handler, t_args* args, bool longResult);

// The register_call entry: keeps each non-null procedure, then creates the lock.
void fsRegister(int taskType, t_fsLockInit argInit, t_fsLock argLock, t_fsLock argUnlock,
                t_fsGetProcessId argGetProcessId, t_fsDelay argDelay,
                t_fsErrPrintf arg_err_printf, t_fsIdentName arg_ident_name);
void fsRegisterAlloc(t_fsAlloc argAlloc, t_fsFree argFree);
// Keeps a non-null procedure and calls it with the flash error store's state.
void fsRegisterErrorHandler(t_fsCFNotify notify);
// Keeps each non-null procedure of the node file system.
void fsRegisterNodeFs(const t_fsNodeFsProcs& procs);
[[nodiscard]] const t_fsNodeFsProcs& fsNodeFs();

// Entries without meaning on the host.
[[nodiscard]] int fsInstDev(char* name, int number, void* dev);  // 1
[[nodiscard]] int fsUninstDev(int number);                       // 1
[[nodiscard]] int runexec_lib_call();                            // 1
// These write "Command not found. ..." through fsPrint.
[[nodiscard]] void* load_execfile(char* name);           // null
[[nodiscard]] int run_execfile(char* name, char* args);  // -1
void exit_exec_run(int code);
[[nodiscard]] int dev_cmd();  // 1
void fsDf();
[[nodiscard]] int clock_time();  // 0
void nullFunc();

// The host call fsLinkCopy makes on the two names the gate resolved: 0, or
// -1 with errno. Tests put a failing one in, as a file system where linking
// fails.
extern int (*fsHostLinkFile)(const FsTarget& source, const FsTarget& destination);

#endif
