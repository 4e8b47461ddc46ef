// The archive reader: consumes an archive as a byte stream, assembles its
// 512-byte records and recreates directories and files below a base
// directory, never outside it.
//
// Use: construct on the base directory, then untarDirect with the archive's
// name; or startUntar, writeUntar with the archive's bytes in pieces of any
// size, finishUntar. The context must be closed (finishUntar, which
// untarDirect always runs) before it is destroyed.
#ifndef KELDO_MIGRATOR_TARUNTARCTXT_H
#define KELDO_MIGRATOR_TARUNTARCTXT_H

#include <cstddef>
#include <string>
#include <vector>

#include "migrator/tarAlloc.h"
#include "migrator/tarExtHdr.h"
#include "migrator/tarHdr.h"
#include "migrator/tarHost.h"

enum UntarStates { untarIdle_e = 0, untarStarted_e = 1, untarEnded1_e = 2, untarClosed_e = 3 };

// The file being written.
struct T_untarFileCtxt {
  std::string filename;  // entry name, for messages
  bool bFileOpen = false;
  FsSafeFile file;       // below the target directory: made new, or replacing the file there
  unsigned long long fsizeleft = 0;
};

class C_untarCtxt {
 public:
  // Results beyond those of the file API.
  enum {
    UNTAR_BAD_BASE = -1,      // the base directory is no directory
    UNTAR_APPLY_FAILED = -4,  // a valid header could not be applied
    UNTAR_NO_ARCHIVE = -5,    // archive missing, a directory or not readable; base not creatable
    UNTAR_HDR_FAILURE = -7,   // checksum, name, size or extended header refused
    UNTAR_TRUNCATED = -9,     // the input ends inside an entry
    UNTAR_WRITE_FAILED = -10,
    UNTAR_NOT_STARTED = -17
  };

  C_untarCtxt();  // for the descriptor table: idle on an empty base
  explicit C_untarCtxt(const char* baseDirP);
  C_untarCtxt(const C_untarCtxt&) = delete;
  C_untarCtxt& operator=(const C_untarCtxt&) = delete;
  // Requires untarClosed_e: anything else is a programming error.
  ~C_untarCtxt();

  // The base directory with every trailing '/' replaced by one; an empty
  // name means the working directory.
  void initialize(const char* baseDirP);

  // Unpacks the whole archive file: 0, or a negative result (minus EINTR when
  // the run is asked to stop, platform/common/run_stop.h); the context is
  // closed afterwards whatever the outcome.
  int untarDirect(const char* tarFileName);
  // The same under its own message texts.
  int untarSimple(const char* tarFileName);

  // The archive file opened for reading: its file-API descriptor, or a
  // negative code with failure "<archive>: <why>" (a directory or nothing
  // there is "not a readable file"; a look or an open the host refused says
  // the host's reason); opened says whether it came as far as the open.
  static int openArchive(const char* tarFileName, std::string& failure, bool& opened);
  // Makes sure the base directory exists: 0, -5 or -1.
  int startUntar();
  // Consumes the next bytes of the archive: bufSize, or a negative result.
  int writeUntar(const char* bufP, int bufSize);
  // Closes what is open; 0.
  int finishUntar();

  // Whether the bytes consumed so far stop inside an entry (its data, an
  // extended header, or before the entry an extended header announced);
  // name receives the entry's name.
  bool endsInsideEntry(std::string& name) const;

  // Why the last failing call failed, "<entry>: <reason>" when an entry is
  // to blame; empty after a success.
  const std::string& failure() const { return failure_m; }
  // The host's code behind that failure where the host refused a call (a
  // look, an open, a read or a write of the archive or below the base); 0
  // where the reader refused the archive or an entry by its rules (a damaged
  // or truncated archive, an unsafe name, an entry over a file of the run or
  // over anything but a regular file, ...) and after a success.
  int hostCode() const { return hostCode_m; }
  // Whether an end record followed the last entry (trailing zero records
  // aside). The reader itself needs none; whoever wants proof that an archive
  // is complete asks here, after the last bytes.
  bool endedWithEndRecord() const { return endRecordLast_m; }
  // From the next entry on, an entry whose path below the base ('/' at the
  // end of a directory's) is longer than limit characters is refused at its
  // header, before anything of it is written: an archive writer's name field
  // (TarHdr::MAX_NAME) could not hold it again. 0: no limit.
  void refuseNamesLongerThan(std::size_t limit) { nameLimit_m = limit; }

  UntarStates state() const { return untarState_m; }
  const std::string& baseDirName() const { return baseDir; }

  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* block) noexcept;
  static void setAllocator(MemMngt::Allocator* allocator);

 private:
  struct T_untarTexts;
  int untarFile(const char* tarFileName, const T_untarTexts& texts);
  int readArchive(int archiveFd);
  int processRecordBuffer();
  int processHeader();
  int beginEntry(const T_tarEntry& entry);
  int headerFailure(const std::string& name, const char* why);
  // failure_m "<name>: <the host's words for code>", hostCode_m code.
  void hostFailure(const std::string& name, int code);
  bool nameTooLong(const T_tarEntry& entry);
  int writeRecordToFile(const char* data, std::size_t count);
  int writeDataRecords(const char* data, int records);
  // The entry's file complete (all its bytes written) takes its name; one
  // cut short is given up. 0, or why the file could not take its name.
  int closeFile();

  static MemMngt::AllocatorCtrl& memManager();

  UntarStates untarState_m = untarIdle_e;
  std::string currentDirName;
  char recBuf[RECORDSIZE];
  int recBufOffset = 0;
  std::string baseDir;
  T_untarFileCtxt curFileToCtxt;
  C_tarTargetDir target_m;
  C_tarExtHdr extHdr_m;
  // Data records of an entry that are read and dropped (a link's).
  unsigned long long discardLeft_m = 0;
  std::string discardName_m;
  std::string failure_m;
  int hostCode_m = 0;
  bool endRecordLast_m = false;
  std::size_t nameLimit_m = 0;
};

#endif
