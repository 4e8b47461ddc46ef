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

class CDir : public FsDirectory {
 public:
  // Makes the directory and its missing parents; a failure is a persistency loss.
  static void makeDir(const char* dirName);
};

#endif
