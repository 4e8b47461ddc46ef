// Table-file input and output whose record reads and writes succeed in full
// or end the run as a persistency loss, and a write-combining variant that
// gathers consecutive record writes in one 2048-byte buffer.
#ifndef KELDO_DATAMNGT_CORE_DMFILE_H
#define KELDO_DATAMNGT_CORE_DMFILE_H

#include <cstdint>

#include "platform/fsapi/File.h"

class CRecord;

// The semaphore that keeps one file-system garbage collection at a time;
// 0 while the collection task is not started.
extern std::uint32_t gcSemaphoreId_g;

// A host fault the database cannot work around (a table file or directory
// it cannot read, look at, seek in or remove): the file layer's report with
// the host's reason, then the file's persistency loss, which ends the run.
// False.
bool dmFileFault(const char* what, const char* path, int code, const char* source, int line);
// The same report alone, for a failure its caller answers itself.
void dmFileNote(const char* what, const char* path, int code, const char* source, int line);

class CDmFile : public FsFile {
 public:
  CDmFile() = default;
  // Opens, reporting and retrying a failed open eleven times with growing
  // waits; the twelfth failure ends the run.
  CDmFile(const char* name, unsigned option);
  ~CDmFile() override = default;

  // Each answers false only where its failure report returned.
  // Opens once; "no free inodes" retries once after a garbage collection.
  bool openNrec(const char* name, unsigned option);
  bool readNrec(char* buffer, unsigned len);
  bool readNrec(CRecord& record);
  bool writeNrec(const char* buffer, unsigned len);
  bool writeNrec(const CRecord& record);
  // The plain transfers; the count is not checked.
  int readRecord(CRecord& record);
  int writeRecord(const CRecord& record);
  // A read or an open the host refuses is reported with its reason (the
  // caller's own failure follows); not being there is no fault.
  int read(char* buffer, unsigned nbytes) override;
  bool open(const char* name, unsigned option, int& error) override;
  using FsFile::open;
  // A seek the host refuses, or that lands elsewhere than asked, is a fault
  // (dmFileFault): no record is then read or written at another place.
  long seek(long offset, SeekPosition position) override;
  // The file's length; one the host cannot tell is a fault, never 0.
  unsigned long getLength() const;

 private:
  // A short read or write: the file-layer report, then the file's persistency loss.
  bool countFailed(const char* what, int count, int reportLine, int peloLine);
  int writeWhole(const char* buffer, unsigned len);
};

class CDmFileWithCache : public CDmFile {
 public:
  static constexpr unsigned bufferSize = 2048;

  CDmFileWithCache();
  void close() override;
  ~CDmFileWithCache() override = default;

  bool openNrec(const char* name, unsigned option);
  // Where the following writes belong; consecutive ones gather in one write.
  void seek_fc(long pos);
  bool writeNrec(const char* buffer, unsigned long len);
  bool writeNrec(const CRecord& record);
  bool flush();

 private:
  unsigned long buffered() const { return static_cast<unsigned long>(writePos_m - buffer_m); }

  char* endPos_m;
  char* writePos_m;
  std::int32_t filePos_m;
  char buffer_m[bufferSize];
};

// The database's directories. One that cannot be read or emptied, for any
// other reason than not being there, is a file error of the database as a
// table file that cannot be read is: the host's reason reported, then a
// persistency loss, which ends the run. Its entries are never taken for
// fewer than they are.
class CDir : public FsDirectory {
 public:
  // Makes the directory and its missing parents; a failure is a persistency loss.
  static void makeDir(const char* dirName);

  // As FsDirectory's, the failure reported: false where the directory is
  // not there (or no directory), or could not be read.
  bool open(const char* dirName, bool recursive);
  // False at the end, and where the rest could not be read (reported).
  bool read(FsFileName& fileName);
  // 1 where the directory holds a file, 0 where it holds none or is not
  // there, -1 where it could not be read (reported).
  static int hasFiles(const char* dirName, bool recursive);
  static bool clean(const char* dirName, bool recursive);
};

#endif
