#include "migrator/MigrOptions.h"

#include <array>
#include <cerrno>
#include <cstring>

#include "migrator/MigrFSProxy.h"
#include "migrator/MigrUsage.h"
#include "platform/common/run_key.h"
#include "platform/fshost/fs_error_text.h"
#include "platform/fshost/fs_runfiles.h"
#include "platform/fshost/fs_target.h"
#include "platform/fsapi/fsapi.h"

std::string cmdFile;
std::string cfgFile;
std::string inputFile;
std::string outputFile;
std::string logFile;
std::string fromVersion;
std::string toVersion;
std::string databaseName;
std::string nt;
std::string chain;
std::string ext;
std::string loopback;
bool nceFlag = false;
int capFlag = 0;
int trcFlag = 0;
int logAppend = 0;
int interactiveMode = 0;
bool logNamedByTool = true;
std::string applicationName;

namespace {

const char* const noFileGiven = "EMPTY";
// The command file's words were read: the run reads that file.
bool commandFileRead = false;
const char* const whiteSpace = " \t\r\n\v\f";

constexpr std::size_t maxFileNameLength = 1023;
constexpr std::size_t maxShortValueLength = 19;
constexpr std::size_t maxLoopbackLength = 9;
constexpr unsigned ownerRead = 0400;

// What an option's value must satisfy. No name of a file, no database name
// and no tag value holds a control character (characterRules).
enum class Check {
  none,
  readableFile,  // exists, owner may read, fits the name limit
  writableFile,  // owner may write when it exists, fits the name limit, a regular file when it exists
  logFile,       // the same, or a character device such as /dev/null
  databaseName,  // fits: it is a line of the container's "config"
  version,       // fits
  tagValue,      // fits, and no blank: it goes into the configuration file
};

enum class Kind { cmdfile, value, flag, help, version };

struct OptionRow {
  const char* word;
  Kind kind;
  std::string* value;  // Kind::value
  Check check;
  std::size_t maxLength;
  bool setsNce;
  int* flag;  // Kind::flag
};

// Compared in this order; the first whole-word match wins.
const OptionRow optionTable[] = {
    {"-cmdfile", Kind::cmdfile, &cmdFile, Check::readableFile, maxFileNameLength, false, nullptr},
    {"-cfg", Kind::value, &cfgFile, Check::readableFile, maxFileNameLength, false, nullptr},
    {"-in", Kind::value, &inputFile, Check::readableFile, maxFileNameLength, false, nullptr},
    {"-out", Kind::value, &outputFile, Check::writableFile, maxFileNameLength, false, nullptr},
    {"-log", Kind::value, &logFile, Check::logFile, maxFileNameLength, false, nullptr},
    {"-name", Kind::value, &databaseName, Check::databaseName, maxShortValueLength, false, nullptr},
    {"-from", Kind::value, &fromVersion, Check::version, maxShortValueLength, false, nullptr},
    {"-to", Kind::value, &toVersion, Check::version, maxShortValueLength, false, nullptr},
    {"-nt", Kind::value, &nt, Check::tagValue, maxShortValueLength, true, nullptr},
    {"-chain", Kind::value, &chain, Check::tagValue, maxShortValueLength, true, nullptr},
    {"-ext", Kind::value, &ext, Check::tagValue, maxShortValueLength, true, nullptr},
    {"-cap", Kind::flag, nullptr, Check::none, 0, false, &capFlag},
    {"-trc", Kind::flag, nullptr, Check::none, 0, false, &trcFlag},
    {"-help", Kind::help, nullptr, Check::none, 0, false, nullptr},
    {"-append", Kind::flag, nullptr, Check::none, 0, false, &logAppend},
    {"-dbg", Kind::flag, nullptr, Check::none, 0, false, &interactiveMode},
    {"-ver", Kind::version, nullptr, Check::none, 0, false, nullptr},
    {"-loopback", Kind::value, &loopback, Check::tagValue, maxLoopbackLength, false, nullptr},
};

const OptionRow* findOption(const std::string& word) {
  for (const OptionRow& row : optionTable) {
    if (word == row.word) return &row;
  }
  return nullptr;
}

MigrCmdOutcome usageError(const std::string& message) {
  return MigrCmdOutcome{true, MIGR_USAGE_STATUS, message + usageText(applicationName)};
}

MigrCmdOutcome carryOn() { return MigrCmdOutcome{}; }

// " [ERROR] <who><separator><what> for <option>.\n"
std::string optionError(const std::string& who, const char* separator, const char* what, const char* option) {
  return " [ERROR] " + who + separator + what + " for " + option + ".\n";
}

// 1 with st set, or the file API's code of the failed stat.
int statFile(const std::string& name, t_stat& st) { return FSstat(name.c_str(), &st); }

// How the run writes a file of its own: not at all (a file it reads), as a
// stream (the log, the trace), or replacing it by one made beside it (the
// output archive).
enum class Writes { no, stream, replacing };

// Every file the run reads or writes by a name it was given or chose itself.
enum RunFileIndex { runIn, runCfg, runCmd, runOut, runLog, runTrace, runZone, runFileCount };

// The run's files as the gate resolved them (fs_target.h), each once, before
// any work: a name given when its option is read, a name the tool chose
// when the checks reach it; the checks below and the file layer's list of
// the run's files (noteRunFiles) judge these, and the writers write through
// them. Never destroyed: the list outlives the parse.
struct ResolvedFile {
  FsTarget target;
  int refusal = 0;  // the gate's answer when it was resolved
  bool resolved = false;
};
std::array<ResolvedFile, runFileCount>& runTargets() {
  static auto* const targets = new std::array<ResolvedFile, runFileCount>();
  return *targets;
}

void resolveRunFile(RunFileIndex index, const std::string& name, FsLinks links) {
  ResolvedFile& file = runTargets()[index];
  file.refusal = fsResolveTarget(name, links, file.target);
  file.resolved = true;
}

// Why the run may not write the file at the target, judged by the file
// layer's one gate (fs_target.h) as every writer's name is: "" when it may.
// A name the operator gave names its option (option); one the tool chose
// itself is named alone. The archive replaces only a regular file (the one
// a link names), and the log and the trace would block on a FIFO; a link
// that names nothing names no file to write. A directory that is missing or
// takes no new file is refused here too, not found only once the archive is
// written at the run's end (status 3 there): the run must not do its work for nothing.
int writerCheck(const ResolvedFile& file, Writes writes, bool devicesToo) {
  if (file.refusal != 0) return file.refusal;
  return fsTargetWritable(file.target, writes == Writes::replacing ? FsWriteWay::replacing : FsWriteWay::inPlace,
                          devicesToo);
}

bool permissionRefused(const ResolvedFile& file, int rc) {
  return rc == -EACCES && file.target.kind == FsKind::regular;
}

std::string writerRefusal(const std::string& name, const char* option, int rc, bool permission) {
  const std::string why = permission ? "Invalid file permission" : fsErrorText(rc);
  // The permission is the option's own check, named by the option as its other checks are.
  if (option != nullptr) return optionError(permission ? option : name, " : ", why.c_str(), option);
  return " [ERROR] " + name + " : " + why + ".\n";
}

// A control character (a line end, a tab, any byte below a blank, DEL) would
// split the log's lines, the container's "config" or the configuration's tag
// lines: such a value is refused with the check's text, a blank too where
// blankToo.
const struct {
  Check check;
  const char* invalid;
  bool blankToo;
} characterRules[] = {
    {Check::readableFile, "Invalid file name", false},
    {Check::writableFile, "Invalid file name", false},
    {Check::logFile, "Invalid file name", false},
    {Check::databaseName, "Invalid database name", false},
    {Check::tagValue, "Invalid value", true},
};

bool hasBadCharacter(const std::string& value, bool blankToo) {
  for (char c : value) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < ' ' || u == 0x7F || (blankToo && u == ' ')) return true;
  }
  return false;
}

