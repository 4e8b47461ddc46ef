// Applying one valid header below the target directory.
#include <cerrno>
#include <cstring>

#include "migrator/tarHdr.h"
#include "migrator/tarHost.h"
#include "migrator/tarUtils.h"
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

int creationError(const C_tarTargetDir& target, const std::string& rel, int code) {
  tar::out << "ERROR - C_tarHdr::createFileForHdr: Error " << code << " in creating " << target.baseDir().c_str()
           << rel.c_str() << endl;
  return C_tarHdr::APPLY_FAILED;
}

int openParent(C_tarTargetDir& target, const std::string& rel, int& dirFd, std::string& name) {
  std::string parent;
  splitPath(rel, parent, name);
  int rc = target.openDir(parent, dirFd);
  if (rc == 0) return 0;
  tar::out << "ERROR - C_tarHdr::createFileForHdr:Could not create/open " << target.baseDir().c_str()
           << parent.c_str() << " - fd = " << rc << endl;
  return C_tarHdr::APPLY_FAILED;
}

int makeDirectory(C_tarTargetDir& target, const std::string& rel, unsigned mode) {
  std::string parent, name;
  splitPath(rel, parent, name);
  int dirFd;
  int rc = target.openDir(parent, dirFd);
  if (rc == 0) rc = C_tarTargetDir::makeDir(dirFd, name, mode);
  if (rc == -EEXIST) return C_tarHdr::APPLY_FAILED;  // something other than a directory is there
  return rc == 0 ? 0 : creationError(target, rel, rc);
}

int createRegular(C_tarTargetDir& target, const std::string& rel, int& fd) {
  int dirFd;
  std::string name;
  if (openParent(target, rel, dirFd, name) != 0) return C_tarHdr::APPLY_FAILED;
  int rc = C_tarTargetDir::createFile(dirFd, name, fd);
  if (rc != 0) {
    tar::out << "ERROR: C_tarHdr::createFileForHdr: Failed to open file: " << target.baseDir().c_str()
             << rel.c_str() << " - Err: " << rc << endl;
    return C_tarHdr::APPLY_FAILED;
  }
  target.remember(rel);
  return 0;
}

int linkError(const std::string& linkName) {
  tar::out << "ERROR - C_tarHdr::createFileForHdr: cannot copy link target " << linkName.c_str() << endl;
  return C_tarHdr::APPLY_FAILED;
}

// A hard link becomes a copy of a file this archive has already given.
int copyLink(C_tarTargetDir& target, const std::string& rel, const std::string& linkName) {
  std::string source;
  if (!C_tarHdr::normaliseName(linkName, source) || !target.extracted(source)) return linkError(linkName);
  if (source == rel) return 0;
  int dirFd, from, to;
  std::string name;
  if (openParent(target, source, dirFd, name) != 0) return C_tarHdr::APPLY_FAILED;
  if (C_tarTargetDir::openFile(dirFd, name, from) != 0) return linkError(linkName);
  int rc = createRegular(target, rel, to);
  if (rc == 0) {
    rc = C_tarTargetDir::copyData(from, to);
    TarHost::close(to);
    if (rc != 0) rc = creationError(target, rel, rc);
  }
  TarHost::close(from);
  return rc;
}

}  // namespace

bool C_tarHdr::isDirEntry(const T_tarEntry& entry) {
  bool endsWithSlash = !entry.name.empty() && entry.name.back() == '/';
  return entry.typeflag == '5' || (entry.typeflag != '1' && endsWithSlash);
}

int C_tarHdr::createFileForHdr(C_tarTargetDir& target, const T_tarEntry& entry, int& fd, unsigned char& isDir) {
  fd = -1;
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
    return UNSAFE_NAME;
  }
  if (isDir) return rel.empty() ? 0 : makeDirectory(target, rel, entry.mode);
  if (type == '1') return copyLink(target, rel, entry.linkName);
  return createRegular(target, rel, fd);
}
