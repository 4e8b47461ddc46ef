// The debug mode (-dbg): a work copy of the input container, opened for the
// database's debug commands read from standard input.
#ifndef KELDO_MIGRATOR_MIGRTRCDBG_H
#define KELDO_MIGRATOR_MIGRTRCDBG_H

#include <string>

class MigrTrcDbg {
 public:
  // The base directory is "baseDir_" + run key.
  explicit MigrTrcDbg(const std::string& runKey);
  MigrTrcDbg(const MigrTrcDbg&) = delete;
  MigrTrcDbg& operator=(const MigrTrcDbg&) = delete;
  ~MigrTrcDbg();

  // Unpacks the input archive into the base directory and opens the container.
  void configure(const std::string& inputFile, const std::string& outputFile);
  // The interactive session; writes the output archive at its end.
  void executeTrcDbgCmds();

 private:
  std::string baseDir_m;
  std::string outputFile_m;
};

#endif
