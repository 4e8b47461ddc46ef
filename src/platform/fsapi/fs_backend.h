// Inside the host back-end: the opcode handlers and what they share.
#ifndef KELDO_PLATFORM_FSAPI_FS_BACKEND_H
#define KELDO_PLATFORM_FSAPI_FS_BACKEND_H

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "platform/common/file_id.h"
#include "platform/fsapi/fs_host.h"
#include "platform/fsapi/fs_target.h"

typedef int (*t_fsHandler)(t_args* args);

// Host descriptors kept open so that the numbers of STDIN and STDOUT are
// never handed out; -1 when none.
extern int fd_stdin;
extern int fd_stdout;

// Whether the host call that takes a full path follows a link in its last
// component (open, stat) or acts on the link itself (unlink, lstat, mkdir).
enum class FsLast { follow, noFollow };

// A node path for one host call by name (fs_target.h's FsAt): behind the
// task's prefix, or beneath the node root while one is set (fs_beneath.h),
// and from a held directory where one holds it (fs_hold.h). 0 with at set,
// -36 when too long, -22 for a null path, -2 for one that leaves the node
// root, or the node code of the host's error.
int fsNodeAt(const char* path, FsAt& at, FsLast last = FsLast::follow);
// The host spelling of a node path, by which holds are found: the path
// behind the task's prefix, or the node root's path and the path below it.
std::string fsNodeSpelling(const char* path);
// Whether a node path, its links followed, leads out of the node root, as
// fsBeneathLeaves tells it; false while no root is set.
bool fsPathLeavesRoot(const char* path);
// The gate's target of a node path (fs_target.h), behind the task's prefix,
// or beneath the node root while one is set: 0, or the node error (as
// fsNodeAt's; FS_ENOTREG for a final link the gate refuses or one that
// names nothing).
int fsNodeTarget(const char* path, FsLinks links, FsTarget& target);
// Runs op on a node path resolved for a call by name, or answers fsNodeAt's
// error.
template <typename Op>
int withNodeAt(const char* path, Op op, FsLast last = FsLast::follow) {
  FsAt at;
  const int rc = fsNodeAt(path, at, last);
  return rc ? rc : op(at);
}

// The host descriptors the back-end opened and has not closed, each with the
// directory and name it was opened by (a read by path: no directory, the
// path as name).
void fsHostFdAdd(int fd, const FsDirRef& dir, const std::string& name);
void fsHostFdRemove(int fd);
bool fsHostFdOpened(int fd);
// A descriptor whose number is not one the file API's STDIN and STDOUT
// stand for: such a number is kept open (reserved) and another one taken;
// minus the host's error number when none can be taken.
int fsHostFdReserved(int fd);

// Before the first write through fd since the back-end last made a link: a
// file fsLinkCopy linked that still has another name gets one of its own
// (fs_links.cpp). 0, or the node error that refuses the write.
int fsBreakLinkForWrite(int fd);
// Before an open that truncates the file at the target: the same, without
// copying the bytes.
int fsBreakLinkForTruncate(const FsTarget& target);
// A file changes: fsChangeCount moves on.
void fsNoteChange();
// A write changes the file of fd (its kept first bytes go), or through a
// name or a descriptor that does not tell which file (all of them go).
void fsNoteWriteTo(int fd);
void fsForgetHead(const FsFileId& file);
void fsForgetAllHeads();
// The safe tree created the file (dev, ino) and writes it from its start
// through fd; writeAll wrote result of n bytes through fd; fd is closed or
// reused.
void fsNoteFreshFile(int fd, const FsFileId& file);
void fsNoteWriteAll(int fd, const char* data, std::size_t n, long result);
void fsNoteFdGone(int fd);
// Forgets the host error of the last failed read or write (fsLastIoError):
// one known after this is a later call's.
void fsForgetIoError();
// The back-end gave file a second name (a copy by link, FSlink): descriptors
// are looked at again before a write, and only a file so linked is broken.
void fsNoteLink(const FsFileId& file);

// 0 when a descriptor opened non-blocking names a regular file (or, with
// charDevice, a character device), which then blocks as any other; else
// FS_ENOTREG or minus the host error number, the descriptor left open.
int fsAcceptOpenedKind(int fd, bool charDevice);
// FS_ENOTREG for an open's failure that refused the kind (a FIFO or socket
// without a reader, a directory, with noFollow a final link); else code.
int fsKindRefusal(int code, bool noFollow);

// Steps 2 to 5 of a dispatched call: lock, bind the record, run, unlock.
void fsRunLocked(t_fsHandler handler, t_args* args, bool longResult);

int fsNoSys(t_args* args);
int fsExit(t_args* args);
int fsRead(t_args* args);
int fsOpen(t_args* args);
int fsClose(t_args* args);
int fsCreate(t_args* args);
int fslink(t_args* args);
int fsUnlink(t_args* args);
int fsChDir(t_args* args);
int fsStat(t_args* args);
int fsLseek(t_args* args);
int fsMount(t_args* args);
int fsUmount(t_args* args);
int fsFstat(t_args* args);
int fsChRoot(t_args* args);
int fsExist(t_args* args);
int fsMkDir(t_args* args);
int fsRmDir(t_args* args);
int fsCheck(t_args* args);
int fsGarbageCollection(t_args* args);
int fsStatfs(t_args* args);
int fsFstatfs(t_args* args);
int fsProcessCbks(t_args* args);
int fsIoctl(t_args* args);
int fsFormat(t_args* args);
int fsGetcwd(t_args* args);
int fsProtect(t_args* args);
int fsOpenDir(t_args* args);
int fsReadDir(t_args* args);
int fsCloseDir(t_args* args);
int fsReset(t_args* args);
int fsVer(t_args* args);
int fsLstatHandler(t_args* args);

#endif
