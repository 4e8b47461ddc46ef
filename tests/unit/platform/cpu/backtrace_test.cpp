/*
 * Tests the stack walker at three levels: is_valid_address across a page boundary, backtrace_from
 * over a fabricated frame-pointer chain with deliberate damage, and rtems_task_get_backtrace on
 * blocked, self and deleted tasks. The fabricated stack chains two-word frame records. Each walk
 * case says how many of ip, r1, r2 and r3 must come out before a bound or a bad link stops the
 * walk. Task cases start tasks through the cpux helpers and delete them before returning.
 */
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "cpu_extras_support.h"
#include "platform/cpu/backtrace.h"

namespace {

using cpux::task_info;

// --- the probe ------------------------------------------------------------

struct Probe_case {
  const char* what;
  long offset_from_page_end;  // into a readable page followed by an unreadable one
  bool valid;
};

const Probe_case probeCases[] = {
    {"last whole word before an unreadable page", -8, true},
    {"a word reaching into an unreadable page", -4, false},
    {"a word inside an unreadable page", 0, false},
};

// Two pages are mapped and the second is made unreadable. The word at -8 ends exactly at the
// boundary, while the one at -4 crosses it, so the whole word must be readable, not just its first
// byte.
TEST(IsValidAddress, JudgesTheWholeWord) {
  long page = sysconf(_SC_PAGESIZE);
  void* map = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(map, MAP_FAILED);
  unsigned char* page_end = static_cast<unsigned char*>(map) + page;
  ASSERT_EQ(mprotect(page_end, page, PROT_NONE), 0);
  for (const Probe_case& c : probeCases) {
    EXPECT_EQ(is_valid_address(page_end + c.offset_from_page_end), c.valid) << c.what;
  }
  kword local = 0;
  EXPECT_TRUE(is_valid_address(&local));
  EXPECT_FALSE(is_valid_address(nullptr));
  munmap(map, 2 * page);
}

// --- the walk over a made-up stack ---------------------------------------

constexpr kword ip = 0x1000, r1 = 0x2001, r2 = 0x3002, r3 = 0x4003;
constexpr int stackWords = 64;

// Frame records at words 8, 20 and 40; the one at 56 has a zero return
// address, which ends the chain.
struct Made_up_stack {
  kword word[stackWords] = {};
  // Records at words 8, 20, 40 and 56 each point to the next. They hold r1, r2 and r3, then a zero
  // that ends the chain, so an undamaged walk from 8 gives ip, r1, r2 and r3.
  Made_up_stack() {
    link(8, 20, r1);
    link(20, 40, r2);
    link(40, 56, r3);
    link(56, 60, 0);
  }
  // A record is two words: word[frame] holds the caller's frame address and word[frame + 1] the
  // return address.
  void link(int frame, int caller, kword return_address) {
    word[frame] = at(caller);
    word[frame + 1] = return_address;
  }
  // Addresses are real ones inside this object, so the walker reads the records in place.
  kword at(int index) const { return reinterpret_cast<kword>(&word[index]); }
};

struct Walk_case {
  const char* what;
  int capacity;
  int start_frame;   // -1: no frame pointer at all
  int stack_top;     // words of the stack the walk may use
  void (*damage)(Made_up_stack&);
  int expected;      // a prefix of ip, r1, r2, r3
};

void no_damage(Made_up_stack&) {}
// The record at 20 still yields r2, but its link points back to word 4, below the frame it came
// from, so the walk stops at 3 entries.
void link_below_start(Made_up_stack& s) { s.word[20] = s.at(4); }
// Points the link 4 bytes past word 40, which is off the word alignment.
void misaligned_link(Made_up_stack& s) { s.word[20] = s.at(40) + 4; }

const Walk_case walkCases[] = {
    {"capacity 0", 0, 8, stackWords, no_damage, 0},
    {"capacity 1 holds only the ip", 1, 8, stackWords, no_damage, 1},
    {"whole chain up to a zero return address", 16, 8, stackWords, no_damage, 4},
    {"capacity cuts the chain", 3, 8, stackWords, no_damage, 3},
    {"link below the starting frame", 16, 8, stackWords, link_below_start, 3},
    {"misaligned link", 16, 8, stackWords, misaligned_link, 3},
    {"frame past the top of the stack", 16, 8, 30, no_damage, 3},
    {"frame record crossing the top", 16, 8, 41, no_damage, 3},
    {"no frame pointer", 16, -1, stackWords, no_damage, 1},
};

// Each case starts from a fresh stack. The walk's bounds are word 0 and stack_top words above it.
// Trace for a top of 30: frame 8 gives r1, and frame 20 gives r2 but links to word 40, which lies
// beyond the top, so the walk returns 3 entries. With a top of 41, the record at 40 needs word 41
// as well, so again 3.
TEST(BacktraceFrom, StaysInsideTheStackAndItsChain) {
  const kword chain[] = {ip, r1, r2, r3};
  for (const Walk_case& c : walkCases) {
    Made_up_stack s;
    c.damage(s);
    kword ips[16] = {};
    // A frame pointer of 0 means there is no chain, and only the ip comes back.
    kword fp = c.start_frame < 0 ? 0 : s.at(c.start_frame);
    int n = backtrace_from(ip, fp, s.at(0), s.at(0) + c.stack_top * sizeof(kword), ips, c.capacity);
    ASSERT_EQ(n, c.expected) << c.what;
    for (int i = 0; i < n; ++i) EXPECT_EQ(ips[i], chain[i]) << c.what << " entry " << i;
  }
}

// --- tasks ----------------------------------------------------------------

kword return_into_entry_m = 0;

// noinline keeps a real call, so the return address recorded here lies in blocking_entry and must
// appear in the blocked task's backtrace.
__attribute__((noinline)) void block_in_callee() {
  return_into_entry_m = reinterpret_cast<kword>(__builtin_return_address(0));
  cpux::block_forever();
}

void blocking_entry(rtems_task_argument) {
  block_in_callee();
  cpux::block_forever();
}

std::vector<kword> backtrace_of(rtems_id id, int capacity, rtems_status_code* status) {
  // At least one element is allocated, so data() points at storage even for capacity 0. size
  // carries the capacity in and the count out. On failure the result is empty.
  std::vector<kword> ips(capacity > 0 ? capacity : 1);
  int size = capacity;
  *status = rtems_task_get_backtrace(id, ips.data(), &size);
  ips.resize(*status == RTEMS_SUCCESSFUL ? size : 0);
  return ips;
}

TEST(TaskBacktrace, BlockedTaskShowsItsCallers) {
  rtems_id id = cpux::start_task("BTRA", blocking_entry);
  rtems_status_code status;
  std::vector<kword> ips = backtrace_of(id, 64, &status);
  ASSERT_EQ(status, RTEMS_SUCCESSFUL);
  ASSERT_GE(ips.size(), 1u);
  // The first entry is the instruction pointer saved when the task blocked.
  EXPECT_EQ(ips[0], task_info(id).saved_ip);
#if KELDO_SANITIZE
  // The task is deleted before GTEST_SKIP, which returns from the test and would otherwise leave
  // the task running.
  rtems_task_delete(id);
  // The address checker wraps swapcontext; its wrapper keeps no frame pointer,
  // so the saved context holds no frame chain to follow.
  GTEST_SKIP() << "saved frame pointer belongs to the sanitizer's swapcontext wrapper";
#endif
  EXPECT_NE(std::find(ips.begin(), ips.end(), return_into_entry_m), ips.end());
  rtems_task_delete(id);
}

struct Capacity_case {
  int capacity;
  std::size_t entries;
};

// Covers another task, RTEMS_SELF and the caller's own id. Capacity 0 gives no entries, and
// capacity 1 gives only the saved instruction pointer.
TEST(TaskBacktrace, SmallCapacitiesForEveryWayOfNamingATask) {
  rtems_id other = cpux::start_task("BTRB", blocking_entry);
  const rtems_id ids[] = {other, RTEMS_SELF, task_info(RTEMS_SELF).id};
  const Capacity_case cases[] = {{0, 0}, {1, 1}};
  for (rtems_id id : ids) {
    for (const Capacity_case& c : cases) {
      rtems_status_code status;
      std::vector<kword> ips = backtrace_of(id, c.capacity, &status);
      EXPECT_EQ(status, RTEMS_SUCCESSFUL) << id;
      ASSERT_EQ(ips.size(), c.entries) << id << " capacity " << c.capacity;
      if (c.entries == 1) {
        EXPECT_EQ(ips[0], task_info(id).saved_ip) << id;
      }
    }
  }
  rtems_task_delete(other);
}

// After deletion, the id is no longer found: the call fails with RTEMS_INVALID_ID and backtrace_of
// returns an empty vector.
TEST(TaskBacktrace, DeletedTaskIsAnInvalidId) {
  rtems_id id = cpux::create_task("BTRC");
  ASSERT_EQ(rtems_task_delete(id), RTEMS_SUCCESSFUL);
  rtems_status_code status;
  backtrace_of(id, 4, &status);
  EXPECT_EQ(status, RTEMS_INVALID_ID);
}

}  // namespace