std::string characterRefusal(const OptionRow& row, const std::string& who, const std::string& value) {
  for (const auto& rule : characterRules) {
    if (rule.check == row.check && hasBadCharacter(value, rule.blankToo))
      return optionError(who, " :", rule.invalid, row.word);
  }
  return "";
}

// The message for a value that fails the row's check; "" when it passes.
// who is the word the message names (the option itself, except for -cmdfile).
std::string checkValue(const OptionRow& row, const std::string& who, const std::string& value) {
  if (std::string refusal = characterRefusal(row, who, value); !refusal.empty()) return refusal;
  t_stat st;
  switch (row.check) {
    case Check::none:
      return "";
    case Check::readableFile:
      // The host's reason follows on a line of its own, a missing file's too: the operator sees why.
      if (const int rc = statFile(value, st); rc != 1)
        return optionError(who, " : ", "Bad file name", row.word) + fsNamedErrorText(value, rc) + "\n";
      // Named by its path: a device or FIFO would be read for ever, so the
      // operator must see which of the names it was.
      if ((st.st_mode & FS_S_IFMT) != FS_S_IFREG) return optionError(value, " : ", "not a regular file", row.word);
      if ((st.st_mode & ownerRead) == 0) return optionError(who, " : ", "Invalid file permission", row.word);
      if (value.size() > row.maxLength) return optionError(who, " : ", "File name too big", row.word);
      return "";
    case Check::writableFile:
    case Check::logFile: {
      const bool log = row.check == Check::logFile;
      const RunFileIndex index = log ? runLog : runOut;
      resolveRunFile(index, value, FsLinks::follow);
      const ResolvedFile& file = runTargets()[index];
      const int rc = writerCheck(file, log ? Writes::stream : Writes::replacing, log);
      if (permissionRefused(file, rc)) return writerRefusal(value, row.word, rc, true);
      if (value.size() > row.maxLength) return optionError(who, " :", "File name too big", row.word);
      // A log the gate refuses otherwise is one that cannot be opened: the
      // early log says so in its own words, before any work.
      if (log || rc == 0) return "";
      return writerRefusal(value, row.word, rc, false);
    }
    case Check::databaseName:
      return value.size() > row.maxLength ? optionError(who, " :", "Database name too big", row.word) : "";
    case Check::version:
      return value.size() > row.maxLength ? optionError(who, " :", "Version string too big", row.word) : "";
    case Check::tagValue:
      return value.size() > row.maxLength ? optionError(who, " :", "Value too big", row.word) : "";
  }
  return "";
}

