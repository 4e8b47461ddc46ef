#include "platform/trace/OstreamSinks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/board/board_intr.h"
#include "platform/fsapi/fs_output.h"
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
    FSclose(_fd);
    _fd = -1;
    unlinkOpen(false);
  }
  std::free(gathered_m);
}

int FileStream::open(const char* name) {
  close();
  std::string kept = name != nullptr ? name : "";
  return opened(fs_open_at_end(kept.c_str(), TRACE_FILE_MODE, noFollow_m), kept) < 0 ? -1 : 0;
}

int FileStream::create(const char* name) {
  close();
  std::string kept = name != nullptr ? name : "";
  const int rc = opened(fsOpenOutput(kept.c_str(), fsOutTruncate | (noFollow_m ? fsOutNoFollow : 0)), kept);
  made_m = rc == 0 ? fsOutputFile(_fd, kept.c_str()) : FsOutputFile{};
  return rc;
}

int FileStream::opened(int fd, const std::string& name) {
  failure_m = 0;
  if (fd < 0) return fd;
  _fd = fd;
  _filename_m = name;
  linkOpen();
  return 0;
}

int FileStream::open() { return open(_filename_m.c_str()); }

// A descriptor whose close failed is gone all the same: closing its number
// again could close a file opened since.
int FileStream::close() {
  if (_fd < 0) return 0;
  writeGathered();
  const int rc = FSclose(_fd);
  _fd = -1;
  unlinkOpen(true);
  if (rc >= 0) return 0;
  if (failure_m == 0) failure_m = rc;
  return -1;
}

void FileStream::discard() {
  gatheredSize_m = 0;
  close();
  fsRemoveOutput(made_m);
  made_m = FsOutputFile{};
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
