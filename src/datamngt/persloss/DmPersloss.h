// The database's entry to the persistency-loss service: a loss report names
// the reporting source file and line and the reason, and ends the run. A
// debug command may capture losses instead.
#ifndef KELDO_DATAMNGT_PERSLOSS_DMPERSLOSS_H
#define KELDO_DATAMNGT_PERSLOSS_DMPERSLOSS_H

#include <cstdint>
#include <string>

#include "datamngt/error/dm_types.h"

class FsFile;
class FsFileName;
class PeloNewItfForDataMngt;

class CPersloss {
 public:
  virtual ~CPersloss() = default;

  // Every engine start.
  static void init(bool clearResetSafe);
  static bool wasPeloActive();
  static void fullInit(bool raisePeloAlarm, bool clearResetSafe);

  static void dmPelo(const char* reason, const char* file, int line, T_TableId tableId, std::uint32_t recordId);
  static void dmPeloDel(const char* reason, const char* file, int line, bool deleteRsTables, bool deleteDmTables,
                        bool deleteDmProtTables);
  static void handleFileError(const FsFileName& fileName, const char* file, int line);
  // A table file (any file of the file API) that failed.
  static void handleFileError(const FsFile& dmFile, const char* file, int line);

  static void sstInterceptBegin();
  static void sstInterceptEnd(bool& captured);
  static void partialLossNoReset(const char* reason);

  // The text handed to the service: "%s,%d,%s\r\n" of the source file's
  // name, the line and the reason; one of 100 characters or more is cut to
  // its first 84 followed by "PELO STR ERR!!".
  static std::string peloText(const char* reason, const char* file, int line);

 private:
  // False when the loss is only to be recorded (capture) or cannot be reported.
  static bool readyToReport();

  static PeloNewItfForDataMngt* persloss_m;
  static bool peloInitialized_m;
  static bool sstIntercept_m;
  static bool sstPelo_m;
};

#endif
