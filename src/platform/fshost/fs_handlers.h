// The opcode handlers of the host back-end. Each runs under the file-system
// lock with fp set to the calling task's record.
#ifndef KELDO_PLATFORM_FSHOST_FS_HANDLERS_H
#define KELDO_PLATFORM_FSHOST_FS_HANDLERS_H

#include "platform/fshost/fs_call.h"

// Host descriptors kept open so that the numbers of STDIN and STDOUT are
// never handed out; -1 when none.
extern int fd_stdin;
extern int fd_stdout;

// A descriptor whose number is not one the file API's STDIN and STDOUT
// stand for: such a number is kept open (reserved) and another one taken;
// minus the host's error number when none can be taken.
[[nodiscard]] int fsHostFdReserved(int fd);

[[nodiscard]] int fsNoSys(t_args* args);
[[nodiscard]] int fsExit(t_args* args);
[[nodiscard]] int fsRead(t_args* args);
[[nodiscard]] int fsOpen(t_args* args);
[[nodiscard]] int fsClose(t_args* args);
[[nodiscard]] int fsCreate(t_args* args);
[[nodiscard]] int fslink(t_args* args);
[[nodiscard]] int fsUnlink(t_args* args);
[[nodiscard]] int fsStat(t_args* args);
[[nodiscard]] int fsLseek(t_args* args);
[[nodiscard]] int fsMount(t_args* args);
[[nodiscard]] int fsUmount(t_args* args);
[[nodiscard]] int fsFstat(t_args* args);
[[nodiscard]] int fsChRoot(t_args* args);
[[nodiscard]] int fsExist(t_args* args);
[[nodiscard]] int fsMkDir(t_args* args);
[[nodiscard]] int fsRmDir(t_args* args);
[[nodiscard]] int fsCheck(t_args* args);
[[nodiscard]] int fsGarbageCollection(t_args* args);
[[nodiscard]] int fsStatfs(t_args* args);
[[nodiscard]] int fsFstatfs(t_args* args);
[[nodiscard]] int fsProcessCbks(t_args* args);
[[nodiscard]] int fsIoctl(t_args* args);
[[nodiscard]] int fsFormat(t_args* args);
[[nodiscard]] int fsProtect(t_args* args);
[[nodiscard]] int fsReset(t_args* args);
[[nodiscard]] int fsVer(t_args* args);
[[nodiscard]] int fsLstatHandler(t_args* args);

// Handlers the node file system calls without the dispatcher.
[[nodiscard]] int fsWrite(t_args* args);
[[nodiscard]] int fsSync(t_args* args);

// Character I/O of the virtual STDIN and STDOUT: the calling task's callbacks
// run with the lock released.
[[nodiscard]] int fsReadUnlocked(t_args* args);
[[nodiscard]] int fsWriteUnlocked(t_args* args);

#endif
