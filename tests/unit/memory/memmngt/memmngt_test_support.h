// Shared pieces of the memory manager's tests: a host-backed parent
// allocator, a capturing stream port, reports kept for inspection, and the
// error-record handler death tests end through.
#ifndef KELDO_TESTS_UNIT_MEMORY_MEMMNGT_MEMMNGT_TEST_SUPPORT_H
#define KELDO_TESTS_UNIT_MEMORY_MEMMNGT_MEMMNGT_TEST_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "memory/memmngt/memmngt.h"
#include "memory/memmngt/memmngt_port.h"

namespace memmngt_test {

// An allocator interface over the host heap: A-aligned blocks of the size
// asked, each known by address. Failure answers Status_Empty silently.
class HostParent : public MemMngt::Allocator_ifc {
 public:
  ~HostParent() override;
  MemMngt::Status malloc(std::size_t size, void*& buffer, MemMngt::Options options, MemMngt::Time timeout,
                         MemMngt::ProtectionContext* protCtxt) override;
  MemMngt::Status free(void* buffer, MemMngt::Options options, MemMngt::ProtectionContext* protCtxt) override;
  MemMngt::Status sync(void*, std::size_t, int&, MemMngt::Options) override { return MemMngt::Status_NotSupported; }
  MemMngt::Status getSize(void* buffer, std::size_t& size, MemMngt::Options options) override;
  void setDefaultOptions(MemMngt::Options) override {}
  MemMngt::Options getDefaultOptions() override { return 0xFFFF0000u; }
  void* getRecoverAddress() override { return nullptr; }
  void print(Ostream&) const override {}

  std::vector<std::size_t> sizesAsked;
  bool refuse = false;
  std::map<void*, std::size_t> blocks;
};

struct Report {
  std::uint32_t number;
  std::uint32_t errorClass;
  std::string name;
  std::string file;
  int line;
  std::string info;
};

// Keeps every report that returns to its caller; prints the record of a
// fatal one on standard error and ends the run with status 3, as the
// node's error service does.
class ReportLog {
 public:
  ReportLog();
  ~ReportLog();
  std::vector<Report> reports;
};

// Text written through the stream port, indented as a stream would.
class CapturedStream {
 public:
  CapturedStream();
  ~CapturedStream();
  // What a print is handed: the capturing port never looks behind it.
  Ostream& stream() { return *reinterpret_cast<Ostream*>(this); }
  std::string text;
  int indent = 0;

 private:
  MemMngt::StreamPort before_m;
};

// Memory aligned to A for areas built in place.
struct AlignedArea {
  explicit AlignedArea(std::size_t size);
  ~AlignedArea();
  AlignedArea(const AlignedArea&) = delete;
  AlignedArea& operator=(const AlignedArea&) = delete;
  unsigned char* data;
  std::size_t size;
};

std::uint32_t word(const void* base, std::size_t offset);
// The pointer-wide word at p (a heap tag), read as the allocator reads it.
std::uintptr_t wideWord(const void* p);

// A death test's expected standard-error text: the record of one report.
std::string recordPattern(std::uint32_t number, const char* user, const char* file, int line);

}  // namespace memmngt_test

#endif
