#include "keldo_dump/dump_container.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "keldo_dump/dump_table.h"
#include "migrator/MigrFSProxy.h"
#include "migrator/tarUntarCtxt.h"
#include "platform/common/host_read.h"
#include "platform/common/run_stop.h"
#include "platform/fshost/fs_deltree.h"
#include "platform/fshost/fs_error_text.h"
#include "platform/fshost/fs_host.h"
#include "platform/fshost/fs_walk.h"

namespace {

// The engine keeps its backup checksum beside the tables.
const char checksumFileName[] = "BU_EOT_CHECKSUM_FILE";
// The folders of table files, in the order they are dumped.
const char* const tableFolders[] = {"dm", "dmprot", "dmrdonly"};

std::string join(const std::string& dir, const std::string& name) {
  return !dir.empty() && dir.back() == '/' ? dir + name : dir + "/" + name;
}

KdStatus failed(std::string& error, const std::string& reason) {
  error = reason;
  return kdFailed;
}

// "PATH: REASON", the host's words for minus its error number.
std::string hostFailure(const std::string& path, int code) { return path + ": " + std::strerror(-code); }

// The longest file it reads: a table file, a "config".
constexpr std::size_t readLimit = std::size_t(1) << 30;

// A regular file's bytes, whole (never a file that ended before the size the
// host gave it): 0, or minus the host's error number (-EINVAL for a link or
// anything else, which is refused; -EIO for a file cut short). The open does
// not wait: a FIFO there would wait for a writer for ever.
int readFile(const std::string& path, std::string& bytes) {
  bytes.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -errno;
  struct stat st;
  int rc = ::fstat(fd, &st) != 0 ? -errno : S_ISREG(st.st_mode) ? 0 : -EINVAL;
  if (rc == 0) rc = host_read_all(fd, readLimit, bytes);
  // Only read: its close says nothing of what was read.
  ::close(fd);
  return rc;
}

// The file API, started once: the listings, the unpack and the removal go
// through it.
void startFileApi() {
  static bool started = false;
  if (!started) FSinit();
  started = true;
}

// The table files of the folder (regular files but the checksum), in byte
// order, through the file API's one reader: 0, or minus the host's error
// number where it cannot be read whole (-ENOENT: no such folder).
int tableNames(const std::string& folder, std::vector<std::string>& tables) {
  startFileApi();
  FsDirRef dir;
  std::vector<FsDirEntry> entries;
  int rc = FsDir::open(folder, dir);
  if (rc == 0) rc = fsListDirKinds(dir, entries);
  if (rc != 0) return rc;
  for (const FsDirEntry& entry : entries) {
    if (entry.kind == FsKind::regular && entry.name != checksumFileName) tables.push_back(entry.name);
  }
  std::sort(tables.begin(), tables.end());
  return 0;
}

const char brokenArchive[] = "broken archive";

// An archive is whole 512-byte records ending with its end record; the
// reader alone would take a cut-off archive for a whole one, which would
// hide the entries lost. container receives the directory that holds "dm",
// found as the tool finds it. Why it could not be unpacked, "" when it was:
// "broken archive" only for an archive that is so (not whole records, a
// header refused, cut inside an entry, no end record); otherwise what the
// host refused, named (the archive, an entry written into dir, a directory
// of the search) with its reason.
std::string unpack(const std::string& archive, off_t size, const std::string& dir, std::string& container) {
  if (size % RECORDSIZE != 0) return archive + ": " + brokenArchive;
  startFileApi();
  C_untarCtxt ctxt(dir.c_str());
  const int rc = ctxt.untarDirect(archive.c_str());
  const bool broken = rc == C_untarCtxt::UNTAR_HDR_FAILURE || rc == C_untarCtxt::UNTAR_TRUNCATED;
  if (broken || (rc == 0 && !ctxt.endedWithEndRecord())) return archive + ": " + brokenArchive;
  // The reader names the archive itself where it could not open it.
  if (rc == C_untarCtxt::UNTAR_NO_ARCHIVE) return ctxt.failure();
  if (rc != 0) return archive + ": " + (ctxt.failure().empty() ? fsErrorText(rc) : ctxt.failure());
  const int found = MigrFSProxy::instance()->findDirectory(dir, "dm", container);
  if (found == 1) return "";
  if (found == 0) return archive + ": no \"dm\" directory in the archive";
  return dir + ": " + fsErrorText(found);
}

// The scratch path means nothing to the caller: a failure that names it (or
// a path below it) names the archive instead.
std::string namedByArchive(const std::string& error, const std::string& scratch, const std::string& archive) {
  if (error.compare(0, scratch.size(), scratch) != 0) return error;
  const std::string rest = error.substr(scratch.size());
  if (rest.compare(0, 1, "/") == 0) return archive + ": " + rest.substr(1);
  return rest.compare(0, 1, ":") == 0 ? archive + rest : error;
}

}  // namespace

std::string kd_configValue(const std::string& config, const std::string& key) {
  const std::string start = key + "=";
  std::size_t at = 0;
  while (at < config.size()) {
    std::size_t end = config.find('\n', at);
    if (end == std::string::npos) end = config.size();
    std::string line = config.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.compare(0, start.size(), start) == 0) return line.substr(start.size());
    at = end + 1;
  }
  return "";
}