// The command file's words, split at any white space.
MigrCmdOutcome readCommandFile(const std::string& file, std::vector<std::string>& words) {
  std::string content;
  const int rc = MigrFSProxy::instance()->readFile(file, content);
  // A file that is no regular one (a link to a device, say) is refused by
  // its kind, and the operator is told so.
  const std::string why = rc == FS_ENOTREG ? ": not a regular file" : "";
  // Any other failure's reason follows on a line of its own, as for a file the option check refused.
  const std::string reason = rc == FS_ENOTREG ? "" : fsNamedErrorText(file, rc) + "\n";
  if (rc < 0) return usageError(" [ERROR] " + file + " : Could NOT read the command file" + why + ".\n" + reason);
  words.clear();
  std::size_t pos = 0;
  while ((pos = content.find_first_not_of(whiteSpace, pos)) != std::string::npos) {
    std::size_t end = content.find_first_of(whiteSpace, pos);
    if (end == std::string::npos) end = content.size();
    words.push_back(content.substr(pos, end - pos));
    pos = end;
  }
  if (words.empty()) return usageError(" [ERROR] " + file + " : Command file is empty.\n");
  return carryOn();
}

// The argument list becomes the program path and the command file's words.
MigrCmdOutcome parseCommandFile(std::vector<std::string>& args) {
  std::vector<std::string> words;
  MigrCmdOutcome outcome = readCommandFile(cmdFile, words);
  if (outcome.endsRun) return outcome;
  args.resize(1);
  args.insert(args.end(), words.begin(), words.end());
  commandFileRead = true;
  return outcome;
}

// A command file is read when -cmdfile stands in a list of at most three
// words (the program path included) and the list is still the command line:
// a -cmdfile inside a command file is skipped, so no file can name itself.
constexpr std::size_t maxCmdfileWords = 3;

MigrCmdOutcome optionLoop(std::vector<std::string>& args, bool fromCommandFile) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    const OptionRow* row = findOption(args[i]);
    if (row == nullptr)
      return usageError(" [ERROR] " + applicationName + " : Bad command [" + args[i] + "] specified\n");
    const bool hasValue = i + 1 < args.size();
    switch (row->kind) {
      case Kind::help:
        return MigrCmdOutcome{true, 0,
                              hasValue ? helptagText(args[i + 1], applicationName) : usageText(applicationName)};
      case Kind::version:
        return MigrCmdOutcome{true, 0, versionText()};
      case Kind::flag:
        *row->flag = 1;
        continue;
      case Kind::value:
      case Kind::cmdfile:
        break;
    }
    if (!hasValue) return usageError("");
    const std::string value = args[i + 1];
    if (row->kind == Kind::cmdfile && (fromCommandFile || args.size() > maxCmdfileWords)) {
      ++i;
      continue;
    }
    std::string message = checkValue(*row, row->kind == Kind::cmdfile ? args[i - 1] : args[i], value);
    if (!message.empty()) return usageError(message);
    *row->value = value;
    if (row->value == &logFile) logNamedByTool = false;
    ++i;
    if (row->setsNce) nceFlag = true;
    if (row->kind == Kind::cmdfile) {
      MigrCmdOutcome outcome = parseCommandFile(args);
      if (outcome.endsRun) return outcome;
      fromCommandFile = true;
      i = 0;
    }
  }
  return carryOn();
}

