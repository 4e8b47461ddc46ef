#include <array>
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

constexpr std::size_t patternWords = 257;

constexpr std::array<std::uint32_t, patternWords> makePattern(std::uint32_t value) {
  std::array<std::uint32_t, patternWords> a{};
  for (std::size_t i = 0; i < patternWords; ++i) a[i] = value;
  return a;
}

// One word more than the largest block, so a block may start one word in.
constexpr std::array<std::uint32_t, patternWords> pool_uninitialized = makePattern(MemMngt::patternFree);
constexpr std::array<std::uint32_t, patternWords> pool_initialized = makePattern(MemMngt::patternUsed);

void copyPattern(unsigned char* p, unsigned char* end, const unsigned char* source) {
  if (reinterpret_cast<std::uintptr_t>(p) % 8 != 0 && p < end) {
    std::memcpy(p, source, 4);
    p += 4;
  }
  for (std::size_t block : {std::size_t{1024}, std::size_t{256}, std::size_t{64}}) {
    while (static_cast<std::size_t>(end - p) >= block) {
      std::memcpy(p, source, block);
      p += block;
    }
  }
  for (; p < end; p += 4) std::memcpy(p, source, 4);
}

}  // namespace

void memmngt_fillMemory(void* ptr, unsigned long value, unsigned long nrOfWords) {
  auto* p = static_cast<unsigned char*>(ptr);
  unsigned char* end = p + 4 * nrOfWords;
  if (value == MemMngt::patternFree) {
    copyPattern(p, end, reinterpret_cast<const unsigned char*>(pool_uninitialized.data()));
  } else if (value == MemMngt::patternUsed) {
    copyPattern(p, end, reinterpret_cast<const unsigned char*>(pool_initialized.data()));
  } else {
    for (; p < end; p += 4) MemMngt::store32(p, static_cast<std::uint32_t>(value));
  }
}

void MemMngt::viewAssertFailed(const char* expression) {
  err_report(0x10001, ERR_CLASS_NON_RECOV, "MEMM", "src/MEMMNGT/sources/allocatortype", 0, expression, 0);
}
