// Helpers for XAPI and node-class tests. They run as the body of "ROOT" after
// the real node start-up; the clock moves only when a test announces ticks,
// and every error report is captured instead of ending the run.
#ifndef KELDO_TESTS_XAPI_TEST_SUPPORT_H
#define KELDO_TESTS_XAPI_TEST_SUPPORT_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "memory/memmngt/memmngt_block.h"

namespace xt {

struct Report {
  std::uint32_t number;
  std::uint32_t cls;
  std::string user;
  std::string info;
};

// Reports since the last clear, oldest first.
const std::vector<Report>& reports();
void clearReports();
// The only report since the last clear; fails the test when there is not exactly one.
Report onlyReport();

// Runs GoogleTest as the body of "ROOT". With startXapi, the root task's
// start-up runs first as in the tool: file API, memory set-up, XAPI.
[[noreturn]] void runTests(bool startXapi);

// Announces n clock ticks: the executive's and XAPI's clock move together.
void ticks(int n);
// Lets every ready task of ROOT's priority run until it blocks.
void yield();
// Operating-system calls (semaphore takes, critical sections) on or off.
void allowOsCalls(bool on);

// A task of ROOT's priority that runs body once it gets the processor (after
// the next yield or block of ROOT) and then waits for ever. Without an XAPI
// notepad block unless made with xt_create.
class Task {
 public:
  enum Kind { raw, xapi };
  Task(const char* name, std::function<void()> body, Kind kind = xapi);
  ~Task();
  std::uint32_t id() const { return id_m; }
  bool done() const { return done_m; }

 private:
  static void entry(std::uintptr_t self, std::uintptr_t, std::uintptr_t, std::uintptr_t);
  std::function<void()> body_m;
  Kind kind_m;
  std::uint32_t id_m = 0;
  bool done_m = false;
};

// An allocator over one host block whose sizes round up to chunk bytes; it
// counts its calls and can be told to refuse the next allocations.
class TestAllocator : public MemMngt::BlockAllocator {
 public:
  TestAllocator(std::size_t length, std::size_t chunk) : BlockAllocator(length, chunk) {}
  MemMngt::Status malloc(std::size_t size, void*& buffer, MemMngt::Options options, MemMngt::Time timeout,
                         MemMngt::ProtectionContext* protCtxt) override;
  MemMngt::Status free(void* buffer, MemMngt::Options options, MemMngt::ProtectionContext* protCtxt) override;
  int mallocs = 0;
  int frees = 0;
  int refuse = 0;  // allocations still to refuse
};

}  // namespace xt

#endif
