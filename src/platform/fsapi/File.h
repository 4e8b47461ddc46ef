// The file classes over the flat file API: an open file, a text file read
// line by line through a ring buffer, a bounded path text, and a directory
// reader with helpers for whole trees. Failures come back as false or as a
// negative FS code; a broken precondition on a caller-given name or a closed
// file is an assertion of the file layers.
//
// A query (is it there, is it a directory, how long is it, what does it
// hold) answers three ways: yes, no, or the host's refusal. Each gives its
// caller the code of the look it made: "no" is a look that found nothing
// there (fsSaysAbsent), any other failure is the host's error, which the
// caller must not take for "no". There is no form that drops it.
#ifndef KELDO_PLATFORM_FSAPI_FILE_H
#define KELDO_PLATFORM_FSAPI_FILE_H

#include <cstdint>
#include <memory>
#include <string>

#include "platform/fsapi/fsapi.h"

class FsTreeWalk;

constexpr int MAX_PATH = 4096;

// Whether the code of a look says only that nothing stands at the path (the
// name, or a directory on its way, is not there): a query's "no", never a
// failure of the host.
[[nodiscard]] inline bool fsSaysAbsent(int code) { return code == FS_ENOENT || code == FS_ENOTDIR; }

// Where a copy failed: the file or directory concerned and the file API's
// code of why (minus the host's error number, or FS_ENOTREG).
struct FsCopyFailure {
  std::string path;
  int code = 0;
};

class FsFile {
 public:
  enum SeekPosition { begin = 0, current = 1, end = 2 };

  FsFile();
  FsFile(const FsFile&) = default;  // the copy shares the descriptor
  FsFile& operator=(const FsFile&) = default;

  // For a file only read, or given up after a failure: closeError then
  // tells how the close went.
  virtual void close();
  // The close after writes: FSclose's result (FS_OK, or the code of a close
  // that failed, after which the bytes written are not known to be stored).
  [[nodiscard]] int closeAfterWriting();
  [[nodiscard]] virtual const char* getFilePath();
  // FSopen with mode 511; a null or over-long name gives error -22. After a
  // failure fd_m holds the negative result.
  [[nodiscard]] virtual bool open(const char* name, unsigned option, int& error);
  // For reading, when name is a regular file (fsOpenRegular, links
  // followed); error FS_ENOTREG otherwise.
  [[nodiscard]] bool openRegular(const char* name, int& error);
  [[nodiscard]] virtual bool open(const char* name, unsigned option);
  [[nodiscard]] virtual int read(char* buffer, unsigned nbytes);
  [[nodiscard]] virtual long seek(long offset, SeekPosition position);
  [[nodiscard]] virtual int write(const char* buffer, unsigned nbytes);
  virtual ~FsFile();

  [[nodiscard]] bool isOpen() const { return fd_m >= 0; }
  // FSclose's result of the last close (FS_OK before any): a writer's bytes
  // are not known to be stored when it failed.
  [[nodiscard]] int closeError() const { return closeError_m; }
  [[nodiscard]] int descriptor() const { return fd_m; }
  [[nodiscard]] long seekToBegin();
  [[nodiscard]] long seekToEnd();
  // The size from FSfstat, error := its result: 0 where that is not 1, and
  // the caller then has the failure in error, never a length of 0.
  [[nodiscard]] unsigned long getLength(int& error) const;

  // The same from FSstat of a path.
  [[nodiscard]] static unsigned long getLength(const char* path, int& error);
  // error := FSstat's result: true when it is 1; false with the code of a
  // look that found nothing (fsSaysAbsent) or the host's failure.
  [[nodiscard]] static bool exist(const char* path, int& error);
  [[nodiscard]] static bool isDirectory(unsigned short mode);
  // The same, true only for a directory (a final link followed).
  [[nodiscard]] static bool isDirectory(const char* path, int& error);
  // A regular file, seen without following a symbolic link; error as for
  // exist.
  [[nodiscard]] static bool isRegular(const char* path, int& error);
  // Copies src into dst (created or truncated), 1024 bytes at a time.
  [[nodiscard]] static bool copy(const char* src, const char* dst, int& srcError, int& dstError);
  [[nodiscard]] static bool copy(const char* src, const char* dst);
  // The same, the side that failed and why in failure.
  [[nodiscard]] static bool copy(const char* src, const char* dst, FsCopyFailure& failure);
  // A second name, then the first one removed; an existing newName fails.
  [[nodiscard]] static bool rename(const char* oldName, const char* newName);
  [[nodiscard]] static bool remove(const char* name, int& error);
  [[nodiscard]] static bool remove(const char* name);

 protected:
  [[nodiscard]] bool openBy(const char* name, unsigned option, bool regularOnly, int& error);

  int fd_m;
  int closeError_m = FS_OK;
  char fileName_m[MAX_PATH + 1];
};

class TextFile : public FsFile {
 public:
  // len 0 means 8342 bytes; a null buffer is allocated here and freed by the
  // destructor.
  explicit TextFile(unsigned long len = 0, char* ptr = nullptr);
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  // A name ending in "/" gives error -1 without opening anything.
  [[nodiscard]] bool open(const char* name, unsigned option, int& error) override;
  [[nodiscard]] bool open(const char* name, unsigned option) override;
  ~TextFile() override;

  // The line followed by "\r\n"; a write that fails or comes short is kept
  // for writeError.
  virtual void writeLine(const char* line);
  // The next line without its end ("\n", "\r\n" or "\n\r"), at most max - 1
  // characters of it; false when nothing is left, and from a read that
  // failed on (readError says so): what it cut is no line.
  [[nodiscard]] virtual bool readLine(char* line, unsigned max);
  // The file API's code of a read of the file that failed, 0 while none did.
  [[nodiscard]] int readError() const { return readError_m; }
  // The file API's code of the first write of writeLine that failed (FS_ENOSPC
  // for one that came short), 0 while none did: the line is not whole.
  [[nodiscard]] int writeError() const { return writeError_m; }

