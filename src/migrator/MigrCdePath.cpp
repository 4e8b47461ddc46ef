/*
 * Takes the CDE_FILE_PATH value out of the configuration text, sorts file-API failure codes into
 * absence and host refusal, and reports a refusal as fatal. It also keeps one resolved directory
 * handle together with the spelling it was resolved under. The parser and the kept directory share
 * no state. The kept slot is a single process-wide entry, so each keep replaces the one before.
 */
#include "migrator/MigrCdePath.h"

#include <cstring>

#include "migrator/MigrConfig.h"
#include "migrator/MigrErrors.h"
#include "platform/fshost/fs_codes.h"
#include "platform/fshost/fs_error_text.h"

MigrCdePathResult migrCdeFilePath(const std::string& configText, std::string& directory) {
  const std::size_t at = MigrConfig::findKeyword(configText, cdeFilePathKeyword);
  if (at == std::string::npos || (at > 0 && configText[at - 1] == '#')) return migrCdePathMissing;
  std::size_t start = configText.find_first_not_of(" \t", at + std::strlen(cdeFilePathKeyword));
  if (start == std::string::npos) start = configText.size();
  std::size_t end = configText.find_first_of("\r\n", start);
  if (end == std::string::npos) end = configText.size();
  // The limit is checked before trailing white space is dropped, so trailing blanks count. For
  // example, 1020 characters and 3 blanks make 1023, which is too long.
  if (end - start > cdeFilePathMaxLength) return migrCdePathTooLong;
  std::string value = configText.substr(start, end - start);
  const std::size_t last = value.find_last_not_of(" \t\v\f");
  value.erase(last == std::string::npos ? 0 : last + 1);
  directory = value;
  return migrCdePathFound;
}

bool migrCdeHostFault(int code) {
  // Codes of 0 or above are never faults. Absence and refused kinds are told apart by comparing
  // the negative code with the FS_ constants.
  return code < 0 && code != FS_ENOENT && code != FS_ENOTDIR && code != FS_ENOTREG && code != FS_ELOOP;
}

bool migrCdeFault(int code, const char* text, const std::string& file, const char* source, int line) {
  if (!migrCdeHostFault(code)) return false;
  migrFatal(MIGR_ERR_FILE_PROXY, source, line, text, file + ": " + fsErrorText(code));
  return true;
}

namespace {

struct KeptCdeDirectory {
  std::string spelling;
  FsDirRef dir;
};

// Never destroyed: a rule may read a profile as late as the run's end.
KeptCdeDirectory& kept() {
  static auto* const directory = new KeptCdeDirectory;
  return *directory;
}

}  // namespace

void migrCdeDirectoryKeep(const std::string& spelling, const FsDirRef& dir) { kept() = KeptCdeDirectory{spelling, dir}; }

FsDirRef migrCdeDirectoryKept(const std::string& spelling) {
  return kept().spelling == spelling ? kept().dir : nullptr;
}
