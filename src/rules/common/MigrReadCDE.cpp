/*
 * Finds the node's CDE profile for a four-character tag, reads it into a string and hands the text
 * to the profile parser, logging each step. readProfile does the finding: it takes the directory
 * from the configuration text, sorts its listing, picks the first matching name among the first
 * nameSlots, then does a bounded read. readNumber and readValues run it first and then parse, so
 * the content string holds the text read last. A host refusal goes through answerOfFailure, which
 * turns a reported fault into cdeFailed and anything else into cdeAbsent.
 */
#include "rules/common/MigrReadCDE.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "migrator/MigrCdePath.h"
#include "migrator/MigrFactory.h"
#include "migrator/MigrFileItf.h"
#include "platform/fshost/fs_codes.h"
#include "platform/fshost/fs_hold.h"
#include "platform/fshost/fs_regular.h"
#include "platform/fshost/fs_walk.h"
#include "platform/log/LogStream.h"
#include "platform/nodecls/udro_assert.h"

// Created on the first request by getMigrReadCDEInstance and never freed.
MigrReadCDE* MigrReadCDE::_migrReadCDEInstance = nullptr;

namespace {

// The parser collects its lines instead of logging them; this sends them to the caller's log in
// order.
void writeLines(Ostream& log, const CdeLines& lines) {
  for (const std::string& line : lines) log << line.c_str() << endl;
}

}  // namespace

MigrReadCDE* MigrReadCDE::getMigrReadCDEInstance() {
  if (_migrReadCDEInstance == nullptr) {
    _migrReadCDEInstance = new MigrReadCDE;
    UDRO_PRECONDITION(_migrReadCDEInstance);
    LogStream log;
    log << "Start to apply MigrReadCDE object" << endl;
  }
  return _migrReadCDEInstance;
}

CdeAnswer MigrReadCDE::readProfile(const char* cdeCINSCypher, std::string& content, Ostream& log) {
  MigrFileItf* migFileItfP_l = MigrFactory::getFileInstance();
  UDRO_PRECONDITION(migFileItfP_l != 0);
  std::string directory;
  // Without a resolved path no listing is tried, and the caller falls back to its default.
  if (migrCdeFilePath(migFileItfP_l->getConfigText(), directory) != migrCdePathFound) {
    log << "Read CDE_FILE_PATH information fail!!!" << endl;
    return cdeAbsent;
  }
  log << "Got the CDE file path: " << directory.c_str() << endl;
  // Through the directory the CDE step held, never by its name again; where no step held it, as it
  // is resolved now, once.
  FsDirRef dir = migrCdeDirectoryKept(directory);
  std::vector<FsDirEntry> entries;
  // rc stays 0 when a kept directory exists, so only a freshly resolved directory can fail before
  // the listing.
  int rc = dir == nullptr ? fsNodeDirectory(directory.c_str(), true, dir) : 0;
  if (rc == 0) rc = fsListDir(*dir, entries);
  if (rc != 0) {
    log << "Get CDE file list fail !!!" << endl;
    return answerOfFailure(rc, "Get CDE file list fail !!!", directory);
  }
  std::vector<std::string> fileList;
  for (const FsDirEntry& entry : entries) fileList.push_back(entry.name);
  // Sorting makes the choice independent of the host's listing order: the first match among the
  // first five sorted names wins.
  std::sort(fileList.begin(), fileList.end());
  std::string name;
  if (!getCDEFileName(fileList, cdeCINSCypher, name, log)) {
    log << "Get CDE profile for CINS: " << cdeCINSCypher << " fail!!! " << endl;
    log << "Get CDE profile file fail !!!" << endl;
    return cdeAbsent;
  }
  const std::string path = directory + "/" + name;
  log << "Got CDE path and name: " << path.c_str() << endl;
  FsTarget profile;
  rc = fsTargetAt(dir, name, profile);
  // A missing target is an absent profile, not a host failure, so no report is made.
  if (rc == 0 && profile.kind == FsKind::missing) {
    log << "CDE profile: " << path.c_str() << " doesn't exist " << endl;
    return cdeAbsent;
  }
  // Runs only when the lookup succeeded; a lookup error skips the read and reaches the failure
  // branch with that code.
  if (rc == 0) rc = fsReadFileAt(*dir, name, maxProfileSize, content);
  if (rc != 0) {
    log << "Read CDE profile: " << path.c_str() << " fail!" << endl;
    // A profile over the reader's limit is refused as the reader's own rule, not the host's fault.
    return rc == FS_EFBIG ? cdeAbsent : answerOfFailure(rc, ("Read CDE profile: " + path + " fail!").c_str(), path);
  }
  return cdeFound;
}

