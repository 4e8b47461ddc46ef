// The debug mode (-dbg): the input archive unpacked into the base directory,
// its container opened read-write and stamped, then a console on standard
// input whose lines go to the debug dispatcher (the database registers its
// "dm" command set there at the open). At the top-level "exit", or at the end
// of standard input, every table is synchronised and the container is packed
// into the output archive.
#ifndef KELDO_MIGRATOR_MIGRTRCDBG_H
#define KELDO_MIGRATOR_MIGRTRCDBG_H

#include <string>

#include "migrator/MigrDatabase.h"
#include "migrator/MigrDmTar.h"

// "baseDir_" + run key: the work directory, relative to the working directory.
extern std::string baseDir_m;

// The exit sweeper's routine: removes the base directory with its tree, when
// this run created it.
void cleanupBeseDir();

class MigrTrcDbg {
 public:
  // A console line holds at most this many characters.
  static constexpr std::size_t lineLength = 800;

  explicit MigrTrcDbg(const std::string& runKey);
  MigrTrcDbg(const MigrTrcDbg&) = delete;
  MigrTrcDbg& operator=(const MigrTrcDbg&) = delete;
  ~MigrTrcDbg();

  // Prepares the container; every failure ends the tool (status 3).
  void configure(const std::string& inpFileName, const std::string& outpFileName);
  // The banner, the console, the output archive and the log's footer.
  void executeTrcDbgCmds();
  // One line (without its newline) of at most lineLength characters; a
  // longer one is refused with a message and read as an empty line. False at
  // the end of standard input with nothing read. A read the host refuses
  // (but for an interrupted one, which is read again) ends the session with
  // status 3 and the host's reason (inputFailed), and so does a write of the
  // console's output that failed before the line (its stop request, acted on
  // here as a signal's is: MigrEndAtStop).
  bool readDbgCmdLine(std::string& cmdLine);

 private:
  void stampVersion();
  void inputFailed(int code);

  MigrDmTar migTar_m;
  MigrDatabase database_m;
  std::string outFileName_m;
  std::string containerId_m;
  bool inputEnded_m = false;
};

#endif
