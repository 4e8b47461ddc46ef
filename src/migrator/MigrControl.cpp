#include "migrator/MigrControl.h"

#include <cstring>

#include "migrator/MigrConfig.h"
#include "migrator/MigrErrors.h"
#include "migrator/MigrFSProxy.h"
#include "platform/fsapi/fs_replace.h"
#include "platform/fsapi/fsapi.h"

namespace {

const char* const openText = "Could NOT open the configuration file";
const char* const corruptedText = "Configuration file is corrupted";
const char* const closeText = "Could NOT close the configuration file";
const char* const writeText = "Could NOT write to the the configuration file";

void tagFault(const char* text) { migrFatal(MIGR_ERR_CONFIG_FILE, __FILE__, __LINE__, text); }

// The line end right at pos, if any: its length.
std::size_t lineEndAt(const std::string& text, std::size_t pos) {
  if (text.compare(pos, 2, "\r\n") == 0) return 2;
  return text.compare(pos, 1, "\n") == 0 ? 1 : 0;
}

}  // namespace

MigrControl::MigrControl(const std::string& runKey) : runKey_m(runKey) {}

MigrControl::~MigrControl() = default;

void MigrControl::updateCommandTags(const std::string& file, const std::string& nt, const std::string& ext,
                                    const std::string& chain, const std::string& loopback) {
  const struct {
    const char* tag;
    const std::string& value;
  } tags[] = {{"EXT", ext}, {"CHAIN", chain}, {"NT", nt}, {"LOOPBACK", loopback}};
  MigrConfig::setConfigFielName(file.c_str());
  MigrConfig* reader = MigrConfig::getFileInstance();
  for (const auto& t : tags) {
    char present[tagValueSize + 1] = "";
    const bool presentRead = reader->readMyCmdLine(t.tag, present, tagValueSize);
    int deleted = tagNotFound;
    if (presentRead && t.value != present) deleted = deleteCommandTags(file, t.tag, present);
    if (deleted != tagCommentedOut && !t.value.empty() && t.value != present) writeCommandTags(file, t.tag, t.value);
  }
  reader->refreshBuffer();
}

int MigrControl::deleteCommandTags(const std::string& file, const std::string& tag, const std::string& presentValue) {
  std::string text;
  if (!readConfiguration(file, text)) return tagNotFound;
  const std::size_t at = MigrConfig::findKeyword(text, tag);
  if (at == std::string::npos) return tagNotFound;
  if (at > 0 && text[at - 1] == '#') return tagCommentedOut;
  std::size_t end = text.find_first_not_of(' ', at + tag.size());
  if (end == std::string::npos) end = text.size();
  if (text.compare(end, presentValue.size(), presentValue) == 0) end += presentValue.size();
  end += lineEndAt(text, end);
  replaceConfiguration(file, text.substr(0, at) + text.substr(end));
  return tagDeleted;
}

void MigrControl::writeCommandTags(const std::string& file, const std::string& tag, const std::string& value) {
  std::string text;
  if (!readConfiguration(file, text)) return;
  std::size_t end = MigrConfig::findPathBlockEnd(text);
  if (end == std::string::npos) {
    tagFault(corruptedText);
    return;
  }
  end += std::strlen(MigrConfig::endMarker);
  replaceConfiguration(file, text.substr(0, end) + "\n" + tag + " " + value + text.substr(end));
}

bool MigrControl::readConfiguration(const std::string& file, std::string& text) {
  int fd = FSopen(file.c_str(), FS_O_RDONLY, 0);
  if (fd < 0) {
    tagFault(openText);
    return false;
  }
  FSclose(fd);
  if (MigrFSProxy::instance()->readFile(file, text) < 0) {
    tagFault(corruptedText);
    return false;
  }
  return true;
}

void MigrControl::replaceConfiguration(const std::string& file, const std::string& text) {
  switch (fsHostReplaceText(file, text)) {
    case FsReplaceResult::done: break;
    case FsReplaceResult::openFailed: tagFault(openText); return;
    case FsReplaceResult::writeFailed: tagFault(writeText); return;
    case FsReplaceResult::closeFailed: tagFault(closeText); return;
  }
  FSsync();
}