std::string kd_containerName(const std::string& config) {
  const std::string name = kd_configValue(config, "name");
  return name.empty() || name == "empty" ? "NO_NAME" : name;
}

KdStatus kd_dumpContainer(const std::string& dir, const char* table, std::string& out, std::string& error) {
  std::string config;
  if (const int rc = readFile(join(dir, "config"), config)) return failed(error, hostFailure(join(dir, "config"), rc));
  // Table files as "dm/T", "dmprot/T", "dmrdonly/T"; only "dm" must exist, a
  // folder the host would not list is never taken for an absent one.
  std::vector<std::string> tables;
  for (const char* folder : tableFolders) {
    const std::string path = join(dir, folder);
    std::vector<std::string> names;
    const int listed = tableNames(path, names);
    if (listed == -ENOENT && std::strcmp(folder, "dm") != 0) continue;
    if (listed != 0) return failed(error, hostFailure(path, listed));
    for (const std::string& name : names) tables.push_back(std::string(folder) + "/" + name);
  }
  if (table != nullptr) {
    const std::string wanted = std::strchr(table, '/') != nullptr ? table : "dm/" + std::string(table);
    if (std::find(tables.begin(), tables.end(), wanted) == tables.end()) {
      return failed(error, dir + ": no table " + table);
    }
    tables.assign(1, wanted);
  }
  std::string text = "container version=" + kd_configValue(config, "version") + " name=" + kd_containerName(config) + "\n";
  std::string folder = "dm";
  for (const std::string& file : tables) {
    // A stop request is acted on by the caller, once the scratch tree is
    // gone; no further table is worth waiting for.
    if (run_stop_pending() != 0) return failed(error, "stopped by a signal");
    const std::string path = join(dir, file);
    const std::string in = file.substr(0, file.find('/'));
    if (in != folder) text += "folder " + in + "\n";
    folder = in;
    std::string bytes, problem;
    if (const int rc = readFile(path, bytes)) return failed(error, hostFailure(path, rc));
    if (!kd_dumpTable(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), text, problem))
      return failed(error, path + ": " + problem);
  }
  out = text;
  return kdOk;
}

KdStatus kd_dumpInput(const std::string& input, const char* table, std::string& out, std::string& error) {
  struct stat st;
  if (::stat(input.c_str(), &st) != 0) return failed(error, hostFailure(input, -errno));
  if (S_ISDIR(st.st_mode)) return kd_dumpContainer(input, table, out, error);
  if (!S_ISREG(st.st_mode)) return failed(error, input + ": neither a directory nor an archive");
  std::string scratch;
  if (const int made = kd_makeScratchDir(scratch)) return failed(error, hostFailure(scratch, made));
  std::string container;
  const std::string broken = unpack(input, st.st_size, scratch, container);
  KdStatus status = broken.empty() ? kd_dumpContainer(container, table, out, error) : failed(error, broken);
  error = namedByArchive(error, scratch, input);
  if (const int removed = kd_removeTree(scratch)) {
    // A dump that went well fails for what it left; a failure names it beside its own reason.
    const std::string left = "cannot remove " + hostFailure(scratch, removed);
    error = status == kdOk ? left : error + "; " + left;
    status = kdFailed;
  }
  return status;
}

int kd_makeScratchDir(std::string& path) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = join(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp", "keldo_dump.XXXXXX");
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  path = pattern;
  if (::mkdtemp(name.data()) == nullptr) return -errno;
  path = name.data();
  return 0;
}

namespace {

// The scratch tree by its paths, one descriptor at a time: what the held walk
// could not remove for want of descriptors (a low ulimit -n leaves one or
// two). The tree is the program's own, in a directory of mode 0700, so no one
// else can put a link on its way; a link in it is removed itself.
int removeByPath(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? 0 : -errno;
  if (!S_ISDIR(st.st_mode)) return ::unlink(path.c_str()) == 0 || errno == ENOENT ? 0 : -errno;
  if (::chmod(path.c_str(), S_IRWXU) != 0) return -errno;
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return -errno;
  std::vector<std::string> names;
  // A listing ends and fails alike with a null entry: errno, cleared before each read, tells them apart.
  int listed = 0;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      listed = errno;
      break;
    }
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.push_back(entry->d_name);
  }
  ::closedir(dir);
  if (listed != 0) return -listed;
  for (const std::string& name : names) {
    if (const int rc = removeByPath(join(path, name))) return rc;
  }
  return ::rmdir(path.c_str()) == 0 || errno == ENOENT ? 0 : -errno;
}

}  // namespace

// The scratch tree is the program's own (fsDeleteOwnTree): its directories
// get back their owner's bits before they are emptied (an unpacked one may
// come without them), and a removal that met a failure is tried once more.
int kd_removeTree(const std::string& path) {
  startFileApi();
  T_fsTreeFailure failure;
  const int rc = fsDeleteOwnTree(path, failure);
  return rc == -EMFILE || rc == -ENFILE ? removeByPath(path) : rc;
}