struct RunFile {
  const char* role;
  std::string path;
  bool present;   // read or written by this run
  bool toolsOwn;  // a name the operator did not give: the default output, "trc.log", the zone file
  FsLinks links;  // a name the tool chose itself is never written through a link, but the archive's
  Writes writes;
  bool devicesToo;  // a character device is written as it is
};

std::array<RunFile, runFileCount> runFiles() {
  const FsLinks logLinks = logNamedByTool ? FsLinks::refuse : FsLinks::follow;
  return {{
      {fsRoleInput, inputFile, inputFile != noFileGiven, false, FsLinks::follow, Writes::no, false},
      {fsRoleConfig, cfgFile, true, false, FsLinks::follow, Writes::no, false},
      {fsRoleCommand, cmdFile, commandFileRead, false, FsLinks::follow, Writes::no, false},
      {fsRoleOutput, migrOutputName(outputFile, interactiveMode != 0), capFlag == 0, outputFile == noFileGiven,
       FsLinks::follow, Writes::replacing, false},
      {fsRoleLog, logFile, true, false, logLinks, Writes::stream, true},
      {fsRoleTrace, "trc.log", trcFlag != 0, true, FsLinks::refuse, Writes::stream, true},
      {fsRoleZone, prozone_file_name(), true, true, FsLinks::refuse, Writes::no, false},
  }};
}

// The names the run writes without the operator's naming them (the mode's
// default output, the default log, "trc.log") are checked here as a name
// given is checked in the option loop: before any work, never only when the
// run comes to write them.
// The log is left to the early log, which says in its own words that it
// cannot be opened.
MigrCmdOutcome checkOwnNames(const std::array<RunFile, runFileCount>& files) {
  for (int i = 0; i < runFileCount; ++i) {
    const RunFile& file = files[i];
    if (!file.present || !file.toolsOwn || file.writes == Writes::no) continue;
    const ResolvedFile& resolved = runTargets()[i];
    const int rc = writerCheck(resolved, file.writes, file.devicesToo);
    if (rc != 0) return usageError(writerRefusal(file.path, nullptr, rc, permissionRefused(resolved, rc)));
  }
  return carryOn();
}

// Pairs of the run's files that must not be one file: every file written
// against every other file of the run (the configuration file against the
// input too). The first six keep the words they always had while the
// operator named both files.
const struct {
  RunFileIndex a;
  RunFileIndex b;
  const char* message;
} nameClashes[] = {
    {runIn, runOut, "Input database have same name as output database"},
    {runIn, runLog, "Input database have same name as logfile"},
    {runOut, runLog, "Output database have same name as logfile"},
    {runCfg, runIn, "Configuration file have same name as input database"},
    {runCfg, runOut, "Configuration file have same name as output database"},
    {runCfg, runLog, "Configuration file have same name as logfile"},
    {runOut, runCmd, nullptr},
    {runLog, runCmd, nullptr},
    {runTrace, runIn, nullptr},
    {runTrace, runCfg, nullptr},
    {runTrace, runCmd, nullptr},
    {runTrace, runOut, nullptr},
    {runTrace, runLog, nullptr},
    {runOut, runZone, nullptr},
    {runLog, runZone, nullptr},
    {runTrace, runZone, nullptr},
};

std::string alsoMessage(const std::string& name, const char* role) {
  return " [ERROR] " + name + " : is also " + role + "\n";
}

// " [ERROR] NAME : is also ROLE", NAME the one the tool chose where it chose
// one, else the file written.
std::string clashMessage(const RunFile& a, const RunFile& b, const char* message) {
  if (message != nullptr && !a.toolsOwn && !b.toolsOwn) return std::string(" [ERROR] ") + message + "\n";
  const bool bNamed = b.toolsOwn && !a.toolsOwn;
  return alsoMessage((bNamed ? b : a).path, (bNamed ? a : b).role);
}

