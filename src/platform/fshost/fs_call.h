// The call record of the file API: what a call of the node's flat API
// (platform/fsapi/fsapi.h) hands the host back-end through the access table,
// the table itself and the procedures registered with it, and the virtual
// standard descriptors. The back-end answers these records; it never calls
// the flat API, which sits above it.
#ifndef KELDO_PLATFORM_FSHOST_FS_CALL_H
#define KELDO_PLATFORM_FSHOST_FS_CALL_H

#include <sys/stat.h>

#include <cstdint>

#include "platform/fshost/fs_codes.h"

// The host's <sys/stat.h> maps st_atime and its kin onto its timespec members
// by macro; the node's stat record carries the same names as plain fields.
// Host code reads st_atim.tv_sec and friends instead.
#undef st_atime
#undef st_mtime
#undef st_ctime

// The node's stat record.
struct t_stat {
  std::int16_t st_dev;
  std::uint16_t st_ino;
  std::uint16_t st_mode;  // file type in & 0xF000, permissions in & 0x1FF
  std::int16_t st_nlink;
  std::int16_t st_uid;
  std::int16_t st_gid;
  std::int16_t st_rdev;
  std::int32_t st_size;
  std::int32_t st_atime;  // seconds since 1970
  std::int32_t st_mtime;
  std::int32_t st_ctime;
};

constexpr std::uint16_t FS_S_IFMT = 0xF000;
constexpr std::uint16_t FS_S_IFREG = 0x8000;
constexpr std::uint16_t FS_S_IFDIR = 0x4000;
constexpr std::uint16_t FS_S_IFLNK = 0xA000;  // only from the back-end's no-follow stat
constexpr std::uint16_t FS_S_IPERM = 0x1FF;

// The node's file-system statistics: nine 16-bit counts.
struct t_statfs {
  std::uint16_t fs_bsize;  // block size in bytes
  std::uint16_t fs_blocks;
  std::uint16_t fs_bfree;
  std::uint16_t fs_brecv;
  std::uint16_t fs_inodes;
  std::uint16_t fs_ifree;
  std::uint16_t fs_irecv;
  std::uint16_t fs_bused;
  std::uint16_t fs_iused;
};

// Character callbacks of a task, used by the virtual STDIN and STDOUT.
typedef int (*t_rcvChar)(char* buffer, int timeout, int nbytes, std::uint32_t par);
typedef int (*t_sendChar)(const char* buffer, int nbytes, std::uint32_t par);
typedef void (*t_waitSendEnd)();

struct t_fsProcessCbks {
  t_rcvChar fsRcvChar;
  t_sendChar fsSendChar;
  std::uint32_t fsRcvPar;
  std::uint32_t fsSendPar;
  t_waitSendEnd fsWaitSendEnd;
};

union t_fsIoctl {
  std::int32_t timeout;
};

typedef std::int32_t t_dirfd;

// What the host back-end's kept heads are asked to keep (fs_heads.cpp).
struct t_fsKeepRequest;

// The argument and result record of one call. Pointers are native; the
// numbers keep their node widths. keep, behind the node's fields, is the
// host back-end's own.
struct t_args {
  char* buffer;        // data; second name of FSlink; directory of FSmount; room of FSver
  t_stat* statBuf;     // FSstat, FSfstat
  char* path;          // path or device; receiving buffer of FSreaddir and FSgetcwd
  std::uint32_t options;
  std::uint32_t mode;  // creation mode of FSopen, FScreate, FSmkdir; FSreaddir's entry type
  std::int32_t fd;     // descriptor or directory handle
  std::int32_t offset;
  std::int32_t reference;  // 0 start, 1 current, 2 end
  std::int32_t nbytes;
  std::int32_t rc;
  std::int32_t opt;
  t_statfs* statfsBuf;
  std::int32_t rcl;    // the new position of FSlseek
  t_fsProcessCbks* processCbks;
  std::int32_t request;
  t_fsIoctl* ioctl;
  const t_fsKeepRequest* keep;
};

// Node open options.
constexpr std::uint32_t FS_O_ACCMODE = 0xF;
constexpr std::uint32_t FS_O_WRONLY = 2;
constexpr std::uint32_t FS_O_RDONLY = 4;
constexpr std::uint32_t FS_O_RDWR = 6;
constexpr std::uint32_t FS_O_CREAT = 0x200;  // create when missing, and truncate
constexpr std::uint32_t FS_O_SYNC = 0x400;
constexpr std::uint32_t FS_O_TRUNC = 0x800;
constexpr std::uint32_t FS_O_APPEND = 0x1000;
// Only a regular file (a link is followed), judged on the opened descriptor,
// so that a FIFO or device put in its place can neither block the open nor feed
// the reader for ever; anything else answers FS_ENOTREG.
constexpr std::uint32_t FS_O_REGULAR = 0x2000;
constexpr std::uint32_t FS_O_NOFOLLOW = 0x4000;  // a link at the name fails the open (-40)

