// The tool's command line: the option values, the option loop with its
// checks, the command file, and the validation of the whole. The parser only
// answers; the caller prints and ends the process.
//
//   keldo [WORD ...]
//     -in FILE | -cfg FILE | -out FILE | -log FILE | -name NAME | -from VERSION
//     -to VERSION | -nt VALUE | -chain VALUE | -ext VALUE | -loopback VALUE
//     -cmdfile FILE | -cap | -trc | -append | -dbg | -ver | -help [WORD]
//
// Words are whole and case-sensitive, taken left to right; a value is the
// next word, whatever it is; a repeated option overwrites; -ver and -help act
// when they are reached. Without any word "dbtool.cmd" is read when it exists.
#ifndef KELDO_MIGRATOR_MIGROPTIONS_H
#define KELDO_MIGRATOR_MIGROPTIONS_H

#include <string>
#include <vector>

extern std::string cmdFile;       // "dbtool.cmd"
extern std::string cfgFile;       // "dbtool.cfg"
extern std::string inputFile;     // "EMPTY": none given
extern std::string outputFile;    // "EMPTY": none given
extern std::string logFile;       // "logfile.log"
extern bool logNamedByTool;       // no -log: never opened through a link
extern std::string fromVersion;   // ""
extern std::string toVersion;     // "": the run's default target
extern std::string databaseName;  // "dmMigr_" + build number + "_"
extern std::string nt;            // the command tags, "" when not given
extern std::string chain;
extern std::string ext;
extern std::string loopback;
extern bool nceFlag;  // set by -nt, -chain and -ext
extern int capFlag;
extern int trcFlag;
extern int logAppend;
extern int interactiveMode;
extern std::string applicationName;  // the program path

// What the command line asks of the process.
struct MigrCmdOutcome {
  bool endsRun = false;  // print text on standard error, then end with status
  int status = 0;        // 0 (-help, -ver) or MIGR_USAGE_STATUS
  std::string text;
};

// Exit status of every command-line, command-file and parameter error.
constexpr int MIGR_USAGE_STATUS = 10;

// Puts every option value back to its default.
void setOptionDefaults();
// The option loop over args (args[0] the program path), the command file
// included; then validateParameters, with -cap its check of the names alone.
MigrCmdOutcome readCommandLine(const std::vector<std::string>& args);
// The mandatory input, and no file the run writes (the output archive and
// the log, named or by their defaults, "trc.log" with -trc) being another
// file of the run (the input archive, the configuration file, the command
// file read, another file written), nor the configuration file the input.
MigrCmdOutcome validateParameters();
// The output archive: the one given, else the mode's default
// ("dmMigrated.tar", "dmModified.tar" in debug mode).
std::string migrOutputName(const std::string& given, bool debugMode);
// Hands the files of the command line that the run reads or writes to the
// file layer's list of the run's files (platform/fshost/fs_runfiles.h).
void noteRunFiles();

#endif
