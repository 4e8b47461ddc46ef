#include "platform/fshost/fs_proc.h"

#include <cstring>
#include <string>

#include "platform/fshost/fs_assert.h"
#include "platform/fshost/fs_backend.h"
#include "platform/fshost/fs_codes.h"

namespace {

constexpr const char* FPROC_SOURCE = "src/FSHOST/FSKRNL/FProc";
constexpr int SLOT_MAX = 254;
// The full-table report is split after this record.
constexpr int REPORT_SPLIT = 50;

int rcvCharNone(char*, int, int, std::uint32_t) { return 0; }
int sendCharAll(const char*, int nbytes, std::uint32_t) { return nbytes; }

std::uint32_t pidSlot(int pid) { return static_cast<std::uint32_t>(pid) & 0xFFFF; }
std::uint32_t pidHigh(int pid) { return (static_cast<std::uint32_t>(pid) >> 16) & 0xFFFF; }

void assertFd(int fild) {
  UDRO_FS_ASSERT(fild >= 0 && fild < NR_FDS, "fild >= 0 && fild < NR_FDS", FPROC_SOURCE);
}

void reportFull(const std::string& names) {
  fs_err_printf(0x10007, 0, "FS", FPROC_SOURCE, 618,
                "procNo arrive at the maximum,these taskName are:%s\r\n", names.c_str());
}

}  // namespace

FProc FProcContainer::fproc[NR_PROCS];
int FProcContainer::recordsUsed = 0;
FProc* FProcContainer::t_task[NR_PID_SLOTS];
FProc* fp = nullptr;
int CurprocNo = 0;
std::uint16_t root_inode = 0;
FProcContainer fprocContainer;

FileDes* FProc::getFilp(int fd, int& rc) {
  if (fd >= 0 && fd < NR_FDS && fp_filp[fd]) {
    rc = 1;
    return fp_filp[fd];
  }
  rc = -9;
  return nullptr;
}

void FProc::allocateFdIndex(int fd, FileDes* filp) {
  UDRO_FS_ASSERT(filp, "filp", FPROC_SOURCE);
  assertFd(fd);
  fp_filp[fd] = filp;
}

void FProc::clearFilp(int fd) {
  assertFd(fd);
  fp_filp[fd] = nullptr;
}

int FProc::getFreeFdIndex() {
  for (int i = 0; i < NR_FDS; ++i)
    if (!fp_filp[i]) return i;
  return -1;
}

void FProc::setTaskName(const char* name) {
  std::size_t n = strnlen(name, 4);
  std::memcpy(fp_taskName, name, n);
  std::memset(fp_taskName + n, 0, sizeof fp_taskName - n);
}

const char* FProc::getTaskName() { return fp_taskName; }

void FProc::clear() {
  fp_inUse = false;
  fp_workdir = nullptr;
  fp_rootdir = nullptr;
  fp_rcvChar = nullptr;
  fp_sendChar = nullptr;
  fp_rcv_timeout = -1;
  fp_waitSendEnd = nullptr;
  fp_rcvPar = 0;
  fp_sendPar = 0;
  fp_workDir[0] = '\0';
  fp_workDirEnd = fp_workDir;
  std::memset(fp_filp, 0, sizeof fp_filp);
  std::memset(fp_taskName, 0, sizeof fp_taskName);
}

void FProcContainer::initFProc() {
  // Records past the ones ever handed out are still all zero, as free as
  // cleared ones; touching them would only bring their pages in.
  for (int i = 0; i < recordsUsed; ++i) fproc[i].clear();
  FProc& start = fproc[0];
  start.clear();
  recordsUsed = 1;
  fp = &start;
  start.fp_realuid = start.fp_effuid = 0;
  start.fp_realgid = start.fp_effgid = 0;
  start.fp_umask = 0xFFFFFFFF;
  start.fp_pid = 0;
  start.fp_inUse = true;
  root_inode = 1;
  for (FProc*& entry : t_task) entry = nullptr;
  t_task[0] = &start;
}

int FProcContainer::getFproc() {
  int pid = fsGetProcessId();
  std::uint32_t slot = pidSlot(pid);
  if (slot > SLOT_MAX) return -1;
  FProc* rec = t_task[slot];
  if (rec && rec->fp_inUse) {
    fp = rec;
    if (pidHigh(pid) == pidHigh(rec->fp_pid)) return 1;
    // The slot now belongs to another task: the earlier owner is gone.
    cleanup();
  }
  fp = nullptr;
  int r = allocFproc(pid);
  t_task[slot] = fp;
  return r;
}

// A reused record starts clean: a new task must not resolve its paths in the
// directory of the task that held the record before.
int FProcContainer::allocFproc(int pid) {
  for (int i = 0; i < NR_PROCS; ++i) {
    FProc& rec = fproc[i];
    if (rec.fp_inUse) continue;
    rec.clear();
    if (i >= recordsUsed) recordsUsed = i + 1;
    rec.fp_inUse = true;
    rec.fp_pid = pid;
    rec.fp_realuid = rec.fp_effuid = 0;
    rec.fp_realgid = rec.fp_effgid = 0;
    rec.fp_umask = 0xFFFFFFFF;
    rec.fp_rcvChar = rcvCharNone;
    rec.fp_sendChar = sendCharAll;
    char name[5] = {};
    fs_ident_name(0, 0, name);
    rec.setTaskName(name);
    CurprocNo = i;
    fp = &rec;
    return 1;
  }
  std::string names;
  for (int i = 0; i < NR_PROCS; ++i) {
    names.append(fproc[i].fp_taskName, strnlen(fproc[i].fp_taskName, 3));
    names += ',';
    if (i == REPORT_SPLIT || i == NR_PROCS - 1) {
      reportFull(names);
      names.clear();
    }
  }
  return FS_ENOPROC;
}

void FProcContainer::cleanup() {
  if (fp && fp->fp_pid != 0) fp->fp_inUse = false;
}

void FProcContainer::closeAllFiles() {
  for (int i = 0; i < recordsUsed; ++i) {
    FProc& rec = fproc[i];
    if (!rec.fp_inUse) continue;
    fp = &rec;
    // 0 to 2 are the process's standard streams, never the back-end's.
    for (int fd = 3; fd < NR_FDS; ++fd) {
      if (!fsHostFdOpened(fd)) continue;
      t_args args{};
      args.fd = fd;
      // The process's end: a close that fails has no caller left to tell.
      static_cast<void>(fsClose(&args));
    }
  }
}
