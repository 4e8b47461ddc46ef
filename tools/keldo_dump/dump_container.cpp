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
#include "platform/common/run_stop.h"
#include "platform/fsapi/fs_host.h"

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

// The entries of a directory but "." and "..", in byte order; false when it
// cannot be read.
bool listDir(int dirFd, std::vector<std::string>& names) {
  DIR* d = ::fdopendir(dirFd);
  if (d == nullptr) {
    ::close(dirFd);
    return false;
  }
  errno = 0;
  while (const dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
  }
  const bool ok = errno == 0;
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return ok;
}

bool isTableFile(int dirFd, const std::string& name) {
  struct stat st;
  return name != checksumFileName && ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(st.st_mode);
}

bool tableNames(const std::string& dm, std::vector<std::string>& tables) {
  const int fd = ::open(dm.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const int keep = ::dup(fd);
  if (keep < 0) {
    ::close(fd);
    return false;
  }
  std::vector<std::string> names;
  const bool ok = listDir(fd, names);
  for (const std::string& name : names) {
    if (isTableFile(keep, name)) tables.push_back(name);
  }
  ::close(keep);
  return ok;
}

bool removeBelow(int dirFd);

bool removeEntry(int dirFd, const std::string& name) {
  struct stat st;
  if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (!S_ISDIR(st.st_mode)) return ::unlinkat(dirFd, name.c_str(), 0) == 0;
  // An unpacked directory may come without search or write permission. It
  // was a directory just now, and the scratch directory is ours alone.
  ::fchmodat(dirFd, name.c_str(), S_IRWXU, 0);
  const int sub = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  const bool below = sub >= 0 && removeBelow(sub);
  return ::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) == 0 && below;
}

// Closes dirFd.
bool removeBelow(int dirFd) {
  const int keep = ::dup(dirFd);
  if (keep < 0) {
    ::close(dirFd);
    return false;
  }
  std::vector<std::string> names;
  bool ok = listDir(dirFd, names);
  for (const std::string& name : names) ok = removeEntry(keep, name) && ok;
  ::close(keep);
  return ok;
}

// An archive is whole 512-byte records ending with its end record; the
// reader alone would take a cut-off archive for a whole one, which would
// hide the entries lost. container receives the directory that holds "dm",
// found as the tool finds it.
bool unpack(const std::string& archive, off_t size, const std::string& dir, std::string& container) {
  if (size % RECORDSIZE != 0) return false;
  static bool fsReady = false;
  if (!fsReady) FSinit();
  fsReady = true;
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

bool kd_removeTree(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return ::unlink(path.c_str()) == 0;
  const bool below = removeBelow(fd);
  return ::rmdir(path.c_str()) == 0 && below;
}
