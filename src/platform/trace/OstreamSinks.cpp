#include "platform/trace/OstreamSinks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/board/board_intr.h"
#include "platform/fshost/fs_commit.h"
#include "platform/fshost/fs_regular.h"
#include "platform/fsapi/fs_stream.h"
#include "platform/common/run_key.h"
#include "platform/fsapi/fsapi.h"
#include "platform/trace/dbg_dispatch.h"
#include "platform/trace/trace_files.h"

namespace {

// Constant-initialised and never destroyed: a static stream of any
// translation unit may leave the list in its destructor.
FileStream* openStreams_g = nullptr;

// The list changes with the emulated interrupts off: a stream may be opened
// or closed by any task.
struct IntrsOff {
  IntrsOff() { board_disable_intrs(); }
  ~IntrsOff() { board_enable_intrs(); }
  IntrsOff(const IntrsOff&) = delete;
  IntrsOff& operator=(const IntrsOff&) = delete;
};

}  // namespace

void DebugStream::printBuffer() { dbg_prints_length(_buffer, static_cast<int>(_currentSize)); }

void DebugStream::printfText(const char* text) { dbg_prints(text); }

// Nothing of another translation unit but the file API: a static stream is
// destroyed at exit, when the emulated interrupts may be gone.
FileStream::~FileStream() {
  if (_fd >= 0) {
    writeGathered();
    // A whole file left unfinished is given up; a stream's text is kept. At
    // the process's end no caller is left to hear how the close went.
    if (replacing_m) {
      fsReplaceAbandon(_fd);
    } else {
      static_cast<void>(FSclose(_fd));
    }
    _fd = -1;
    unlinkOpen(false);
  }
  std::free(gathered_m);
}

int FileStream::open(const char* name) {
  close();
  _filename_m = name != nullptr ? name : "";
  target_m = FsTarget{};
  shared_m = nullptr;
  return open();
}

int FileStream::open() {
  close();
  FsTarget& target = where();
  if (!target.resolved() &&
      fsResolveTarget(fsHostPath(_filename_m), noFollow_m ? FsLinks::refuse : FsLinks::follow, target) != 0)
    return -1;
  const FsStreamStart start = noFollow_m ? FsStreamStart::appendOwn : FsStreamStart::append;
  return opened(fsStreamOpen(target, start, true)) < 0 ? -1 : 0;
}

int FileStream::openAt(FsTarget& target) {
  close();
  shared_m = &target;
  _filename_m = target.path();
  return open();
}

int FileStream::openAnew() {
  close();
  FsTarget& target = where();
  if (!target.resolved()) return -1;
  return opened(fsStreamOpen(target, FsStreamStart::fresh, true)) < 0 ? -1 : 0;
}

int FileStream::create(const FsTarget& target, RunScratch temporary) {
  close();
  target_m = target;
  shared_m = nullptr;
  _filename_m = target.path();
  if (target.kind == FsKind::charDevice) return opened(fsStreamOpen(target_m, FsStreamStart::append, true));
  const int rc = opened(fsReplaceBeginAt(target, run_scratch_name(temporary)));
  replacing_m = rc == 0;
  return rc;
}

int FileStream::opened(int fd) {
  failure_m = 0;
  replacing_m = false;
  installed_m = false;
  if (fd < 0) return fd;
  _fd = fd;
  linkOpen();
  return 0;
}

// A descriptor whose close failed is gone all the same: closing its number
// again could close a file opened since.
int FileStream::close() {
  if (installed_m) {
    settle();
    return 0;
  }
  if (_fd < 0) return 0;
  writeGathered();
  int rc;
  if (!replacing_m) {
    rc = FSclose(_fd);
  } else if (failure_m != 0) {
    fsReplaceAbandon(_fd);
    rc = failure_m;
  } else {
    rc = fsReplaceCommit(_fd);
    if (rc == FS_OK) rc = 0;
  }
  _fd = -1;
  replacing_m = false;
  unlinkOpen(true);
  if (rc >= 0) return 0;
  if (failure_m == 0) failure_m = rc;
  return -1;
}

int FileStream::install() {
  if (_fd < 0 || !replacing_m || installed_m) return close();
  writeGathered();
  int rc = failure_m;
  if (rc != 0) {
    fsReplaceAbandon(_fd);
  } else if (rc = fsReplaceInstall(_fd); rc == FS_OK) {
    installed_m = true;
    return 0;
  }
  if (failure_m == 0) failure_m = rc;
  closed();
  return -1;
}

void FileStream::settle() { endInstalled(false, nullptr); }

int FileStream::rollBack(std::string* kept) { return endInstalled(true, kept); }

int FileStream::endInstalled(bool back, std::string* kept) {
  if (!installed_m) return 0;
  int rc = FS_OK;
  if (back) {
    rc = fsReplaceRollBack(_fd, kept);
  } else {
    fsReplaceSettle(_fd);
  }
  closed();
  return rc == FS_OK ? 0 : rc;
}

// The stream holds no file any more.
void FileStream::closed() {
  _fd = -1;
  replacing_m = false;
  installed_m = false;
  unlinkOpen(true);
}

void FileStream::discard() {
  if (installed_m) {
    rollBack();
    return;
  }
  gatheredSize_m = 0;
  if (_fd >= 0 && replacing_m) {
    fsReplaceAbandon(_fd);
    _fd = -1;
    replacing_m = false;
    unlinkOpen(true);
  }
  close();
}

void FileStream::printBuffer() {
  if (_fd < 0) return;
  const unsigned long size = _currentSize;
  if (gathered_m == nullptr) gathered_m = static_cast<char*>(std::malloc(gatherSize));
  if (gathered_m == nullptr) {
    writeOut(_buffer, size);
    return;
  }
  if (gatheredSize_m + size > gatherSize) writeGathered();
  std::memcpy(gathered_m + gatheredSize_m, _buffer, size);
  gatheredSize_m += size;
}

Ostream& FileStream::flush() {
  Ostream::flush();
  writeGathered();
  return *this;
}

void FileStream::writeGathered() {
  const unsigned long size = gatheredSize_m;
  gatheredSize_m = 0;
  if (size > 0 && _fd >= 0) writeOut(gathered_m, size);
}

// After the first failure nothing more is written: the file lost its text.
// A stream carries no run policy: a writer the run may stop (an export) asks
// at a stop point of its own loop and gives its file up itself.
void FileStream::writeOut(const char* bytes, unsigned long size) {
  if (failure_m == 0) failure_m = fsWriteAll(_fd, bytes, size);
}

void FileStream::writeAllGathered() {
  for (FileStream* s = openStreams_g; s != nullptr; s = s->nextOpen_m) s->writeGathered();
}

void FileStream::linkOpen() {
  IntrsOff off;
  nextOpen_m = openStreams_g;
  prevOpen_m = nullptr;
  if (openStreams_g != nullptr) openStreams_g->prevOpen_m = this;
  openStreams_g = this;
}

void FileStream::unlinkOpen(bool intrsOff) {
  if (intrsOff) board_disable_intrs();
  if (prevOpen_m != nullptr) {
    prevOpen_m->nextOpen_m = nextOpen_m;
  } else if (openStreams_g == this) {
    openStreams_g = nextOpen_m;
  }
  if (nextOpen_m != nullptr) nextOpen_m->prevOpen_m = prevOpen_m;
  nextOpen_m = prevOpen_m = nullptr;
  if (intrsOff) board_enable_intrs();
}
