/*
 * Provides the machinery the database tests share: capture of error reports and console output,
 * child processes and external tools, engine construction, direct table creation and opening, raw
 * record images, and a hook that makes file closes fail. runTests sets up googletest and a
 * listener that clears the file layer's host-file records before each test, starts the migrator
 * root and the debug dispatcher, runs every test and exits with the result. captureReports
 * installs a handler that appends to the file-scope reports_g until stopCapture removes it. Engine
 * builds a CController, makes it the global dataMgnt_g and initialises engine, container 1, the
 * reset-safe area and cache memory in that order. runChild forks and runProgram spawns, and both
 * hold SIGCHLD back while the child runs.
 */
#include "db_test_support.h"

#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "datamngt/core/Cache.h"
#include "datamngt/core/Controller.h"
#include "datamngt/core/FileTable.h"
#include "datamngt/error/Error.h"
#include "migrator/MigrStart.h"
#include "platform/common/err_service.h"
#include "platform/fshost/fs_codes.h"
#include "platform/fshost/fs_heads.h"
#include "platform/fshost/fs_links.h"
#include "platform/fsapi/fsapi.h"
#include "platform/trace/dbg_dispatch.h"

// Passed to posix_spawn so that spawned tools inherit the test process's environment.
extern char** environ;

namespace dbt {

namespace {

std::vector<Report> reports_g;
std::string console_g;
T_RS_pool_desc enginePools[] = {{3, 400}, {1, 4096}, {1, 9500}, {1, 28000}, {1, 60960}, {1, 150000}};

// Stores a copy of every report, with null strings turned into empty ones so the Report fields are
// always valid; setting KELDO_DB_SHOW_REPORTS also echoes each report to standard error.
std::uint32_t capture(std::uint32_t type, std::uint32_t cls, const char* name, const char* file, int line,
                      const char* info) {
  reports_g.push_back(Report{type, cls, name ? name : "", file ? file : "", line, info ? info : ""});
  if (std::getenv("KELDO_DB_SHOW_REPORTS") != nullptr)
    std::fprintf(stderr, "report 0x%lx class %lu %s %s:%d %s\n", static_cast<unsigned long>(type),
                 static_cast<unsigned long>(cls), name ? name : "", file ? file : "", line, info ? info : "");
  return 0;
}

// Appends exactly length bytes, embedded zeros included, and returns length, so the whole text
// counts as consumed.
int consoleSink(char* text, int length) {
  console_g.append(text, static_cast<std::size_t>(length));
  return length;
}

// A child's end raises SIGCHLD, which the board emulation would take for a
// stray interrupt: held back while the child runs and taken off afterwards.
class ChildSignalGuard {
 public:
  ChildSignalGuard() {
    sigemptyset(&set_m);
    sigaddset(&set_m, SIGCHLD);
    // The previous mask is saved so the destructor can restore it exactly, whatever it held.
    sigprocmask(SIG_BLOCK, &set_m, &old_m);
  }
  ~ChildSignalGuard() {
    timespec zero{};
    // Drains every pending SIGCHLD with a zero timeout before the mask is restored, so the child's
    // end is never delivered once the signal is unblocked.
    while (sigtimedwait(&set_m, nullptr, &zero) > 0) {
    }
    sigprocmask(SIG_SETMASK, &old_m, nullptr);
  }
  ChildSignalGuard(const ChildSignalGuard&) = delete;
  ChildSignalGuard& operator=(const ChildSignalGuard&) = delete;

 private:
  sigset_t set_m;
  sigset_t old_m;
};

// Reads until end of file or a read error, and on an error returns whatever it has gathered so
// far; on a pipe, end of file only comes once every write end has been closed.
std::string readAll(int fd) {
  std::string out;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
  return out;
}

}  // namespace

// Each test starts with the file layer's records of host files forgotten:
// the files of the tests before are gone with their directories, and the
// host may give their numbers to this test's files, which another program
// (dbfixture) or the test itself writes where the file layer does not see.
namespace {
class ForgetHostFiles : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override {
    // Called before each test starts, so every test begins with no host-file records left over
    // from the tests that ran before it.
    fsForgetAllHeads();
    fsForgetLinkedFiles();
  }
};
}  // namespace

