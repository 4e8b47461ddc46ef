// The services the memory manager takes from the layers above it: the node's
// OS layer (semaphores, the big lock, events, critical sections, time, task
// registers, memory) and its output streams. The layer that owns them
// installs them at start-up; until then the defaults serve from the pSOS+
// calls and the board below, and text goes to the debug console.
#ifndef KELDO_MEMORY_MEMMNGT_MEMMNGT_PORT_H
#define KELDO_MEMORY_MEMMNGT_MEMMNGT_PORT_H

#include <cstddef>
#include <cstdint>

#include "exec/kword.h"

class Ostream;

namespace MemMngt {

// Time-outs are milliseconds, as the OS layer's waits take them.
struct OsPort {
  std::uint32_t (*semP)(std::uint32_t smid, std::uint32_t flags, std::uint32_t timeout);
  std::uint32_t (*semV)(std::uint32_t smid);
  void (*bigLock)();
  void (*bigUnlock)();
  void (*enterCritical)();
  void (*exitCritical)();
  std::uint32_t (*mutexCreate)(const char* name, std::uint32_t* mutexId);
  std::uint32_t (*mutexP)(std::uint32_t mutexId, std::uint32_t flags, std::uint32_t timeout);
  std::uint32_t (*mutexV)(std::uint32_t mutexId);
  // An event bit of the task reserved for one waiter.
  std::uint32_t (*evAlloc)(std::uint32_t taskId, std::uint32_t* eventMask);
  std::uint32_t (*evDealloc)(std::uint32_t taskId, std::uint32_t eventMask);
  std::uint32_t (*evSend)(std::uint32_t taskId, std::uint32_t events);
  std::uint32_t (*evReceive)(std::uint32_t events, std::uint32_t flags, std::uint32_t timeout,
                             std::uint32_t* received);
  std::uint32_t (*getTime)();  // milliseconds
  std::uint32_t (*getTimestamp)(std::uint32_t* seconds, std::uint32_t* microseconds);
  std::uint32_t (*memAlloc)(const char* name, std::uint32_t memType, std::size_t size, void** mem);
  std::uint32_t (*memDealloc)(void* mem);
  std::uint32_t (*allocReg)(std::uint32_t* regnum);
  std::uint32_t (*getReg)(std::uint32_t tid, std::uint32_t regnum, kword* value);
  std::uint32_t (*setReg)(std::uint32_t tid, std::uint32_t regnum, kword value);
  // Executive region segments, for the OS-heap allocator.
  std::uint32_t (*getSeg)(std::uint32_t rnid, std::uint32_t size, std::uint32_t flags, std::uint32_t timeout,
                          void** seg);
  std::uint32_t (*retSeg)(std::uint32_t rnid, void* seg);
};

// Text output on the node's streams. Text may hold line ends ('\n'); the
// stream indents each new line by its own indentation.
struct StreamPort {
  void (*write)(Ostream* stream, const char* text);
  void (*indent)(Ostream* stream, int delta);
  // The running task's current stream.
  Ostream* (*callerStream)();
  // A fresh debug-console stream, and its end.
  Ostream* (*openDebugStream)();
  void (*closeDebugStream)(Ostream* stream);
};

const OsPort& osPort();
// Installs port (null: the defaults); returns the one before.
OsPort setOsPort(const OsPort* port);
const OsPort& defaultOsPort();

const StreamPort& streamPort();
StreamPort setStreamPort(const StreamPort* port);
const StreamPort& defaultStreamPort();

// Formatted text on a stream through the stream port.
void streamPrintf(Ostream* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
void streamIndent(Ostream* stream, int delta);

}  // namespace MemMngt

#endif
