// The sinks of Ostream: the debug console, a file of the file API, a caller's
// memory, and nowhere.
#ifndef KELDO_PLATFORM_TRACE_OSTREAMSINKS_H
#define KELDO_PLATFORM_TRACE_OSTREAMSINKS_H

#include <string>

#include "platform/common/run_key.h"
#include "platform/fshost/fs_target.h"
#include "platform/trace/Ostream.h"

// The debug console (dbg_prints_length); printf and vprintf go to dbg_prints.
class DebugStream : public Ostream {
 public:
  DebugStream() : Ostream(0) {}
  void printBuffer() override;
  void printfText(const char* text) override;
};

// A file of the file API: a stream appended to (fs_stream.h), or a whole file
// written by the commit step (fs_commit.h). A stream's name is resolved once
// (its target kept), so open() opens the very file it wrote before again,
// whatever its name's length. What the stream emits is gathered in a buffer
// of gatherSize bytes and written when it fills, at flush, at close, in the
// destructor and, for a stream still open when the process ends through the
// exit sweeper, by writeAllGathered. Text after the last line end or flush
// never reaches the file.
class FileStream : public Ostream {
 public:
  static constexpr unsigned long gatherSize = 64 * 1024;

  FileStream() : Ostream(0), _fd(-1) {}
  // ownName: a name the tool chose itself, never opened through a link.
  explicit FileStream(const char* name, bool ownName = false)
      : Ostream(0), _fd(-1), _filename_m(name != nullptr ? name : ""), noFollow_m(ownName) {}
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;
  // Writes what was gathered and closes.
  ~FileStream() override;
  // Closes any open file, then opens the stream at name (resolved here, its
  // final link followed, or with ownName refused; a file with other names
  // is not its own to append to: fs_stream.h) at the end of the file there,
  // made when missing; 0, or -1 with the stream closed.
  int open(const char* name);
  // The same with the name resolved before: the file it wrote before, while
  // it stands there.
  int open();
  // The same at a target the caller resolved and keeps: it follows the file
  // the stream opens or starts anew, for the caller's next open.
  int openAt(FsTarget& target);
  // Closes, then starts a new file at the name resolved before, in place of
  // what stands there (the node deleted the file and made it again).
  int openAnew();
  // Closes any open file, then begins a whole file at a resolved target: its
  // replacement by the commit step, which close completes (a character
  // device is written as it is), its temporary a scratch name of the kind
  // given. 0, or the file API's code.
  int create(const FsTarget& target, RunScratch temporary = runScratchFileTemp);
  // Writes what was gathered and closes; a whole file begun by create takes
  // its name only now, unless a write failed (then it is given up, the old
  // file kept). -1 when anything failed. The descriptor is gone either way.
  int close();
  // Closes without writing what was gathered; a whole file begun by create
  // is given up, the old file kept (put back where install had replaced it):
  // what a failed export leaves.
  void discard();
  // close in two steps, for whole files that take their names together:
  // install puts the file begun by create in its place, the old one kept
  // aside (-1 when anything failed: the old file stays, as after close);
  // then settle removes the old file, or rollBack puts it back (0, or the
  // failure; kept, when given, receives the name the old file stays under
  // beside the new one where it could not go back). Anything else is closed
  // by install, as by close.
  int install();
  void settle();
  int rollBack(std::string* kept = nullptr);
  // 0, or why a write or a close of the file failed (minus the host's error
  // number): the first failure; later text is dropped.
  int failure() const { return failure_m; }
  void printBuffer() override;
  Ostream& flush() override;
  int fd() const { return _fd; }
  // Bytes gathered and not written yet: the file's length is this much more.
  unsigned long gathered() const { return gatheredSize_m; }
  // Every open stream writes what it gathered.
  static void writeAllGathered();

 private:
  void writeGathered();
  int endInstalled(bool back, std::string* kept);
  void closed();
  void writeOut(const char* bytes, unsigned long size);
  int opened(int fd);
  FsTarget& where() { return shared_m != nullptr ? *shared_m : target_m; }
  void linkOpen();
  void unlinkOpen(bool intrsOff);

  int _fd;
  std::string _filename_m;
  bool noFollow_m = false;
  FsTarget target_m;        // the stream's name, as resolved
  FsTarget* shared_m = nullptr;  // the caller's target of openAt, in place of target_m
  bool replacing_m = false;  // a whole file begun by create
  bool installed_m = false;  // that file in its place, the old one aside
  // Host memory: a stream that outlives the node's memory manager frees it.
  char* gathered_m = nullptr;
  unsigned long gatheredSize_m = 0;
  int failure_m = 0;
  // The open streams, for writeAllGathered.
  FileStream* nextOpen_m = nullptr;
  FileStream* prevOpen_m = nullptr;
};

// Text stays in the buffer. Over a caller's buffer of size bytes it keeps at
// most size - 1 characters; a write beyond ends the text in "OSTREAM ERROR".
class StringStream : public Ostream {
 public:
  StringStream() : Ostream(0) {}
  StringStream(char* buffer, unsigned long size) : Ostream(buffer, size, 1) {}
  void printBuffer() override {}
  void flushBuffer() override {}
  operator const char*() { return text(); }
};

// Text is dropped.
class NullStream : public Ostream {
 public:
  NullStream() : Ostream(1) {}
  void printBuffer() override {}
};

#endif