// Where a name leads, for the clashes: a link at a name the tool chose is
// refused below (checkOwnNames), but the file it leads to names the clash
// best.
FsTarget reaching(const ResolvedFile& file) {
  if (file.refusal != FS_ENOTREG || file.target.kind != FsKind::symlink) return file.target;
  FsTarget through;
  // Only for naming a clash: a link that leads nowhere the host shows clashes with nothing.
  static_cast<void>(fsResolveTarget(file.target.path(), FsLinks::follow, through));
  return through;
}

// The files the run writes by a name the operator gave (the configuration
// too: the run rewrites its tag lines). None may be a name the run makes for
// itself: the run makes, removes and sweeps those as its own, whatever stands
// there.
constexpr RunFileIndex givenWritten[] = {runCfg, runOut, runLog};

MigrCmdOutcome checkScratchNames(const std::array<RunFile, runFileCount>& files) {
  for (const RunFileIndex i : givenWritten) {
    if (!files[i].present || files[i].toolsOwn) continue;
    const char* role = fsRunScratchRole(runTargets()[i].target);
    if (role != nullptr) return usageError(alsoMessage(files[i].path, role));
  }
  return carryOn();
}

// A name given that the run makes for itself, then two names of the run that
// reach one file, whether it stands there or is still to be made, by the
// files and directories they lead to.
MigrCmdOutcome checkNameClashes() {
  const std::array<RunFile, runFileCount> files = runFiles();
  std::array<ResolvedFile, runFileCount>& targets = runTargets();
  for (int i = 0; i < runFileCount; ++i) {
    if (files[i].present && !targets[i].resolved) resolveRunFile(RunFileIndex(i), files[i].path, files[i].links);
  }
  if (MigrCmdOutcome outcome = checkScratchNames(files); outcome.endsRun) return outcome;
  for (const auto& clash : nameClashes) {
    const RunFile& a = files[clash.a];
    const RunFile& b = files[clash.b];
    if (a.present && b.present && reaching(targets[clash.a]).reaches(reaching(targets[clash.b])))
      return usageError(clashMessage(a, b, clash.message));
  }
  return checkOwnNames(files);
}

}  // namespace

void setOptionDefaults() {
  for (ResolvedFile& file : runTargets()) file = ResolvedFile{};
  cmdFile = "dbtool.cmd";
  cfgFile = "dbtool.cfg";
  inputFile = noFileGiven;
  outputFile = noFileGiven;
  logFile = "logfile.log";
  logNamedByTool = true;
  commandFileRead = false;
  fromVersion.clear();
  toVersion.clear();
  databaseName = std::string("dmMigr_") + migrBuildNumber() + "_";
  nt.clear();
  chain.clear();
  ext.clear();
  loopback.clear();
  nceFlag = false;
  capFlag = 0;
  trcFlag = 0;
  logAppend = 0;
  interactiveMode = 0;
}

MigrCmdOutcome readCommandLine(const std::vector<std::string>& arguments) {
  std::vector<std::string> args = arguments;
  if (args.empty()) args.emplace_back();
  applicationName = args[0];
  bool fromCommandFile = false;
  if (args.size() == 1 && MigrFSProxy::instance()->fileExist(cmdFile)) {
    MigrCmdOutcome outcome = parseCommandFile(args);
    if (outcome.endsRun) return outcome;
    fromCommandFile = true;
  }
  MigrCmdOutcome outcome = optionLoop(args, fromCommandFile);
  if (outcome.endsRun) return outcome;
  // -cap needs no input but still reads the configuration and writes the log.
  return capFlag ? checkNameClashes() : validateParameters();
}

MigrCmdOutcome validateParameters() {
  if (inputFile == noFileGiven) return usageError(" [ERROR] Mandatory parameter -in not specified\n");
  return checkNameClashes();
}

std::string migrOutputName(const std::string& given, bool debugMode) {
  if (given != noFileGiven && !given.empty()) return given;
  return debugMode ? "dmModified.tar" : "dmMigrated.tar";
}

void noteRunFiles() {
  const std::array<RunFile, runFileCount> files = runFiles();
  for (int i = 0; i < runFileCount; ++i) {
    // A debug session reads no configuration file.
    if (!files[i].present || (interactiveMode && i == runCfg)) continue;
    // A name the checks did not resolve (a parse that ended early) is resolved here.
    if (!runTargets()[i].resolved) resolveRunFile(RunFileIndex(i), files[i].path, files[i].links);
    fsRunFileAdd(runTargets()[i].target, files[i].role);
  }
}
