// File-system process records: one per task that uses files, found through
// the low half of the task's file-system process id. A record carries the
// task's working-directory prefix and its character callbacks.
#ifndef KELDO_PLATFORM_FSHOST_FS_PROC_H
#define KELDO_PLATFORM_FSHOST_FS_PROC_H

#include <cstdint>

#include "platform/fshost/fs_call.h"

class FInode;  // the node file system's inode; none on the host

constexpr int NR_FDS = 20;
constexpr int NR_PROCS = 100;
constexpr int NR_PID_SLOTS = 255;
// The prefix and the full paths built behind it share this room; a prefix
// plus a path of more than FS_PATH_MAX - 1 characters is refused.
constexpr int FS_PATH_MAX = 4096;

// A node descriptor entry.
struct FileDes {
  std::uint32_t fdMode_m;
  std::int32_t fdCount_m;
  FInode* fdInode_m;
  std::int32_t fdPos_m;
};

class FProc {
 public:
  std::uint32_t fp_umask;
  FInode* fp_workdir;
  FInode* fp_rootdir;
  std::int32_t fp_realuid;
  std::int32_t fp_effuid;
  std::uint8_t fp_realgid;
  std::uint8_t fp_effgid;
  std::int32_t fp_pid;  // the file-system process id that owns the record
  bool fp_inUse;
  t_rcvChar fp_rcvChar;
  t_sendChar fp_sendChar;
  std::int32_t fp_rcv_timeout;
  t_waitSendEnd fp_waitSendEnd;
  std::uint32_t fp_rcvPar;
  std::uint32_t fp_sendPar;
  char fp_workDir[FS_PATH_MAX];  // prefix ("" or ending in "/"), then room for full paths
  char* fp_workDirEnd;           // end of the prefix
  FileDes* fp_filp[NR_FDS];
  char fp_taskName[5];

  // The entry of fd 0 to 19 when set (rc 1), else null with rc -9.
  [[nodiscard]] FileDes* getFilp(int fd, int& rc);
  void allocateFdIndex(int fd, FileDes* filp);
  void clearFilp(int fd);
  [[nodiscard]] int getFreeFdIndex();  // -1 when none
  void setTaskName(const char* name);
  [[nodiscard]] const char* getTaskName();

  // Not in use, no callbacks, time-out -1, no wait procedure, parameters 0,
  // empty prefix, no descriptor entries, empty name.
  void clear();
  [[nodiscard]] int prefixLength() const { return static_cast<int>(fp_workDirEnd - fp_workDir); }
};

class FProcContainer {
 public:
  static FProc fproc[NR_PROCS];
  // Low half of a process id -> its record.
  static FProc* t_task[NR_PID_SLOTS];

  // All records free; record 0 becomes the start-up record for process id 0.
  static void initFProc();
  // Binds the calling task's record as fp: 1, -1 for a bad slot, -67 when none is free.
  [[nodiscard]] static int getFproc();
  [[nodiscard]] static int allocFproc(int pid);
  // Releases the current record unless it is the start-up record.
  static void cleanup();
  // Closes the descriptors 3 to 19 that the host back-end opened.
  static void closeAllFiles();

 private:
  static int recordsUsed;  // records ever handed out: the rest are still as zero-initialized
};

extern FProc* fp;  // the record of the call in progress (valid under the lock)
extern int CurprocNo;
extern std::uint16_t root_inode;
extern FProcContainer fprocContainer;

#endif
