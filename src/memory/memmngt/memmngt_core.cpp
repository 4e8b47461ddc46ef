#include <cstring>

#include "memory/memmngt/chunk.h"
#include "memory/memmngt/lock.h"
#include "memory/memmngt/memmngt.h"
#include "memory/memmngt/memmngt_layout.h"
#include "memory/memmngt/memmngt_port.h"
#include "memory/memmngt/protection.h"
#include "memory/memmngt/tracedebug.h"
#include "platform/common/err_service.h"

namespace MemMngt {

const char* const chunkTypeNames[5] = {"ChunkType_None", "ChunkType_Raw", "ChunkType_BC", "ChunkType_CRC16",
                                       "ChunkType_CRC32"};
const char* const lockTypeNames[5] = {"", "LockType_None", "LockType_Intr", "LockType_Task", "LockType_Sem"};

namespace {

const char memmngtFile[] = "src/MEMMNGT/sources/memmngt";
constexpr int fatalLine = 175;
constexpr int notifyLine = 178;

}  // namespace

void Main::handleError(const char* name, Status error, Options defOptions, Options options) {
  Options opt = combineOptions(defOptions, options);
  std::uint32_t number = 0x52000u + static_cast<std::uint32_t>(error);
  if (isOptionOn(opt, MemMngt_Option_ErrorHandling)) {
    err_report(number, ERR_CLASS_NON_RECOV, name, memmngtFile, fatalLine, nullptr, 0);
  } else if (isOptionOn(opt, MemMngt_Option_ErrorPrint)) {
    err_report(number, ERR_CLASS_NOTIFY_ONLY, name, memmngtFile, notifyLine, nullptr, 0);
  }
}

void Init::initBasics() {
  // The pattern sources are constant data: nothing to prepare.
  LockFactory::init();
  ChunkManager::init();
}

Status Init::initFull(Allocator_ifc& alloc, unsigned long nrOfSem) {
  Status status = SemaphoreFactory::init(alloc, nrOfSem);
  osPort().mutexCreate("MEMC", &TraceDebug::systemMemoryMutex);
  return status;
}

void Init::registerToDebug(unsigned long criticalVtraceBufId) {
  TraceDebug::init(static_cast<std::uint32_t>(criticalVtraceBufId));
  ProtectionContext::init(0);
}

int getSystemMemoryUsage(unsigned long& used, unsigned long& total) {
  used = TraceDebug::systemMemoryUsage;
  total = TraceDebug::systemMemoryTotal;
  return 0;
}

}  // namespace MemMngt

namespace {

typedef std::uint32_t FourWords __attribute__((vector_size(16)));

void store64(unsigned char* p, std::uint64_t v) { heap_copy(p, &v, sizeof v); }
void store128(unsigned char* p, const FourWords& v) { heap_copy(p, &v, sizeof v); }

}  // namespace

// Every allocation and release writes a pattern over its chunk, so the words
// go out sixteen bytes a store; a word in front brings the rest onto an
// 8-byte boundary, and eight or four bytes close it. The patterns go over
// memory marked unusable: the allocator's own writes.
void memmngt_fillMemory(void* ptr, unsigned long value, unsigned long nrOfWords) {
  auto* p = static_cast<unsigned char*>(ptr);
  unsigned char* const end = p + 4 * nrOfWords;
  const auto word = static_cast<std::uint32_t>(value);
  if (p < end && reinterpret_cast<std::uintptr_t>(p) % 8 != 0) {
    MemMngt::store32(p, word);
    p += 4;
  }
  const FourWords four = {word, word, word, word};
  for (; end - p >= 64; p += 64) {
    store128(p, four);
    store128(p + 16, four);
    store128(p + 32, four);
    store128(p + 48, four);
  }
  for (; end - p >= 16; p += 16) store128(p, four);
  if (end - p >= 8) {
    store64(p, (std::uint64_t{word} << 32) | word);
    p += 8;
  }
  if (p < end) MemMngt::store32(p, word);
}

void MemMngt::viewAssertFailed(const char* expression) {
  err_report(0x10001, ERR_CLASS_NON_RECOV, "MEMM", "src/MEMMNGT/sources/allocatortype", 0, expression, 0);
}
