// Table-file input and output whose record reads and writes succeed in full
// or end the run as a persistency loss, and a write-combining variant that
// gathers consecutive record writes in one 2048-byte buffer.
#ifndef KELDO_DATAMNGT_CORE_DMFILE_H
#define KELDO_DATAMNGT_CORE_DMFILE_H

#include <cstdint>
#include <string>

#include "platform/fsapi/File.h"

class CRecord;

// The semaphore that keeps one file-system garbage collection at a time;
// 0 while the collection task is not started.
extern std::uint32_t gcSemaphoreId_g;

// A host fault the database cannot work around (a table file or directory
// it cannot read, look at, seek in or remove): the file layer's report with
// the host's reason, then the file's persistency loss, which ends the run.
void dmFileLoss(const char* what, const char* path, int code, const char* source, int line);
// dmFileLoss, then false: for "return ... || dmFileFault(...)".
[[nodiscard]] bool dmFileFault(const char* what, const char* path, int code, const char* source, int line);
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
  [[nodiscard]] bool openNrec(const char* name, unsigned option);
  [[nodiscard]] bool readNrec(char* buffer, unsigned len);
  [[nodiscard]] bool readNrec(CRecord& record);
  [[nodiscard]] bool writeNrec(const char* buffer, unsigned len);
  [[nodiscard]] bool writeNrec(const CRecord& record);
  // The plain transfers; the count is not checked.
  [[nodiscard]] int readRecord(CRecord& record);
  [[nodiscard]] int writeRecord(const CRecord& record);
  // The close after writes: one the host refuses is a fault (dmFileFault),
  // as a write that fails is, since what was written may not be stored.
  [[nodiscard]] virtual bool closeNrec();
  // A read or an open the host refuses is reported with its reason (the
  // caller's own failure follows); not being there is no fault.
  [[nodiscard]] int read(char* buffer, unsigned nbytes) override;
  [[nodiscard]] bool open(const char* name, unsigned option, int& error) override;
  using FsFile::open;
  // A seek the host refuses, or that lands elsewhere than asked, is a fault
  // (dmFileFault): no record is then read or written at another place.
  [[nodiscard]] long seek(long offset, SeekPosition position) override;
  // seek (offset, begin) landed at offset: false after its fault's report.
  [[nodiscard]] bool seekTo(long offset) { return seek(offset, begin) == offset; }
  // The file's length; one the host cannot tell is a fault, never 0.
  [[nodiscard]] unsigned long getLength() const;

  // The database's looks at a name. Each answers 1, 0 where nothing (or
  // nothing of that kind) stands there, or -1 where the host refused the
  // look: a fault (dmFileFault), never taken for "not there".
  // Something stands at path (a final link followed).
  [[nodiscard]] static int exist(const char* path);
  // A regular file stands at path (a link not followed), its size in size.
  [[nodiscard]] static int isRegular(const char* path, unsigned long& size);

 private:
  // A short read or write: the file-layer report, then the file's persistency loss.
  [[nodiscard]] bool countFailed(const char* what, int count, int reportLine, int peloLine);
  [[nodiscard]] int writeWhole(const char* buffer, unsigned len);
};

class CDmFileWithCache : public CDmFile {
 public:
  static constexpr unsigned bufferSize = 2048;

  CDmFileWithCache();
  // FsFile's close gives the file up: the records still buffered are not
  // written, as after a write that failed nothing more is.
  // The buffered records written, then the close after writes.
  [[nodiscard]] bool closeNrec() override;
  ~CDmFileWithCache() override = default;

  [[nodiscard]] bool openNrec(const char* name, unsigned option);
  // Where the following writes belong; consecutive ones gather in one write.
  void seek_fc(long pos);
  [[nodiscard]] bool writeNrec(const char* buffer, unsigned long len);
  [[nodiscard]] bool writeNrec(const CRecord& record);
  [[nodiscard]] bool flush();

 private:
  [[nodiscard]] unsigned long buffered() const { return static_cast<unsigned long>(writePos_m - buffer_m); }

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
  // Makes the directory and its missing parents; a failure is a persistency
  // loss, the host's reason first in a record of its own (the loss's text
  // may be cut). False where the directory was not made (the report returned).
  [[nodiscard]] static bool makeDir(const char* dirName);
  // The same for a folder of the container, said in the file log first:
  // "Directory P created", or "Directory P NOT created" and the host's reason
  // on the next line.
  [[nodiscard]] static bool makeDirLogged(const char* dirName);

  // As FsDirectory's, the failure reported: false where the directory is
  // not there (or no directory), or could not be read.
  [[nodiscard]] bool open(const char* dirName, bool recursive);
  // False at the end, and where the rest could not be read (reported).
  [[nodiscard]] bool read(FsFileName& fileName);
  // 1 where the directory holds a file, 0 where it holds none or is not
  // there, -1 where it could not be read (reported).
  [[nodiscard]] static int hasFiles(const char* dirName, bool recursive);
  // 1 where a directory stands at dirName (a final link followed), 0 where
  // nothing or something else does, -1 where the look failed (reported).
  [[nodiscard]] static int exist(const char* dirName);
  // Whether the entry read last, at path, is a directory
  // (FsDirectory::lastIsDirectory): 1, 0, or -1 where the look failed
  // (reported).
  [[nodiscard]] int lastIsDirectory(const char* path) const;
  [[nodiscard]] static bool clean(const char* dirName, bool recursive);
};

#endif