// Opcodes of the call entry.
enum {
  FS_OP_EXIT = 1, FS_OP_READ = 2, FS_OP_WRITE = 3, FS_OP_OPEN = 4, FS_OP_CLOSE = 5,
  FS_OP_CREATE = 6, FS_OP_LINK = 7, FS_OP_UNLINK = 8, FS_OP_CHDIR = 9, FS_OP_STAT = 13,
  FS_OP_LSEEK = 14, FS_OP_MOUNT = 15, FS_OP_UMOUNT = 16, FS_OP_FSTAT = 19, FS_OP_SYNC = 20,
  FS_OP_CHROOT = 25, FS_OP_EXIST = 26, FS_OP_MKDIR = 27, FS_OP_RMDIR = 28, FS_OP_CHECK = 29,
  FS_OP_GC = 30, FS_OP_STATFS = 32, FS_OP_FSTATFS = 33, FS_OP_PROCESSCBKS = 34,
  FS_OP_IOCTL = 35, FS_OP_FORMAT = 36, FS_OP_GETCWD = 37, FS_OP_PROTECT = 38,
  FS_OP_OPENDIR = 39, FS_OP_READDIR = 40, FS_OP_CLOSEDIR = 41, FS_OP_RESET = 42,
  FS_OP_VER = 43,
  FS_NR_OPCODES = 44
};

// FSioctl requests.
constexpr int FS_IOCTL_RCV_TIMEOUT = 0x300;  // one further int: the receive time-out
constexpr int FS_IOCTL_WAIT_SEND_END = 0x400;
constexpr int FS_IOCTL_500 = 0x500;

// Procedures that the executive glue registers with the file system.
struct s_cf_error;
typedef int (*t_fsLockInit)(int, int);
typedef int (*t_fsLock)(int);
typedef int (*t_fsGetProcessId)();
typedef int (*t_fsDelay)(int hundredths);
typedef std::uint32_t (*t_fsErrPrintf)(std::uint32_t errortype, std::uint32_t errorclass,
                                       const char* name, const char* file, int line,
                                       const char* format, ...);
typedef std::uint32_t (*t_fsIdentName)(std::uint32_t task_id, std::uint32_t node, char* name);
typedef int (*t_fsCFNotify)(s_cf_error* state);
typedef void* (*t_fsAlloc)(unsigned size);
typedef void (*t_fsFree)(void* block);

struct T_mem_section {
  std::uint32_t start;
  std::uint32_t end;
};

struct t_fs_config {
  T_mem_section* user_ram_sections;
  const char* version_str;
  const char* root_dev;
  void* extension[4];
  T_mem_section* user_flash_sections;
};

// The shell interpreter (exit mode, local echo, external-command handler,
// input descriptor, context) and its external-command handler (line, context;
// non-zero when it handled the line).
typedef int (*t_shellExtCmd)(char* line, unsigned long context);
typedef int (*t_shellCall)(int exit_mode, int local_echo, t_shellExtCmd ext_cmd, int std_in,
                           unsigned long context);

// The file system's entry table.
struct FSACCESS_TABLE {
  std::uint32_t fsAccess_table_version;
  void (*call)(int opcode, t_args* args);
  t_shellCall shell_call;
  void (*register_call)(int taskType, t_fsLockInit init, t_fsLock lock, t_fsLock unlock,
                        t_fsGetProcessId getProcessId, t_fsDelay delay,
                        t_fsErrPrintf errPrintf, t_fsIdentName identName);
  int (*runexec_call)(char* name, char* args);
  t_fs_config* fscfg;
  void* (*loadexec_call)(char* name);
  int (*decomp)(int inf, int outf);
  int (*inst_dev)(char* name, int number, void* dev);
  int (*uninst_dev)(int number);
  void (*invalid_load_addr)();
  void (*register_alloc)(t_fsAlloc alloc, t_fsFree free);
  void* fs_entry;
  void (*exitexec_call)(int code);
  void (*register_notify_handler)(t_fsCFNotify notify);
};

extern FSACCESS_TABLE* fsAccess_table;

// The virtual standard descriptors: 65 and 66 until FSinit, then 253 and 254.
extern int STDIN;
extern int STDOUT;
void init_stdio_file_descriptors(int in, int out);

// Hands the record to the access table's call entry, as every FS* call does:
// on a full file system one garbage collection and one more attempt.
void fsInvoke(int opcode, t_args& args);

#endif
