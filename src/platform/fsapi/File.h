// The file classes over the flat file API: an open file, a text file read
// line by line through a ring buffer, a bounded path text, and a directory
// reader with helpers for whole trees. Failures come back as false or as a
// negative FS code; a broken precondition on a caller-given name or a closed
// file is an assertion of the file layers.
#ifndef KELDO_PLATFORM_FSAPI_FILE_H
#define KELDO_PLATFORM_FSAPI_FILE_H

#include <cstdint>
#include <memory>
#include <string>

#include "platform/fsapi/fsapi.h"

class FsTreeWalk;

constexpr int MAX_PATH = 4096;

class FsFile {
 public:
  enum SeekPosition { begin = 0, current = 1, end = 2 };

  FsFile();
  FsFile(const FsFile&) = default;  // the copy shares the descriptor
  FsFile& operator=(const FsFile&) = default;

  virtual void close();
  virtual const char* getFilePath();
  // FSopen with mode 511; a null or over-long name gives error -22. After a
  // failure fd_m holds the negative result.
  virtual bool open(const char* name, unsigned option, int& error);
  // For reading, when name is a regular file (fsOpenRegular, links
  // followed); error FS_ENOTREG otherwise.
  bool openRegular(const char* name, int& error);
  virtual bool open(const char* name, unsigned option);
  virtual int read(char* buffer, unsigned nbytes);
  virtual long seek(long offset, SeekPosition position);
  virtual int write(const char* buffer, unsigned nbytes);
  virtual ~FsFile();

  bool isOpen() const { return fd_m >= 0; }
  int descriptor() const { return fd_m; }
  long seekToBegin();
  long seekToEnd();
  unsigned long getLength() const;  // 0 when FSfstat fails

  static unsigned long getLength(const char* path);  // 0 when FSstat fails
  static bool exist(const char* path, int& error);
  static bool exist(const char* path);
  static bool isDirectory(unsigned short mode);
  static bool isDirectory(const char* path, int& error);
  static bool isDirectory(const char* path);
  // A regular file, seen without following a symbolic link.
  static bool isRegular(const char* path);
  // Copies src into dst (created or truncated), 1024 bytes at a time.
  static bool copy(const char* src, const char* dst, int& srcError, int& dstError);
  static bool copy(const char* src, const char* dst);
  // A second name, then the first one removed; an existing newName fails.
  static bool rename(const char* oldName, const char* newName);
  static bool remove(const char* name, int& error);
  static bool remove(const char* name);

 protected:
  bool openBy(const char* name, unsigned option, bool regularOnly, int& error);

  int fd_m;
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
  bool open(const char* name, unsigned option, int& error) override;
  bool open(const char* name, unsigned option) override;
  ~TextFile() override;

  // The line followed by "\r\n".
  virtual void writeLine(const char* line);
  // The next line without its end ("\n", "\r\n" or "\n\r"), at most max - 1
  // characters of it; false when nothing is left, and from a read that
  // failed on (readError says so): what it cut is no line.
  virtual bool readLine(char* line, unsigned max);
  // The file API's code of a read of the file that failed, 0 while none did.
  int readError() const { return readError_m; }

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
};

class FsFileName {
 public:
  FsFileName();
  FsFileName(const char* name);  // names convert freely, as texts do
  FsFileName(const FsFileName& other);
  virtual ~FsFileName();  // clears the text

  FsFileName& operator=(const FsFileName& other);
  operator const char*() const { return fileNameAndPath_m; }
  int getLength() const;

  FsFileName& operator+=(const FsFileName& other);
  FsFileName& operator+=(const char* other);
  friend FsFileName operator+(FsFileName a, const FsFileName& b);
  friend FsFileName operator+(const char* a, const FsFileName& b);
  friend FsFileName operator+(FsFileName a, const char* b);

  FsFileName left(int count) const;
  FsFileName right(int count) const;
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

  bool open(const char* dirName, bool recursive);
  // The next entry relative to the opened directory, never "." or "..";
  // read recursively, a directory comes before its contents. The directories
  // are walked as FsTreeWalk walks them, never through a link. False at the
  // end, and where a directory could not be read: error() then says why.
  bool read(FsFileName& fileName);
  void close();
  // The file API's code of the failure that ended the reading (or the open),
  // 0 while none did: a listing cut short is never a shorter directory.
  int error() const;
  // The directory whose listing or look failed, as the walk spelt it.
  std::string errorPath() const;
  // Whether the entry read last is a directory, following a final link as
  // FsFile::isDirectory does; the listing's type spares the stat when it can.
  bool lastIsDirectory(const char* path) const;

  // Makes the missing parents first.
  static bool makeDir(const char* dirName, int& error);
  static bool makeDir(const char* dirName);
  static bool exist(const char* dirName, int& error);
  static bool exist(const char* dirName);
  static bool chdir(const char* dirName);
  // The tree walks never follow symbolic links: a link is counted as a file
  // and never descended into or copied; an emptying or removal removes the
  // link itself.
  static unsigned long getNbrOfFiles(const char* dirName, bool recursive);
  // getNbrOfFiles != 0, found without walking past the first file.
  static bool hasFiles(const char* dirName, bool recursive);
  // The same, with the file API's code of a directory that could not be
  // read (FS_ENOENT for one that is not there) in error, 0 otherwise.
  static unsigned long getNbrOfFiles(const char* dirName, bool recursive, int& error);
  static bool hasFiles(const char* dirName, bool recursive, int& error);
  // 1, or 0 when some entry could not be removed or a directory could not
  // be read; a directory that is not there holds nothing to remove.
  static int cleanAndRemove(const char* dirName, bool removeDir, bool recursive);
  // cleanAndRemove (dirName, false, recursive) is 1; error is then 0, else the
  // file API's code of the first failure.
  static bool clean(const char* dirName, bool recursive);
  static bool clean(const char* dirName, bool recursive, int& error);
  static bool makeEmpty(const char* dirName);
  static bool remove(const char* dirName, int& error);
  static bool remove(const char* dirName);
  // False when any entry could not be copied.
  static bool copy(const char* src, const char* dst, bool recursive);
  // True for a name that holds no directory, or a directory that lists
  // nothing; false for one that cannot be read.
  static bool isEmpty(const char* dirName);

 private:
  static unsigned long countFiles(const char* dirName, bool recursive, unsigned long limit, int& error);
  static int cleanAndRemove(const char* dirName, bool removeDir, bool recursive, int& error);

  // The walk of the directory opened, its next event read ahead.
  std::unique_ptr<FsTreeWalk> walk_m;
  bool recursive_m;
  bool pending_m;            // the walk stands at an event not read yet
  std::uint16_t lastType_m;  // of the entry read last, as the walk saw it; 0 when it does not say
};

#endif
