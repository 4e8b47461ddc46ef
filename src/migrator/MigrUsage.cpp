#include "migrator/MigrUsage.h"

#include <cstdio>
#include <cstring>

#include "keldo_build.h"

namespace {

// NT board models accepted by -nt, as listed in the usage text.
const char* const ntBoardModels = "NANT-A, NANT-D, NANT-E";

// Each line ends with "\n"; the text begins with an empty line. Lines that
// hold "%s" take the program path.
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
    nullptr,  // the -nt line
    "   -append   : Appended logs at the end of logfile.",
    "   -cap      : Print the capability of the tool.",
    "   -trc      : Enable tracing, Traces in trc.log file.",
    "   -dbg      : Start the tool in debug mode.(Allow to use database dbg commands)",
    "   -ver      : display the version of the tool. ",
    "   -loopback : enable the loopback interface ",
    "   -help     : Print help message. Use -tagName (Eg : -help -cmdfile) for detailed help",
};

// Detailed help of "-cmdfile": its "%s" take the tag, then the program path twice.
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

// Prints one line; a "%s" in it takes the next of the given arguments.
void printLine(const char* line, const char* const* args, int* next) {
  const char* mark = std::strstr(line, "%s");
  if (mark == nullptr) {
    std::fprintf(stderr, "%s\n", line);
    return;
  }
  std::fprintf(stderr, "%.*s%s%s\n", static_cast<int>(mark - line), line, args[(*next)++], mark + 2);
}

}  // namespace

void help(const char* progPath) {
  const char* const args[] = {progPath};
  int next = 0;
  for (const char* line : usageLines) {
    if (line == nullptr) {
      std::fprintf(stderr, "   -nt       : NT board (%s).\n", ntBoardModels);
      continue;
    }
    printLine(line, args, &next);
  }
}

void helptag(const char* tag, const char* progPath) {
  if (std::strcmp(tag, "-cmdfile") != 0) {
    std::fprintf(stderr, "Unrecognized tag OR Detailed help not available for the option %s\n", tag);
    return;
  }
  const char* const args[] = {tag, progPath, progPath};
  int next = 0;
  for (const char* line : cmdfileHelpLines) printLine(line, args, &next);
}

void printVersion() { std::fprintf(stderr, "%s Build: %s\n", KELDO_VERSION_TEXT, KELDO_BUILD_NUMBER); }