void runTests() {
  testing::InitGoogleTest(&argcount, argarray);
  testing::UnitTest::GetInstance()->listeners().Append(new ForgetHostFiles);
  // A nonzero start code leaves with its low six bits ORed with 64: for example 0x45 gives 5 | 64
  // = 69, so these exits fall in 64..127.
  if (std::uint32_t rc = MigrRootStart()) std::exit(static_cast<int>(rc & 0x3F) | 64);
  // Every engine registers "bitm" once more: room for all the tests' engines.
  if (dbg_init(400, consoleSink) != 0) std::exit(89);
  // Leaves through exit with the googletest result instead of returning to the node's startup
  // code.
  std::exit(RUN_ALL_TESTS());
}

void captureReports() {
  // Reports from earlier tests are dropped first, so each test's checks see only its own reports.
  reports_g.clear();
  err_set_handler(capture);
}

void stopCapture() { err_set_handler(nullptr); }
const std::vector<Report>& reports() { return reports_g; }
void clearReports() { reports_g.clear(); }

// Returns a copy holding the reports of one class, in the order they arrived.
std::vector<Report> reportsOfClass(std::uint32_t cls) {
  std::vector<Report> out;
  for (const Report& r : reports_g) {
    if (r.cls == cls) out.push_back(r);
  }
  return out;
}

// Type and class must match exactly while infoPart only has to occur somewhere in info; an empty
// infoPart therefore matches any info.
bool reported(std::uint32_t type, std::uint32_t cls, const std::string& infoPart) {
  for (const Report& r : reports_g) {
    if (r.type == type && r.cls == cls && r.info.find(infoPart) != std::string::npos) return true;
  }
  return false;
}

std::string console() { return console_g; }
void clearConsole() { console_g.clear(); }

// A directory that cannot be opened yields an empty list; the names are sorted so a comparison
// does not depend on the order readdir returns them in.
std::vector<std::string> listDir(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(path.c_str())) {
    while (dirent* e = readdir(dir)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Two lowercase digits per byte, high nibble first: the byte 0x1f gives "1f".
std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Reads two hex digits at a time, "4142" gives "AB", and ignores a final odd digit; std::stoi
// throws when a pair starts with a character that is not a hex digit.
std::string unhex(const std::string& hexText) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hexText.size(); i += 2)
    out += static_cast<char>(std::stoi(hexText.substr(i, 2), nullptr, 16));
  return out;
}

ChildResult runChild(const std::function<void()>& body) {
  ChildSignalGuard guard;
  int pipeFd[2];
  if (pipe(pipeFd) != 0) return {-1, ""};
  // Flushes stdio before the fork so buffered output is not written once by the parent and a
  // second time by the child.
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    close(pipeFd[0]);
    dup2(pipeFd[1], STDERR_FILENO);
    // The child drops the capture handler, so its reports do not end up in its own copy of
    // reports_g, which the parent never sees; the parent judges the child only by its exit status
    // and standard error.
    err_set_handler(nullptr);
    body();
    // A body that returns normally gives status 0; _exit skips atexit handlers and the flushing of
    // stdio buffers inherited from the parent.
    _exit(0);
  }
  // The parent has to close its write end, otherwise readAll would never see end of file.
  close(pipeFd[1]);
  std::string err = readAll(pipeFd[0]);
  close(pipeFd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal, or a failed pipe, gives status -1.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, err};
}

