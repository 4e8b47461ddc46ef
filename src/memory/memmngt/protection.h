// The allocation tracer (an allocator interface that only shows what it
// holds) and the protection context: per task, the memory regions that task
// may write. On this host the modes are only recorded; no protection is
// applied, and the page size stays 0 unless init gives one.
#ifndef KELDO_MEMORY_MEMMNGT_PROTECTION_H
#define KELDO_MEMORY_MEMMNGT_PROTECTION_H

#include <cstddef>
#include <cstdint>

#include "exec/kword.h"
#include "memory/memmngt/memmngt.h"

namespace MemMngt {

class AllocationTracer : public Allocator_ifc {
 public:
  Status malloc(std::size_t size, void*& buffer, Options options, Time timeout, ProtectionContext* protCtxt) override;
  Status free(void* buffer, Options options, ProtectionContext* protCtxt) override;
  Status sync(void* buffer, std::size_t size, int& update, Options options) override;
  Status getSize(void* buffer, std::size_t& size, Options options) override;
  void setDefaultOptions(Options options) override;
  Options getDefaultOptions() override;
  void* getRecoverAddress() override;
  void print(Ostream& stream) const override;
  virtual void showRawAllocation(Ostream& stream) const = 0;
  Ostream& dumpChunk(Ostream& stream, const char* name, const void* ptr) const;
};

class ProtectionContext {
 public:
  enum Mode { Mode_ReadOnly = 0, Mode_ReadWrite = 1 };
  struct Region {
    void* start_m;  // null: free
    std::uint32_t length_m;
    Mode mode_m;         // asked for
    Mode currentMode_m;  // in force
  };

  static void init(unsigned long pageSize);
  static unsigned long getPageSize() { return pageSize_m; }
  // Null when the OS layer has no memory for it.
  static ProtectionContext* create(unsigned long nrAreas);
  static void destroy(ProtectionContext* ctxt);
  static ProtectionContext* getFromTask(unsigned long tid);
  // Whether ctxt is a live context that a task has attached.
  static bool isAttached(const void* ctxt);
  static void taskSwitchCb(unsigned long arg, unsigned long tid_from, unsigned long tid_to, kword* notepad_from,
                           kword* notepad_to);

  ~ProtectionContext();
  void attachToTask(unsigned long tid);
  Status addRegion(void* begin, unsigned long length, Mode mode);
  Status removeRegion(void* begin);
  Status setModeRegion(void* begin, Mode mode);
  Status getModeRegion(void* begin, Mode& mode);
  void closeRegions();
  void openRegions();
  void print(Ostream& stream);

  std::uint32_t size() const { return size_m; }
  const Region& region(unsigned long i) const { return regions()[i]; }

  static std::uint32_t notepad_m;
  static std::uint32_t pageSize_m;

 private:
  explicit ProtectionContext(std::uint32_t nrAreas) : size_m(nrAreas) {}
  static std::size_t regionOffset();
  Region* regions() const;
  Region* find(void* begin) const;
  std::uintptr_t pageDown(std::uintptr_t v) const { return v & (0 - std::uintptr_t{pageSize_m}); }

  std::uint32_t size_m;
  // size_m regions follow.
};

}  // namespace MemMngt

#endif
