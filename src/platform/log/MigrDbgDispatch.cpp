#include "platform/log/MigrDbgDispatch.h"

#include <cctype>

#include "platform/log/MigrDbgBase.h"
#include "platform/common/dbg_output.h"
#include "platform/nodecls/udro_assert.h"

namespace {

const char* const noSuchModule = "%s: No such module registered\n\r";
// The module list prints four names on its first row and five on each other.
constexpr int namesPerRow = 5;

// Word routines take this index: past the module name, or past the module
// name and the command word.
constexpr int indexInsideModule = 1;
constexpr int indexFromTopLevel = 2;

}  // namespace

MigrDbgDispatch* MigrDbgDispatch::instance_m = nullptr;

MigrDbgDispatch* MigrDbgDispatch::getInstance() {
  if (instance_m == nullptr) instance_m = new MigrDbgDispatch;
  UDRO_PRECONDITION(instance_m != nullptr);
  return instance_m;
}

// The process's dispatcher is never destroyed; another one takes its entries along.
MigrDbgDispatch::~MigrDbgDispatch() {
  for (int i = 0; i < moduleCount(); ++i) delete static_cast<MigrDbgBase*>(dbgApplication_m[i]);
}

void MigrDbgDispatch::dbgLink(const char* cmd, help_proc_type help_proc, cmd_proc_type cmd_proc) {
  UDRO_PRECONDITION(cmd != nullptr);
  UDRO_PRECONDITION(help_proc != nullptr);
  UDRO_PRECONDITION(cmd_proc != nullptr);
  MigrDbgBase* entry = new MigrDbgBase(cmd, help_proc, cmd_proc);
  UDRO_PRECONDITION(entry != nullptr);
  dbgApplication_m.push_back(entry);
}

const MigrDbgBase& MigrDbgDispatch::module(int i) const {
  return *static_cast<const MigrDbgBase*>(dbgApplication_m[i]);
}

bool MigrDbgDispatch::dbgInput(char* line) {
  const bool topLevel = moduleName_m.empty();
  std::string word0;
  if (!getSubstrings(line, word0, 0)) {
    prompt();
    return true;
  }
  std::string word = topLevel ? word0 : moduleName_m;
  strTolower(word);
  if (topLevel && word == "exit") return false;
  if (topLevel && word == "help") {
    topLevelHelp(line);
  } else if (!walkModules(line, word)) {
    dbg_printf(noSuchModule, word.c_str());
  }
  prompt();
  return true;
}

void MigrDbgDispatch::topLevelHelp(const char* line) const {
  std::string topic;
  if (!getSubstrings(line, topic, 1) || topic == "all") {
    listModules();
    return;
  }
  for (int i = 0; i < moduleCount(); ++i) {
    if (module(i).getAppName() == topic) {
      module(i).execHelp();
      return;
    }
  }
  dbg_printf(noSuchModule, topic.c_str());
}

void MigrDbgDispatch::listModules() const {
  dbg_printf("Following topics are available :\n\r");
  for (int i = 0; i < moduleCount(); ++i) {
    if ((i + 1) % namesPerRow == 0) dbg_printf("\n\r");
    dbg_printf("%-12s", module(i).getAppName().c_str());
  }
  dbg_printf("\n\r\n\r");
}

// Inside a module the command word is the line's first word; from the top
// level it is the word after the module name, and the module name alone
// enters the module. "help" reaches every module of the name, anything else
// only the first.
bool MigrDbgDispatch::walkModules(char* line, const std::string& word) {
  const bool topLevel = moduleName_m.empty();
  std::string command;
  const bool hasCommand = getSubstrings(line, command, topLevel ? 1 : 0) != 0;
  bool found = false;
  for (int i = 0; i < moduleCount(); ++i) {
    const MigrDbgBase& m = module(i);
    if (m.getAppName() != word) continue;
    found = true;
    if (!hasCommand) {
      moduleName_m = word;
      break;
    }
    if (!topLevel && command == "exit") {
      moduleName_m.clear();
      break;
    }
    if (command == "help") {
      m.execHelp();
      continue;
    }
    int index = topLevel ? indexFromTopLevel : indexInsideModule;
    m.execDbgRoutine(line, &index, &command[0]);
    break;
  }
  return found;
}

void MigrDbgDispatch::prompt() const { dbg_printf("%s", (moduleName_m + ">").c_str()); }

bool MigrDbgDispatch::ISGRAPH(char c) {
  const signed char code = static_cast<signed char>(c);
  return code > 32 && code != 127;
}

int MigrDbgDispatch::getSubstrings(const char* str1, std::string& str2, int nr) {
  const char* p = str1;
  for (int n = 0;; ++n) {
    while (*p != '\0' && !ISGRAPH(*p)) ++p;
    if (*p == '\0') return 0;
    const char* start = p;
    while (ISGRAPH(*p)) ++p;
    if (n == nr) {
      str2.assign(start, static_cast<std::size_t>(p - start));
      return 1;
    }
  }
}

void MigrDbgDispatch::strTolower(std::string& text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}
