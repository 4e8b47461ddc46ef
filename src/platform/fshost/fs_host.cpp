#include <array>
#include <cstring>

#include "platform/common/host_standins.h"
#include "platform/fshost/fs_backend.h"
#include "platform/fshost/fs_extmem.h"
#include "platform/fshost/fs_regular.h"
#include "platform/fshost/fs_nodefs.h"

namespace {

// What the registered procedures do until the glue registers its own.
int return_FS_SUCCESS(int, int) { return 1; }
// The overloads differ only in parameters: each service slot, being a typed function pointer,
// picks the overload whose signature matches its type.
int return_FS_SUCCESS(int) { return 1; }
int return_0() { return 0; }
std::uint32_t return_0(std::uint32_t, std::uint32_t, const char*, const char*, int, const char*, ...) {
  return 0;
}
std::uint32_t return_0(std::uint32_t, std::uint32_t, char*) { return 0; }
int return_0(s_cf_error*) { return 0; }

// No flash card: no error recorded.
int clearedRecord(s_cf_error& record) {
  std::memset(&record, 0, sizeof record);
  return 0;
}

}  // namespace

#define FS_SERVICE_DEFINED(type, name, standIn) type name = standIn;
FS_SERVICES(FS_SERVICE_DEFINED)
#undef FS_SERVICE_DEFINED

namespace {

// The fields follow t_fsNodeFsProcs: shell init, shell call, print fix and flash-card state, the
// last of which answers with a zeroed record.
t_fsNodeFsProcs nodeFs_m = {fsNoShell, fsNoShellCall, fsConsoleText, clearedRecord};
t_fs_config fs_config;
// Guards the one-time part of FSinit, so that repeated calls do not run shellInit or
// FProcContainer::initFProc again.
bool fs_initialized = false;

template <typename T>
void keepIfSet(T& slot, T proc) {
  if (proc) slot = proc;
}

// Evaluated at compile time, so every slot holds fsNoSys before FSinit runs.
constexpr std::array<t_fsHandler, FS_NR_OPCODES> noSysTable() {
  std::array<t_fsHandler, FS_NR_OPCODES> t{};
  for (std::size_t i = 0; i < t.size(); ++i) t[i] = fsNoSys;
  return t;
}

std::array<t_fsHandler, FS_NR_OPCODES> fsCallVector = noSysTable();

struct OpcodeHandler {
  int opcode;
  t_fsHandler handler;
};

// Opcodes 0, 10 to 12, 17, 18, 21 to 24 and 31 keep fsNoSys.
const OpcodeHandler fsHandlers[] = {
    {FS_OP_EXIT, fsExit},         {FS_OP_READ, fsRead},          {FS_OP_WRITE, fsWrite},
    {FS_OP_OPEN, fsOpen},         {FS_OP_CLOSE, fsClose},        {FS_OP_CREATE, fsCreate},
    {FS_OP_LINK, fslink},         {FS_OP_UNLINK, fsUnlink},      {FS_OP_CHDIR, fsChDir},
    {FS_OP_STAT, fsStat},         {FS_OP_LSEEK, fsLseek},        {FS_OP_MOUNT, fsMount},
    {FS_OP_UMOUNT, fsUmount},     {FS_OP_FSTAT, fsFstat},        {FS_OP_SYNC, fsSync},
    {FS_OP_CHROOT, fsChRoot},     {FS_OP_EXIST, fsExist},        {FS_OP_MKDIR, fsMkDir},
    {FS_OP_RMDIR, fsRmDir},       {FS_OP_CHECK, fsCheck},        {FS_OP_GC, fsGarbageCollection},
    {FS_OP_STATFS, fsStatfs},     {FS_OP_FSTATFS, fsFstatfs},    {FS_OP_PROCESSCBKS, fsProcessCbks},
    {FS_OP_IOCTL, fsIoctl},       {FS_OP_FORMAT, fsFormat},      {FS_OP_GETCWD, fsGetcwd},
    {FS_OP_PROTECT, fsProtect},   {FS_OP_OPENDIR, fsOpenDir},    {FS_OP_READDIR, fsReadDir},
    {FS_OP_CLOSEDIR, fsCloseDir}, {FS_OP_RESET, fsReset},        {FS_OP_VER, fsVer},
};

void init_fs_table() {
  // Each opcode indexes the array unchecked, so every entry must lie below FS_NR_OPCODES; a
  // repeated opcode would keep its last handler.
  for (const OpcodeHandler& h : fsHandlers) fsCallVector[h.opcode] = h.handler;
}

void commandNotFound() {
  static_cast<void>(fsPrint("Command not found. Type 'help' to see supported commands.\r\n"));
}

}  // namespace

