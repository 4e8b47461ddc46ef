#include "keldo_dump/dump_container.h"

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
#include "platform/common/run_stop.h"
#include "platform/fsapi/fs_deltree.h"
#include "platform/fsapi/fs_host.h"
#include "platform/fsapi/fs_walk.h"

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

// A regular file's bytes; a link or anything else is refused. The open does
// not wait: a FIFO there would wait for a writer for ever.
bool readFile(const std::string& path, std::string& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  bytes.clear();
  char buffer[65536];
  while (ok) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return ok;
}

// The file API, started once: the listings, the unpack and the removal go
// through it.
void startFileApi() {
  static bool started = false;
  if (!started) FSinit();
  started = true;
}

// The table files of the folder (regular files but the checksum), in byte
// order, through the file API's one reader: false when it cannot be read
// whole.
bool tableNames(const std::string& folder, std::vector<std::string>& tables) {
  startFileApi();
  FsDirRef dir;
  std::vector<FsDirEntry> entries;
  if (FsDir::open(folder, dir) != 0 || fsListDirKinds(dir, entries) != 0) return false;
  for (const FsDirEntry& entry : entries) {
    if (entry.kind == FsKind::regular && entry.name != checksumFileName) tables.push_back(entry.name);
  }
  std::sort(tables.begin(), tables.end());
  return true;
}

// An archive is whole 512-byte records ending with its end record; the
// reader alone would take a cut-off archive for a whole one, which would
// hide the entries lost. container receives the directory that holds "dm",
// found as the tool finds it.
bool unpack(const std::string& archive, off_t size, const std::string& dir, std::string& container) {
  if (size % RECORDSIZE != 0) return false;
  startFileApi();
  C_untarCtxt ctxt(dir.c_str());
  if (ctxt.untarDirect(archive.c_str()) != 0 || !ctxt.endedWithEndRecord()) return false;
  return MigrFSProxy::instance()->findDirectory(dir, "dm", container) == 1;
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
  if (!readFile(join(dir, "config"), config)) return failed(error, join(dir, "config") + ": cannot read");
  // Table files as "dm/T", "dmprot/T", "dmrdonly/T"; only "dm" must exist.
  std::vector<std::string> tables;
  for (const char* folder : tableFolders) {
    const std::string path = join(dir, folder);
    std::vector<std::string> names;
    if (!tableNames(path, names)) {
      if (std::strcmp(folder, "dm") == 0) return failed(error, path + ": cannot read");
      continue;
    }
    for (const std::string& name : names) tables.push_back(std::string(folder) + "/" + name);
  }
  if (table != nullptr) {
    const std::string wanted = std::strchr(table, '/') != nullptr ? table : "dm/" + std::string(table);
    if (std::find(tables.begin(), tables.end(), wanted) == tables.end()) {
      out = "no table " + std::string(table) + "\n";
      return kdFailed;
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
    if (!readFile(path, bytes)) return failed(error, path + ": cannot read");
    if (!kd_dumpTable(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), text, problem))
      return failed(error, path + ": " + problem);
  }
  out = text;
  return kdOk;
}

KdStatus kd_dumpInput(const std::string& input, const char* table, std::string& out, std::string& error) {
  struct stat st;
  if (::stat(input.c_str(), &st) != 0) return failed(error, input + ": cannot read");
  if (S_ISDIR(st.st_mode)) return kd_dumpContainer(input, table, out, error);
  if (!S_ISREG(st.st_mode)) return failed(error, input + ": neither a directory nor an archive");
  std::string scratch;
  if (!kd_makeScratchDir(scratch)) return failed(error, "cannot make a scratch directory");
  std::string container;
  KdStatus status = unpack(input, st.st_size, scratch, container) ? kd_dumpContainer(container, table, out, error)
                                                                  : failed(error, input + ": broken archive");
  // The scratch path means nothing to the caller: name the archive instead.
  if (error.compare(0, scratch.size() + 1, scratch + "/") == 0) error = input + ": " + error.substr(scratch.size() + 1);
  if (!kd_removeTree(scratch) && status == kdOk) status = failed(error, "cannot remove " + scratch);
  return status;
}

bool kd_makeScratchDir(std::string& path) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = join(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp", "keldo_dump.XXXXXX");
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (::mkdtemp(name.data()) == nullptr) return false;
  path = name.data();
  return true;
}

// The scratch tree is the program's own: its directories get back their
// owner's bits before they are emptied (an unpacked one may come without
// them), and a removal that met a failure is tried once more, as a host
// that failed one call of it may answer the next.
bool kd_removeTree(const std::string& path) {
  startFileApi();
  for (int attempt = 0; attempt < 2; ++attempt) {
    FsTarget root;
    T_fsTreeFailure failure;
    const int rc = fsResolveTarget(path, FsLinks::keep, root);
    if (rc == 0 && root.kind == FsKind::missing) return true;
    if (rc == 0 && fsDeleteTreeAt(root, failure, FsTreeOwner::process) == 0) return true;
  }
  return false;
}
