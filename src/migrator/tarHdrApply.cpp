// Applying one valid header below the target directory.
#include <cerrno>
#include <cstring>

#include "migrator/tarHdr.h"
#include "migrator/tarHost.h"
#include "migrator/tarUtils.h"
#include "platform/fsapi/fs_error_text.h"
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

int creationError(const C_tarTargetDir& target, const std::string& rel, int code, std::string& why) {
  tar::out << "ERROR - C_tarHdr::createFileForHdr: Error " << code << " in creating " << target.baseDir().c_str()
           << rel.c_str() << endl;
  why = fsErrorText(code);
  return C_tarHdr::APPLY_FAILED;
}

int openParent(C_tarTargetDir& target, const std::string& rel, FsDirRef& dir, std::string& name, std::string& why) {
  std::string parent;
  splitPath(rel, parent, name);
  int rc = target.openDir(parent, dir);
  if (rc == 0) return 0;
  tar::out << "ERROR - C_tarHdr::createFileForHdr:Could not create/open " << target.baseDir().c_str()
           << parent.c_str() << " - fd = " << rc << endl;
  why = "directory " + parent + ": " + fsErrorText(rc);
  return C_tarHdr::APPLY_FAILED;
}

int makeDirectory(C_tarTargetDir& target, const std::string& rel, unsigned mode, std::string& why) {
  std::string parent, name;
  splitPath(rel, parent, name);
  FsDirRef dir;
  int rc = target.openDir(parent, dir);
  if (rc == 0) rc = C_tarTargetDir::makeDir(dir, name, mode);
  if (rc == -EEXIST) {
    why = "something other than a directory has the name";
    return C_tarHdr::APPLY_FAILED;
  }
  return rc == 0 ? 0 : creationError(target, rel, rc, why);
}

int createRegular(C_tarTargetDir& target, const std::string& rel, FsSafeFile& file, std::string& why) {
  FsDirRef dir;
  std::string name;
  if (openParent(target, rel, dir, name, why) != 0) return C_tarHdr::APPLY_FAILED;
  // An entry's name is the archive's, not the operator's: it never writes over
  // a file of the run, nor through what is no regular file.
  const char* runRole = nullptr;
  int rc = C_tarTargetDir::createFile(dir, name, file, &runRole);
  if (rc != 0) {
    tar::out << "ERROR: C_tarHdr::createFileForHdr: Failed to open file: " << target.baseDir().c_str()
             << rel.c_str() << " - Err: " << rc << endl;
    why = runRole != nullptr ? std::string("is also ") + runRole : fsErrorText(rc);
    return C_tarHdr::APPLY_FAILED;
  }
  target.remember(rel);
  return 0;
}

int linkError(const std::string& linkName, std::string& why) {
  tar::out << "ERROR - C_tarHdr::createFileForHdr: cannot copy link target " << linkName.c_str() << endl;
  why = "hard link to " + linkName + ", no file the archive gave before";
  return C_tarHdr::APPLY_FAILED;
}

// A hard link becomes a copy of a file this archive has already given.
int copyLink(C_tarTargetDir& target, const std::string& rel, const std::string& linkName, std::string& why) {
  std::string source;
  if (!C_tarHdr::normaliseName(linkName, source) || !target.extracted(source)) return linkError(linkName, why);
  if (source == rel) return 0;
  FsDirRef dir;
  int from;
  std::string name;
  if (openParent(target, source, dir, name, why) != 0) return C_tarHdr::APPLY_FAILED;
  if (C_tarTargetDir::openFile(dir, name, from) != 0) return linkError(linkName, why);
  FsSafeFile to;
  int rc = createRegular(target, rel, to, why);
  if (rc == 0) {
    rc = C_tarTargetDir::copyData(from, to);
    if (rc == 0) rc = to.finish();
    if (rc != 0) rc = creationError(target, rel, rc, why);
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
                               unsigned char& isDir, std::string* reason) {
  std::string ignored;
  std::string& why = reason != nullptr ? *reason : ignored;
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
  if (isDir) return rel.empty() ? 0 : makeDirectory(target, rel, entry.mode, why);
  if (type == '1') return copyLink(target, rel, entry.linkName, why);
  return createRegular(target, rel, file, why);
}