FSACCESS_TABLE local_fsAccess_table = {
    3,                         // fsAccess_table_version
    fsCall,                    // call
    fsNoShellCall,             // shell_call, the node file system's once installed
    fsRegister,                // register_call
    run_execfile,              // runexec_call
    nullptr,                   // fscfg, set by FSinit
    load_execfile,             // loadexec_call
    uncompress,                // decomp
    fsInstDev,                 // inst_dev
    fsUninstDev,               // uninst_dev
    nullptr,                   // invalid_load_addr
    fsRegisterAlloc,           // register_alloc
    nullptr,                   // fs_entry
    exit_exec_run,             // exitexec_call
    fsRegisterErrorHandler,    // register_notify_handler
};

FSACCESS_TABLE* fsAccess_table = &local_fsAccess_table;

void FSinit(void*) {
  // These run before the guard, so every FSinit call resets the descriptors and the configuration
  // pointer.
  init_stdio_file_descriptors(253, 254);
  fs_config.version_str = "HOST SIMULATION";
  local_fsAccess_table.fscfg = &fs_config;
  if (fs_initialized) return;
  fs_initialized = true;
  nodeFs_m.shellInit();
  init_fs_table();
  FProcContainer::initFProc();
}

void fsRunLocked(t_fsHandler handler, t_args* args, bool longResult) {
  fsLock(1);
  // Any answer but 1 goes to both rc and rcl, and the handler is skipped; the lock is still
  // released below.
  int r = FProcContainer::getFproc();
  if (r != 1) {
    args->rc = r;
    args->rcl = r;
  } else if (longResult) {
    args->rcl = handler(args);
  } else {
    args->rc = handler(args);
  }
  fsUnlock(1);
}

void fsCall(int opcode, t_args* args) {
  if (opcode < 0 || opcode >= FS_NR_OPCODES) {
    args->rc = -1;
    args->rcl = -1;
    return;
  }
  // Only FS_OP_LSEEK takes the long path; for example, opcode FS_OP_READ writes its answer to rc.
  fsRunLocked(fsCallVector[opcode], args, opcode == FS_OP_LSEEK);
}

void fsRegister(int, t_fsLockInit argInit, t_fsLock argLock, t_fsLock argUnlock,
                t_fsGetProcessId argGetProcessId, t_fsDelay argDelay,
                t_fsErrPrintf arg_err_printf, t_fsIdentName arg_ident_name) {
  keepIfSet(fsLockInit, argInit);
  keepIfSet(fsLock, argLock);
  keepIfSet(fsUnlock, argUnlock);
  keepIfSet(fsGetProcessId, argGetProcessId);
  keepIfSet(fsDelay, argDelay);
  keepIfSet(fs_err_printf, arg_err_printf);
  keepIfSet(fs_ident_name, arg_ident_name);
  fsLockInit(0, 0);
}

void fsRegisterAlloc(t_fsAlloc argAlloc, t_fsFree argFree) {
  keepIfSet(fsAlloc, argAlloc);
  keepIfSet(fsFree, argFree);
}

void fsRegisterNodeFs(const t_fsNodeFsProcs& procs) {
  keepIfSet(nodeFs_m.shellInit, procs.shellInit);
  keepIfSet(nodeFs_m.shellCall, procs.shellCall);
  keepIfSet(nodeFs_m.printFix, procs.printFix);
  keepIfSet(nodeFs_m.cfGetState, procs.cfGetState);
  // Keeps the access table's shell_call entry in step with the shell call just kept.
  local_fsAccess_table.shell_call = nodeFs_m.shellCall;
}

const t_fsNodeFsProcs& fsNodeFs() { return nodeFs_m; }

void fsRegisterErrorHandler(t_fsCFNotify notify) {
  if (!notify) return;
  fsCFNotify = notify;
  s_cf_error state;
  nodeFs_m.cfGetState(state);
  fsCFNotify(&state);
}

int fsInstDev(char*, int, void*) { return 1; }
int fsUninstDev(int) { return 1; }
int runexec_lib_call() { return 1; }

void* load_execfile(char*) {
  commandNotFound();
  return nullptr;
}

int run_execfile(char*, char*) {
  commandNotFound();
  return -1;
}

void exit_exec_run(int) { commandNotFound(); }

int dev_cmd() {
  commandNotFound();
  return 1;
}

void fsDf() { commandNotFound(); }
int clock_time() { return 0; }
void nullFunc() {}