// Not a lookup's 0 like the other failures: a default must never pass for the value the host would not give.
CdeAnswer MigrReadCDE::answerOfFailure(int code, const char* text, const std::string& file) {
  // When migrCdeFault makes no report, the failure becomes cdeAbsent and the caller uses its
  // default.
  return migrCdeFault(code, text, file, __FILE__, __LINE__) ? cdeFailed : cdeAbsent;
}

bool MigrReadCDE::getCDEFileName(const std::vector<std::string>& fileList, const char* cdeCINSCypher,
                                 std::string& cdeFileName, Ostream& log) {
  for (std::size_t slot = 0; slot < nameSlots; ++slot) {
    // Slots beyond the listing are tried as empty names, and each one logs the zero-length line
    // and fails; with two files, three such lines follow.
    const std::string name = slot < fileList.size() ? fileList[slot] : std::string();
    if (decodeCDEFileName(name, cdeCINSCypher, log)) {
      cdeFileName = name;
      return true;
    }
  }
  return false;
}

bool MigrReadCDE::decodeCDEFileName(const std::string& cdeFileName, const char* cdeCINSCypher, Ostream& log) {
  if (cdeFileName.empty()) {
    log << "The length of CDE file name is 0 !!! " << endl;
    return false;
  }
  const std::size_t slash = cdeFileName.rfind('/');
  const std::string base = slash == std::string::npos ? cdeFileName : cdeFileName.substr(slash + 1);
  // Only the part after the last slash counts. A 12-character base whose first four characters
  // equal the tag's matches; an 11- or 13-character base never does.
  return base.size() == profileNameLength && std::strncmp(base.c_str(), cdeCINSCypher, 4) == 0;
}

int MigrReadCDE::readNumber(const char* cdeCINSCypher, const char* parameter, d_ULong* pulValue, bool hex,
                            const CdeProfileVariant& variant, std::string& content) {
  UDRO_PRECONDITION(cdeCINSCypher && parameter && pulValue);
  LogStream log;
  // An answer other than found is returned as its int, -1 or 0, before any parsing, so pulValue
  // stays untouched.
  if (const CdeAnswer read = readProfile(cdeCINSCypher, content, log); read != cdeFound) return read;
  CdeLines lines;
  const int found = cdeProfile_readNumber(content, parameter, *pulValue, hex, variant, lines);
  writeLines(log, lines);
  return found;
}

int MigrReadCDE::readValues(const char* cdeCINSCypher, const char* parameterName, const CdeValuesOut& out,
                            unsigned format, const CdeProfileVariant& variant, std::string& content) {
  UDRO_PRECONDITION(cdeCINSCypher && parameterName && out.count);
  LogStream log;
  if (const CdeAnswer read = readProfile(cdeCINSCypher, content, log); read != cdeFound) return read;
  CdeLines lines;
  const int found = cdeProfile_readValues(content, parameterName, out, format, variant, lines);
  writeLines(log, lines);
  return found;
}

int MigrReadCDE::GetParamValueFromCDEProfile(const char* cdeCINSCypher, const char* parameter, d_ULong* pulValue,
                                             bool hex) {
  return readNumber(cdeCINSCypher, parameter, pulValue, hex, cdeMgslVariant, contentCDE_m);
}

int MigrReadCDE::GetParamValueFromCDEProfile(const char* cdeCINSCypher, const char* parameterName,
                                             char (*pValueString)[cdeWordSlot], d_ULong* valueStringLen,
                                             d_ULong* pUlDigit, d_ULong* pUlParaNum, unsigned format) {
  const CdeValuesOut out = {pValueString, valueStringLen, pUlDigit, pUlParaNum};
  return readValues(cdeCINSCypher, parameterName, out, format, cdeMgslVariant, contentCDE_m);
}