ToolResult runProgram(const std::vector<std::string>& argv) {
  ChildSignalGuard guard;
  // Standard error goes to a file without a name, read once the program ended.
  std::string errName = testsupport::scratchBase() + "/keldo_errXXXXXX";
  // O_CLOEXEC keeps the descriptor out of other programs; the dup2 file action still places it on
  // the tool's standard error, because the duplicate does not inherit the flag.
  const int errFd = mkostemp(errName.data(), O_CLOEXEC);
  if (errFd < 0) return {-1, "", ""};
  // Unlinked at once, so the file disappears when the last descriptor to it is closed.
  unlink(errName.c_str());
  int pipeFd[2];
  if (pipe(pipeFd) != 0) {
    close(errFd);
    return {-1, "", ""};
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFd[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errFd, STDERR_FILENO);
  // The tool must not hold the pipe's read end open; the parent's read end is closed in the child
  // as well.
  posix_spawn_file_actions_addclose(&actions, pipeFd[0]);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn does no PATH search, so argv[0] has to be a full path.
  int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFd[1]);
  std::string out = rc == 0 ? readAll(pipeFd[0]) : "";
  close(pipeFd[0]);
  int status = 0;
  if (rc == 0) waitpid(pid, &status, 0);
  // The shared file offset sits at the end after the tool's writes, so it is moved back to the
  // start before the file is read.
  const std::string err = rc == 0 && lseek(errFd, 0, SEEK_SET) == 0 ? readAll(errFd) : "";
  close(errFd);
  // A failed spawn gives status -1 with empty output and an empty error text.
  if (rc != 0) return {-1, "", ""};
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out, err};
}

std::string sha256(const std::string& path) {
  ToolResult r = runProgram({"/usr/bin/sha256sum", path});
  // The first 64 characters of sha256sum's output are the hexadecimal digest; if the tool fails
  // and prints nothing, the result is an empty string.
  return r.out.substr(0, 64);
}

