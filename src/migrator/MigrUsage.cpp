#include "migrator/MigrUsage.h"

#include <cstring>

#include "platform/common/build_info.h"
#include "platform/common/config_words.h"

namespace {

// NT board models of the site, as the -nt line of the usage text lists them.
const char* const ntBoardNANT_A = "NANT-A";
const char* const ntBoardNANT_D = "NANT-D";
const char* const ntBoardNANT_E = "NANT-E";
const char* const ntBoardModels[] = {ntBoardNANT_A, ntBoardNANT_D, ntBoardNANT_E};

// Each line ends with "\n"; "%s" takes the program path. The -nt line (null
// here) is built from the model names.
const char* const usageLines[] = {
    "",
    " Usage : %s {-in name} [-cfg name] [-out name] [-name name] [-chain location]",
    "            [-from version] [-cmdfile name] [-to version] [-log name] [-nt NT board]",
    "            [-append] [-cap] [-trc] [-dbg] [-ver] [-loopback] [-help [-tagName]]",
    "   -in       : Name of input database tar file.",
    "   -cfg      : Name of configuration file.",
    "   -out      : Name of output database tar file.",
    "   -name     : Name of the output database.",
    "   -chain    : chain location (A or B).",
    "   -from     : From database version (e.g. A3.300 or A3.500).",
    "   -cmdfile  : Name of the command file. ",
    "   -to       : To database version. (e.g. A4.100)",
    "   -log      : Name of log file.",
    nullptr,
    "   -append   : Appended logs at the end of logfile.",
    "   -cap      : Print the capability of the tool.",
    "   -trc      : Enable tracing, Traces in trc.log file.",
    "   -dbg      : Start the tool in debug mode.(Allow to use database dbg commands)",
    "   -ver      : display the version of the tool. ",
    "   -loopback : enable the loopback interface ",
    "   -help     : Print help message. Use -tagName (Eg : -help -cmdfile) for detailed help",
};

// Detailed help of "-cmdfile": its "%s" take the tag, then the program path twice.
const char* const cmdfileHelpTag = "-cmdfile";
const char* const cmdfileHelpLines[] = {
    "",
    "  Detailed help for the tag : %s",
    "  Usage : %s [-cmdfile name]             - cmdfile  : Name of the command file.",
    "       Eg : %s -cmdfile cmdfile.cmd",
    "   where, the contents of the cmdfile.cmd should contain the commandline parameters",
    "   Eg : -in<inputDbname> -out<outoutDbname> -to<outputVersion> -trc",
    "     - ONLY the commandline parameters are to be provided in the cmdfile.",
    "   - When a cmdfile is used along with other commandline options, commandline options",
    "     overrule the cmdfile option and ONLY the commandline parameterers are validated.",
    "   - Incase the tool is run without any commandline options, including -cmdfile,",
    "     the tool looks for the default command file : dbtool.cmd",
};

std::string ntLine() {
  std::string line = "   -nt       : NT board (";
  for (const char* model : ntBoardModels) line += (model == ntBoardModels[0] ? "" : ", ") + std::string(model);
  return line + ").";
}

// The line with its "%s", if any, replaced by the next argument. Arguments
// are inserted as they are: a "%" in a path is no directive.
std::string expand(const char* line, const std::string* args, std::size_t& next) {
  std::string text = line;
  std::size_t mark = text.find("%s");
  if (mark != std::string::npos) text.replace(mark, 2, args[next++]);
  return text + "\n";
}

}  // namespace

std::string usageText(const std::string& progPath) {
  std::string text;
  std::size_t next = 0;
  for (const char* line : usageLines) text += line == nullptr ? ntLine() + "\n" : expand(line, &progPath, next);
  return text;
}

std::string helptagText(const std::string& tag, const std::string& progPath) {
  if (tag != cmdfileHelpTag) return "Unrecognized tag OR Detailed help not available for the option " + tag + "\n";
  const std::string args[] = {tag, progPath, progPath};
  std::string text;
  std::size_t next = 0;
  for (const char* line : cmdfileHelpLines) text += expand(line, args, next);
  return text;
}

const char* migrBuildNumber() { return std::strchr(build_info.num, '=') + 1; }

std::string versionText() { return std::string(toolVersion_m) + " Build: " + migrBuildNumber() + "\n"; }
