#include "platform/trace/OstreamSinks.h"

#include <cstdio>

#include "platform/fsapi/fsapi.h"
#include "platform/trace/dbg_dispatch.h"
#include "platform/trace/trace_files.h"

namespace {

constexpr int printfSize = 2048;

}  // namespace

void DebugStream::printBuffer() { dbg_prints_length(_buffer, static_cast<int>(_currentSize)); }

int DebugStream::printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = vprintf(format, args);
  va_end(args);
  return n;
}

int DebugStream::vprintf(const char* format, va_list args) {
  char text[printfSize];
  int n = std::vsnprintf(text, sizeof text, format, args);
  dbg_prints(text);
  return n < printfSize ? n : printfSize - 1;
}

FileStream::~FileStream() { close(); }

int FileStream::open(const char* name) {
  close();
  std::string kept = name != nullptr ? name : "";
  _fd = fs_open_at_end(kept.c_str(), TRACE_FILE_MODE);
  if (_fd < 0) {
    _fd = -1;
    return -1;
  }
  _filename_m = kept;
  return 0;
}

int FileStream::open() { return open(_filename_m.c_str()); }

int FileStream::close() {
  if (_fd < 0) return 0;
  if (FSclose(_fd) < 0) return -1;
  _fd = -1;
  return 0;
}

void FileStream::printBuffer() {
  if (_fd >= 0) FSwrite(_fd, _buffer, static_cast<int>(_currentSize));
}