 private:
  void writeBuffer();
  void advance(char*& p) const { p = p == le_m ? lb_m : p + 1; }
  void assertRing() const;

  // buffer_m[0] and buffer_m[buf_len_m - 1] stay NUL; the ring lies between.
  // Unread text runs from rp_m to wp_m (wrapping), and the byte at wp_m is NUL.
  char* lb_m;
  char* le_m;
  char* rp_m;
  char* wp_m;
  unsigned buf_len_m;
  char* buffer_m;
  bool bufferAllocated_m;
  int readError_m = 0;
  int writeError_m = 0;
};

class FsFileName {
 public:
  FsFileName();
  FsFileName(const char* name);  // names convert freely, as texts do
  FsFileName(const FsFileName& other);
  virtual ~FsFileName();  // clears the text

  FsFileName& operator=(const FsFileName& other);
  operator const char*() const { return fileNameAndPath_m; }
  [[nodiscard]] int getLength() const;

  FsFileName& operator+=(const FsFileName& other);
  FsFileName& operator+=(const char* other);
  friend FsFileName operator+(FsFileName a, const FsFileName& b);
  friend FsFileName operator+(const char* a, const FsFileName& b);
  friend FsFileName operator+(FsFileName a, const char* b);

  [[nodiscard]] FsFileName left(int count) const;
  [[nodiscard]] FsFileName right(int count) const;
  char& operator[](int index);
  char operator[](int index) const;
  // The text up to and including its last "/".
  void getPath(char* path) const;

 private:
  char fileNameAndPath_m[MAX_PATH + 1];
};

class FsDirectory {
 public:
  FsDirectory();
  FsDirectory(const FsDirectory&) = delete;
  FsDirectory& operator=(const FsDirectory&) = delete;
  virtual ~FsDirectory();

  [[nodiscard]] bool open(const char* dirName, bool recursive);
  // The next entry relative to the opened directory, never "." or "..";
  // read recursively, a directory comes before its contents. The directories
  // are walked as FsTreeWalk walks them, never through a link. False at the
  // end, and where a directory could not be read: error() then says why.
  [[nodiscard]] bool read(FsFileName& fileName);
  void close();
  // The file API's code of the failure that ended the reading (or the open),
  // 0 while none did: a listing cut short is never a shorter directory.
  [[nodiscard]] int error() const;
  // The directory whose listing or look failed, as the walk spelt it.
  [[nodiscard]] std::string errorPath() const;
  // Whether the entry read last (at path) is a directory, following a final
  // link as FsFile::isDirectory does; the listing's type spares the stat when
  // it can. error as for FsFile::isDirectory, 1 where no stat was needed.
  [[nodiscard]] bool lastIsDirectory(const char* path, int& error) const;

  // Makes the missing parents first.
  [[nodiscard]] static bool makeDir(const char* dirName, int& error);
  [[nodiscard]] static bool makeDir(const char* dirName);
  // FsFile::isDirectory.
  [[nodiscard]] static bool exist(const char* dirName, int& error);
  [[nodiscard]] static bool chdir(const char* dirName);
  // The tree walks never follow symbolic links: a link is counted as a file
  // and never descended into or copied; an emptying or removal removes the
  // link itself.
  // The entries that are not directories, with the file API's code of a
  // directory that could not be read (FS_ENOENT for one that is not there)
  // in error, 0 otherwise: a count cut short is never a smaller one.
  [[nodiscard]] static unsigned long getNbrOfFiles(const char* dirName, bool recursive, int& error);
  // getNbrOfFiles != 0, found without walking past the first file.
  [[nodiscard]] static bool hasFiles(const char* dirName, bool recursive, int& error);
  // 1, or 0 when some entry could not be removed or a directory could not
  // be read; a directory that is not there holds nothing to remove.
  [[nodiscard]] static int cleanAndRemove(const char* dirName, bool removeDir, bool recursive);
  // cleanAndRemove (dirName, false, recursive) is 1; error is then 0, else the
  // file API's code of the first failure.
  [[nodiscard]] static bool clean(const char* dirName, bool recursive);
  [[nodiscard]] static bool clean(const char* dirName, bool recursive, int& error);
  [[nodiscard]] static bool makeEmpty(const char* dirName);
  [[nodiscard]] static bool remove(const char* dirName, int& error);
  [[nodiscard]] static bool remove(const char* dirName);
  // False when any entry could not be copied.
  [[nodiscard]] static bool copy(const char* src, const char* dst, bool recursive);
  // The same, the first entry that failed and why in failure.
  [[nodiscard]] static bool copy(const char* src, const char* dst, bool recursive, FsCopyFailure& failure);
  // True for a name that holds no directory (fsSaysAbsent), or a directory
  // that lists nothing, error then 0; false for one that lists an entry
  // (error 0) or cannot be read (error the failure's code).
  [[nodiscard]] static bool isEmpty(const char* dirName, int& error);

 private:
  [[nodiscard]] static unsigned long countFiles(const char* dirName, bool recursive, unsigned long limit, int& error);
  [[nodiscard]] static int cleanAndRemove(const char* dirName, bool removeDir, bool recursive, int& error);

  // The walk of the directory opened, its next event read ahead.
  std::unique_ptr<FsTreeWalk> walk_m;
  bool recursive_m;
  bool pending_m;            // the walk stands at an event not read yet
  std::uint16_t lastType_m;  // of the entry read last, as the walk saw it; 0 when it does not say
  std::string tooLong_m;     // the entry whose path did not fit, which ended the reading
};

#endif