ToolResult dbfixture(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {DBFIXTURE_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return runProgram(argv);
}

void makeFixture(const std::string& fixtureText, const std::string& dir) {
  std::string name = testsupport::scratchBase() + "/keldo_fixXXXXXX";
  // The descriptor is closed right away because writeFile writes the file again by its name.
  const int fd = mkstemp(name.data());
  ASSERT_GE(fd, 0);
  close(fd);
  writeFile(name, fixtureText);
  ToolResult r = dbfixture({"make", name, dir});
  // The temporary file is removed before the status is checked, because a failing ASSERT returns
  // from this function and would skip the removal.
  unlink(name.c_str());
  ASSERT_EQ(r.status, 0) << fixtureText << r.err;
}

T_InitValues engineValues(const std::string& container) {
  T_InitValues v{};
  v.MaxNbrTables = 800;
  v.MaxNbrFields = 6000;
  // Unlike migrationValues, no disk paths or status values are set here, so they keep the zeroes
  // from v{}.
  v.MaxNbrRecords = E_DM_MAX_REC_LEGACY_TABLE_ID;
  v.MaxRecordLen = 512;
  v.ResetSafeZonePtr = nullptr;
  v.ResetSafeZoneLen = 500000;
  v.common_rs_pools = enginePools;
  v.nr_common_rs_pools = sizeof enginePools / sizeof enginePools[0];
  v.CacheSize = 5000;
  v.InitCacheAlways = 1;
  v.DiskWriteAccessControlEnabled = 1;
  // snprintf cuts a long container path down to the array size and always ends it with a zero.
  std::snprintf(v.dataBaseContainerId1, sizeof v.dataBaseContainerId1, "%s", container.c_str());
  std::snprintf(v.dataBaseContainerId2, sizeof v.dataBaseContainerId2, "%s", container.c_str());
  return v;
}

Engine::Engine(const std::string& container, T_DMtableIdFormat format, std::uint32_t cacheSize,
               const std::vector<T_RS_pool_desc>& pools)
    : pools_m(pools), values_m(engineValues(container)), controller_m(new CController) {
  values_m.CacheSize = cacheSize;
  if (!pools_m.empty()) {
    // values_m points into pools_m, the Engine's own copy, so the pool list stays valid for as
    // long as the Engine exists.
    values_m.common_rs_pools = pools_m.data();
    values_m.nr_common_rs_pools = static_cast<std::uint16_t>(pools_m.size());
  }
  dataMgnt_g = controller_m;
  controller_m->initEngine(values_m, true, format);
  controller_m->selectContainer(1, values_m);
  // Whether initResetSafe reports success decides whether initCacheMemory initialises the cache.
  const bool initCache = controller_m->initResetSafe(values_m);
  controller_m->initCacheMemory(values_m, initCache, false, false);
}

Engine::~Engine() {
  delete controller_m;
  // The global is cleared only if it still points to this controller, because a later Engine may
  // have taken its place.
  if (dataMgnt_g == controller_m) dataMgnt_g = nullptr;
}

void Engine::flush() {
  // Does nothing when the controller has no cache.
  if (CCache* cache = controller_m->getCache()) cache->moveToDisk(C_FREE_TABLE);
}

d_ClassDescription describe(const char* name, T_DMpersistencyLevel level, std::uint32_t maxObjects,
                            const std::vector<FieldDef>& fields) {
  d_ClassDescription cd;
  std::snprintf(cd.name_m, sizeof cd.name_m, "%s", name);
  cd.persistencyLevel_m = level;
  cd.maxNbrObjects_m = maxObjects;
  // Fields are packed in order after a 4-byte prefix at offset 0, the place RecordImage::id writes
  // to: TESTTBL puts a at 4, b at 5, c at 9 and s at 11..16.
  kword offset = 4;
  for (const FieldDef& f : fields) {
    T_AttributeDes& a = cd.attrDescription_m[cd.nbrAttr_m++];
    std::memcpy(a.attrName, f.name, std::min<std::size_t>(std::strlen(f.name), sizeof a.attrName));
    a.attrType = f.type;
    a.attrLength = f.length;
    a.offset = offset;
    offset += f.length;
    a.initValueUsed = f.initValueUsed;
    a.initValue = f.initValue;
    a.persistent = true;
  }
  return cd;
}

std::vector<T_FieldDescriptItf> fieldList(const std::vector<FieldDef>& fields) {
  // One extra element is left zeroed, with an empty name and length 0, to close the list.
  std::vector<T_FieldDescriptItf> list(fields.size() + 1, T_FieldDescriptItf{});
  for (std::size_t i = 0; i < fields.size(); ++i) {
    T_FieldDescriptItf& f = list[i];
    std::memcpy(f.FieldName, fields[i].name, std::min<std::size_t>(std::strlen(fields[i].name), sizeof f.FieldName));
    f.FieldType = fields[i].type;
    f.FieldLength = fields[i].length;
    f.InitValueUsed = fields[i].initValueUsed ? 1 : 0;
    f.InitValue = fields[i].initValue;
  }
  return list;
}

d_ClassDescription testtblDescription() {
  return describe("TESTTBL", E_DM_DISK, 10,
                  {{"a", E_DM_UNSIGNED_CHAR, 1}, {"b", E_DM_UNSIGNED_LONG, 4}, {"c", E_DM_SHORT, 2},
                   {"s", E_DM_STRING, 6}});
}

CFileTable* createTable(CController& controller, const d_ClassDescription& cd, T_TableId wantedId) {
  CFileTable* table =
      new CFileTable(&controller, cd.name_m, cd.maxNbrObjects_m, cd.persistencyLevel_m, CAttributeList(cd));
  // C_FREE_TABLE lets the container choose the id; otherwise the table is placed at wantedId, and
  // the id actually returned is the one stored in the table and its header.
  const T_TableId id = wantedId == C_FREE_TABLE ? controller.getTableContainer().insertElement(table)
                                                : controller.getTableContainer().insertElementAt(table, wantedId);
  table->setTableId(id);
  EXPECT_TRUE(table->updateHeader());
  return table;
}

CFileTable* openTable(CController& controller, const std::string& fileName, int* result) {
  CFileTable* table = new CFileTable(&controller, true);
  const int rc = table->open(fileName.c_str());
  if (result != nullptr) *result = rc;
  // When open fails the table is deleted, null is returned and the failure code reaches the caller
  // only through result.
  if (rc != 0) {
    delete table;
    return nullptr;
  }
  const T_TableId stored = table->getTableId();
  const T_TableId id = controller.getTableContainer().insertElementAt(table, stored);
  // If the container put the table somewhere other than the id stored in its file, the header and
  // the table id in every record are rewritten to the new id.
  if (id != stored) {
    table->setTableId(id);
    EXPECT_TRUE(table->updateHeader());
    EXPECT_TRUE(table->updateTableIdsInAllRecords());
  }
  return table;
}

// Starts as a zeroed buffer as long as one of the table's records.
RecordImage::RecordImage(const CFileTable& table) : table_m(table), bytes_m(table.getRecordLen(), '\0') {}

RecordImage& RecordImage::id(T_RecordId id) {
  // Copies the id's 4 bytes in native byte order to the start of the record.
  std::memcpy(&bytes_m[0], &id, 4);
  return *this;
}

RecordImage& RecordImage::set(const char* field, std::uint32_t value) {
  const CAttribute* a = table_m.getAttribute(field);
  const std::uint16_t v16 = static_cast<std::uint16_t>(value);
  const std::uint8_t v8 = static_cast<std::uint8_t>(value);
  // Narrows the value to the field's length: a 1-byte field keeps the low byte, so 0x1234 is
  // stored as 0x34, a 2-byte field keeps the low 16 bits and any other length takes all 4 bytes,
  // all in native byte order.
  const void* from = a->getLen() == 1 ? static_cast<const void*>(&v8)
                                      : (a->getLen() == 2 ? static_cast<const void*>(&v16) : &value);
  std::memcpy(&bytes_m[a->getOffset()], from, a->getLen());
  return *this;
}

RecordImage& RecordImage::text(const char* field, const std::string& value) {
  const CAttribute* a = table_m.getAttribute(field);
  // Copies at most the field length and adds no terminator; a shorter value leaves the rest of the
  // field as it was.
  std::memcpy(&bytes_m[a->getOffset()], value.data(), std::min<std::size_t>(value.size(), a->getLen()));
  return *this;
}

std::uint32_t RecordImage::get(const char* field) const {
  const CAttribute* a = table_m.getAttribute(field);
  std::uint32_t v32 = 0;
  std::uint16_t v16 = 0;
  std::uint8_t v8 = 0;
  switch (a->getLen()) {
    case 1: std::memcpy(&v8, &bytes_m[a->getOffset()], 1); return v8;
    case 2: std::memcpy(&v16, &bytes_m[a->getOffset()], 2); return v16;
    // Any length other than 1 or 2 is read as 4 bytes.
    default: std::memcpy(&v32, &bytes_m[a->getOffset()], 4); return v32;
  }
}

std::string RecordImage::getText(const char* field) const {
  const CAttribute* a = table_m.getAttribute(field);
  std::string value = bytes_m.substr(a->getOffset(), a->getLen());
  // Stops at the first zero byte; a text that fills the whole field comes back in full.
  return value.substr(0, value.find('\0'));
}

namespace {

void (*realCall_g)(int, t_args*) = nullptr;
int failedCloses_g = 0;

void failingCall(int opcode, t_args* args) {
  // The real close runs first, so the file really is closed and only the result code is turned
  // into FS_EIO and counted.
  realCall_g(opcode, args);
  if (opcode == FS_OP_CLOSE && args->rc == FS_OK) {
    args->rc = FS_EIO;
    ++failedCloses_g;
  }
}

}  // namespace

FailingCloses::FailingCloses() {
  failedCloses_g = 0;
  // Keeps the current entry so the destructor can put it back; the count is reset for each new
  // instance.
  realCall_g = fsAccess_table->call;
  fsAccess_table->call = failingCall;
}

FailingCloses::~FailingCloses() { fsAccess_table->call = realCall_g; }

int FailingCloses::closeCount() { return failedCloses_g; }

}  // namespace dbt
