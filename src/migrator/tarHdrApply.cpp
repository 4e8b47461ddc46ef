// Applying one valid header below the target directory.
#include <cerrno>
#include <cstring>
#include <utility>

#include "migrator/tarHdr.h"
#include "migrator/tarHost.h"
#include "migrator/tarUtils.h"
#include "platform/fshost/fs_codes.h"
#include "platform/fshost/fs_error_text.h"
#include "platform/trace/Ostream.h"

namespace {

// Flags extracted as a plain file without a word; any other flag but '1' and
// '5' warns first and is then extracted the same way.
const char plainTypes[] = {'\0', '0', '3', '4', '6'};

bool isPlainType(char type) { return std::memchr(plainTypes, type, sizeof plainTypes) != nullptr; }

// The parent of a relative path and its last component.
void splitPath(const std::string& rel, std::string& parent, std::string& name) {
  std::size_t slash = rel.rfind('/');
  parent = slash == std::string::npos ? std::string() : rel.substr(0, slash);
  name = slash == std::string::npos ? rel : rel.substr(slash + 1);
}

// Why an entry could not be applied, for the operator, and the host's code
// where the host refused a call (0 where the entry itself was refused).
struct ApplyFailure {
  std::string& why;
  int& hostCode;
};

int hostRefused(ApplyFailure fail, int code, std::string why) {
  fail.why = std::move(why);
  fail.hostCode = code;
  return C_tarHdr::APPLY_FAILED;
}

int creationError(const C_tarTargetDir& target, const std::string& rel, int code, ApplyFailure fail) {
  tar::out << "ERROR - C_tarHdr::createFileForHdr: Error " << code << " in creating " << target.baseDir().c_str()
           << rel.c_str() << endl;
  return hostRefused(fail, code, fsErrorText(code));
}

int openParent(C_tarTargetDir& target, const std::string& rel, FsDirRef& dir, std::string& name, ApplyFailure fail) {
  std::string parent;
  splitPath(rel, parent, name);
  int rc = target.openDir(parent, dir);
  if (rc == 0) return 0;
  tar::out << "ERROR - C_tarHdr::createFileForHdr:Could not create/open " << target.baseDir().c_str()
           << parent.c_str() << " - fd = " << rc << endl;
  return hostRefused(fail, rc, "directory " + parent + ": " + fsErrorText(rc));
}

int makeDirectory(C_tarTargetDir& target, const std::string& rel, unsigned mode, ApplyFailure fail) {
  std::string parent, name;
  splitPath(rel, parent, name);
  FsDirRef dir;
  int rc = target.openDir(parent, dir);
  if (rc == 0) rc = C_tarTargetDir::makeDir(dir, name, mode);
  if (rc == -EEXIST) return hostRefused(fail, 0, "something other than a directory has the name");
  return rc == 0 ? 0 : creationError(target, rel, rc, fail);
}

// The refusals of the file layer's rules, not the host's: a file of the run,
// anything but a regular file, a file its owner may not write.
bool refusedByRule(int rc, const char* runRole) {
  return runRole != nullptr || rc == FS_ENOTREG || rc == -EACCES || rc == -EPERM;
}

int createRegular(C_tarTargetDir& target, const std::string& rel, FsSafeFile& file, ApplyFailure fail) {
  FsDirRef dir;
  std::string name;
  if (openParent(target, rel, dir, name, fail) != 0) return C_tarHdr::APPLY_FAILED;
  // An entry's name is the archive's, not the operator's: it never writes over
  // a file of the run, nor through what is no regular file.
  const char* runRole = nullptr;
  int rc = C_tarTargetDir::createFile(dir, name, file, &runRole);
  if (rc != 0) {
    tar::out << "ERROR: C_tarHdr::createFileForHdr: Failed to open file: " << target.baseDir().c_str()
             << rel.c_str() << " - Err: " << rc << endl;
    return hostRefused(fail, refusedByRule(rc, runRole) ? 0 : rc,
                       runRole != nullptr ? std::string("is also ") + runRole : fsErrorText(rc));
  }
  target.remember(rel);
  return 0;
}

int linkError(const std::string& linkName, ApplyFailure fail) {
  tar::out << "ERROR - C_tarHdr::createFileForHdr: cannot copy link target " << linkName.c_str() << endl;
  return hostRefused(fail, 0, "hard link to " + linkName + ", no file the archive gave before");
}

// A hard link becomes a copy of a file this archive has already given.
int copyLink(C_tarTargetDir& target, const std::string& rel, const std::string& linkName, ApplyFailure fail) {
  std::string source;
  if (!C_tarHdr::normaliseName(linkName, source) || !target.extracted(source)) return linkError(linkName, fail);
  if (source == rel) return 0;
  FsDirRef dir;
  int from;
  std::string name;
  if (openParent(target, source, dir, name, fail) != 0) return C_tarHdr::APPLY_FAILED;
  // The file this archive gave there, gone or changed into something else since, or one the host would not open.
  if (const int opened = C_tarTargetDir::openFile(dir, name, from)) {
    const bool gone = refusedByRule(opened, nullptr) || opened == -ENOENT || opened == -ELOOP;
    return gone ? linkError(linkName, fail) : creationError(target, source, opened, fail);
  }
  FsSafeFile to;
  int rc = createRegular(target, rel, to, fail);
  if (rc == 0) {
    rc = C_tarTargetDir::copyData(from, to);
    if (rc == 0) rc = to.finish();
    if (rc != 0) rc = creationError(target, rel, rc, fail);
  }
  static_cast<void>(fsCloseHost(from));  // only read from: its close loses nothing
  return rc;
}

}  // namespace

bool C_tarHdr::isDirEntry(const T_tarEntry& entry) {
  bool endsWithSlash = !entry.name.empty() && entry.name.back() == '/';
  return entry.typeflag == '5' || (entry.typeflag != '1' && endsWithSlash);
}

int C_tarHdr::createFileForHdr(C_tarTargetDir& target, const T_tarEntry& entry, FsSafeFile& file,
                               unsigned char& isDir, std::string* reason, int* hostCode) {
  std::string ignored;
  int noCode = 0;
  std::string& why = reason != nullptr ? *reason : ignored;
  const ApplyFailure fail{why, hostCode != nullptr ? *hostCode : noCode};
  fail.hostCode = 0;
  file.abandon();
  isDir = 0;
  std::string rel;
  bool safe = normaliseName(entry.name, rel);
  char type = entry.typeflag;
  if (safe && type != '1' && type != '5' && !isPlainType(type)) {
    tar::out << "WARNING - C_tarHdr::processHeader: " << entry.name.c_str()
             << " has unknown file type, Extract as normal file" << endl;
  }
  isDir = isDirEntry(entry);
  if (safe && !isDir && rel.empty()) safe = false;  // a file cannot be the base itself
  if (!safe) {
    tar::out << "ERROR - C_tarHdr::createFileForHdr: unsafe entry name " << entry.name.c_str() << endl;
    why = "unsafe name (empty, or leaving the directory through \"..\")";
    return UNSAFE_NAME;
  }
  if (isDir) return rel.empty() ? 0 : makeDirectory(target, rel, entry.mode, fail);
  if (type == '1') return copyLink(target, rel, entry.linkName, fail);
  return createRegular(target, rel, file, fail);
}
