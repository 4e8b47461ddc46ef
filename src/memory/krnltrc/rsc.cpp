/*
 * Keeps a table of code addresses, sorted between the START sentinel (address 0) and END, and
 * charges resource counts to the entry that owns an address. The owner is found by walking the
 * caller's captured return addresses, each entry's depth sending the walk further up. Entries can
 * carry size histograms. curEntries is the index of END, so valid indexes run 0 to curEntries.
 * rsc_init links the "krnl" debug commands, whose "rsc" sub-commands replace, fill, query and
 * reset the table.
 */
#include "memory/krnltrc/rsc.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "memory/krnltrc/krnl_words.h"
#include "memory/memmngt/nameserver.h"
#include "platform/board/board_intr.h"
#include "platform/common/dbg_link.h"
#include "platform/common/dbg_output.h"
#include "platform/common/err_service.h"
#include "platform/common/host_standins.h"
#include "platform/xapi/xapi_memory.h"

using namespace krnltrc;

namespace rsc {

// With nrOfEntries at 2, no insert fits until config allocates a larger table.
Entry initEntries[2] = {
    {0, 0, "START", nullptr, 0, 0},
    {endAddress, 0, "END", nullptr, 0, 0},
};
Entry* entry = initEntries;
std::uint32_t nrOfEntries = 2;
std::uint32_t curEntries = 0;
// Counts calls given an index beyond END.
std::uint32_t invalidAccess = 0;

}  // namespace rsc

using rsc::curEntries;
using rsc::entry;

namespace {

// The return addresses an owner walk captures.
constexpr std::uint32_t ownerWalkWords = 32;
constexpr std::uint32_t histogramMemType = 4;
constexpr char invalidParam[] = "invalid param\n\r";
constexpr std::size_t depthNameBuffer = 35;
bool reportError = false;

bool beyondLast(std::uint32_t index) { return index > curEntries; }

// The entry's count and histogram, with board interrupts closed.
void charge(std::uint32_t index, std::int32_t count, std::uint32_t chunkSize) {
  board_disable_intrs();
  rsc::Entry& e = entry[index];
  e.count += count;
  // count is signed, so releases pass negative counts, and maximum keeps the high-water mark.
  if (e.count > e.maximum) e.maximum = e.count;
  if (rsc::DetailsEntry* d = e.detail) {
    // chunkSize picks the bucket through calc_index; the bucket has its own high-water mark.
    rsc::DetailsInfo& bucket = d->info[calc_index(d, chunkSize)];
    bucket.used += static_cast<std::uint32_t>(count);
    if (bucket.used > bucket.max) bucket.max = bucket.used;
  }
  board_enable_intrs();
}

// A header followed by buckets info records.
std::size_t detailBytes(std::uint32_t buckets) {
  return offsetof(rsc::DetailsEntry, info) + sizeof(rsc::DetailsInfo) * buckets;
}

}  // namespace

void rsc_init() {
  dbg_link("krnl", dbg_rsc_help, dbg_rsc_cmd);
  curEntries = 1;
}

// A halving search between the sentinels START (address 0) and END.
std::uint32_t rsc_find(kword address, std::uint32_t& depth) {
  // An address at or above END belongs to END.
  if (address >= entry[curEntries].address) {
    depth = entry[curEntries].depth;
    return curEntries;
  }
  // The step halves down to 1, which then walks one entry at a time. A result i satisfies
  // entry[i].address <= address < entry[i+1].address. For example, with curEntries 9 and an
  // address between entries 5 and 6: index 4 moves up to 6, then down to 5, where it matches.
  std::uint32_t index = curEntries / 2;
  std::uint32_t step = curEntries / 4 != 0 ? curEntries / 4 : 1;
  for (;;) {
    if (entry[index].address > address) {
      index = step > index ? 0 : index - step;
    } else if (entry[index + 1].address > address) {
      depth = entry[index].depth;
      return index;
    } else {
      index = index + step < curEntries ? index + step : curEntries - 1;
    }
    if (step > 1) step /= 2;
  }
}

void rsc_insert(kword address, std::uint32_t depth, const char* name) {
  std::uint32_t found = 0;
  std::uint32_t i = rsc_find(address, found);
  // An address at or above END is placed just before END.
  if (i == curEntries) i = curEntries - 1;  // END stays last
  // There must be room for one more entry past END. The entries after i shift up by one, so an
  // equal address lands after the existing one.
  if (curEntries + 1 < rsc::nrOfEntries) {
    std::memmove(&entry[i + 2], &entry[i + 1], (curEntries - i) * sizeof(rsc::Entry));
    rsc::Entry& e = entry[i + 1];
    e = rsc::Entry{address, depth, {}, nullptr, 0, 0};
    std::snprintf(e.owner, sizeof e.owner, "%s", name);  // always terminated
    ++curEntries;
    return;
  }
  // A full table reports only its first overflow.
  if (reportError) return;
  reportError = true;
  err_report(0x10001, ERR_CLASS_NOTIFY_ONLY, "rsci", "src/KRNLTRCTOOL/rsc", 150, nullptr, 0);
}

// Each entry of depth d hands the walk d frames further up; the walk ends
// at an entry of depth 0, or at the last word captured.
std::uint32_t rsc_find_owner(const kword* callstack, std::uint32_t) {
  std::uint32_t p = 0;
  std::uint32_t depth = 0;
  std::uint32_t owner = 0;
  do {
    // A jump past the captured words ends the walk with the last owner found. For example, a
    // first-frame entry of depth 2 moves to callstack[2], and if that entry has depth 0 it is the
    // owner.
    if (p + depth >= ownerWalkWords) return owner;
    p += depth;
    owner = rsc_find(callstack[p], depth);
  } while (depth != 0);
  return owner;
}

std::uint32_t rsc_get_owner(std::uint32_t skipCount, std::int32_t count, std::uint32_t chunkSize) {
  kword callstack[ownerWalkWords] = {};
  // Captures ownerWalkWords return addresses after skipping skipCount frames, then charges the
  // owner found.
  krnl_cpu_get_callstack(callstack, skipCount, ownerWalkWords);
  const std::uint32_t owner = rsc_find_owner(callstack, ownerWalkWords);
  charge(owner, count, chunkSize);
  return owner;
}

void rsc_update_counter(std::uint32_t index, std::int32_t resource_count, std::uint32_t chunkSize) {
  if (beyondLast(index)) {
    ++rsc::invalidAccess;
    return;
  }
  charge(index, resource_count, chunkSize);
}

const char* rsc_ident_owner(std::uint32_t index) {
  if (beyondLast(index)) {
    ++rsc::invalidAccess;
    return nullptr;
  }
  return entry[index].owner;
}

// Without memory (or for a size beyond reach) the entry keeps what it had.
void allocate_detail(std::uint32_t index, std::uint32_t step, std::uint32_t max) {
  if (beyondLast(index) || step == 0) return;
  // k + 1 buckets, where the last is for sizes beyond max_size. For example, step 16 and max 100
  // give k = 115 / 16 = 7, so 8 buckets with max_size 115; size 40 falls in bucket 2 and size 200
  // in bucket 7.
  const std::uint64_t k = (std::uint64_t{step} + max - 1) / step;
  // Keeps both max_size and the byte count within 32 bits.
  if (std::uint64_t{step} + max - 1 > std::numeric_limits<std::uint32_t>::max() ||
      k + 1 > (std::numeric_limits<std::uint32_t>::max() - offsetof(rsc::DetailsEntry, info)) /
                  sizeof(rsc::DetailsInfo)) {
    return;
  }
  const std::uint32_t buckets = static_cast<std::uint32_t>(k + 1);
  void* memory = nullptr;
  if (xm_alloc("RSC", histogramMemType, detailBytes(buckets), &memory) != 0 || memory == nullptr) return;
  // On success the entry points at a zeroed histogram.
  std::memset(memory, 0, detailBytes(buckets));
  auto* d = static_cast<rsc::DetailsEntry*>(memory);
  d->size = buckets;
  d->step = step;
  d->max_size = step + max - 1;
  entry[index].detail = d;
}

std::uint32_t calc_index(const rsc::DetailsEntry* detail, std::uint32_t size) {
  return size > detail->max_size ? detail->size - 1 : size / detail->step;
}

void show_detailed_info(std::uint32_t index) {
  if (beyondLast(index)) {
    ++rsc::invalidAccess;
    return;
  }
  const rsc::DetailsEntry* d = entry[index].detail;
  if (d == nullptr) return;
  for (std::uint32_t l = 0; l + 1 < d->size; ++l) {
    // Prints only buckets that were ever used, each labelled by its upper size (l + 1) * step.
    if (d->info[l].max != 0) dbg_printf("     %8d: %8d %8d\n\r", (l + 1) * d->step, d->info[l].used, d->info[l].max);
  }
  const rsc::DetailsInfo& last = d->info[d->size - 1];
  // The last bucket is labelled size*step; for example, 8 buckets of 16 print "size>128".
  if (last.max != 0) dbg_printf("size>%8d: %8d %8d\n\r", d->size * d->step, last.used, last.max);
}

void show_map(int all, int details) {
  for (std::uint32_t i = 0; i <= curEntries; ++i) {
    const rsc::Entry& e = entry[i];
    // Without all, entries never charged are skipped.
    if (all == 0 && e.count == 0 && e.maximum == 0) continue;
    dbg_printf("%04d 0x%08lx %4d %32s %08d %08d 0x%08lx\n\r", static_cast<int>(i),
               static_cast<unsigned long>(e.address), static_cast<int>(e.depth), e.owner, e.count, e.maximum,
               reinterpret_cast<unsigned long>(e.detail));
    if (details != 0 && e.detail != nullptr) {
      show_detailed_info(i);
      dbg_printf("\n\r");
    }
  }
  dbg_printf("\n\r");
}

// ---- the commands ----

namespace {

void dbgShowMap(char* line, int* index) {
  unsigned long all = 0;
  // Takes a decimal flag; any non-zero value shows every entry.
  if (!nextNumber(line, index, 10, all)) {
    dbg_printf(invalidParam);
    return;
  }
  dbg_printf("NrInvalidAccess = %d\n\r", static_cast<int>(rsc::invalidAccess));
  show_map(all != 0, 0);
}

// A fresh table of count entries and the two sentinels; the old one is kept
// in memory (and in use) when the new one cannot be had.
void dbgConfig(char* line, int* index) {
  unsigned long count = 0;
  // Keeps (count + 2) * sizeof(rsc::Entry) within 32 bits.
  constexpr unsigned long limit = std::numeric_limits<std::uint32_t>::max() / sizeof(rsc::Entry) - 2;
  MemMngt::Allocator_ifc* semi = nullptr;
  MemMngt::AllocatorNaming* naming = MemMngt::AllocatorNaming::getInstance();
  void* table = nullptr;
  // The table comes from the allocator registered as "sysSemi"; any failure leaves the current
  // table as it was.
  if (!nextNumber(line, index, 10, count) || count > limit || naming == nullptr ||
      naming->find("sysSemi", semi) != MemMngt::Status_OK ||
      semi->malloc((count + 2) * sizeof(rsc::Entry), table, 0, 0, nullptr) != MemMngt::Status_OK) {
    dbg_printf(invalidParam);
    return;
  }
  std::memset(table, 0, (count + 2) * sizeof(rsc::Entry));
  entry = static_cast<rsc::Entry*>(table);
  // The new table holds only the two sentinels; earlier entries and counts are not copied.
  entry[0] = rsc::Entry{0, 0, "START", nullptr, 0, 0};
  entry[1] = rsc::Entry{rsc::endAddress, 0, "END", nullptr, 0, 0};
  rsc::nrOfEntries = static_cast<std::uint32_t>(count + 2);
  curEntries = 1;
}

void dbgAdd(char* line, int* index) {
  unsigned long address = 0;
  unsigned long depth = 0;
  char name[wordBuffer];
  // Takes a hex address, a decimal depth and a name that must fit wordBuffer with its terminator.
  if (!nextNumber(line, index, 16, address) || !nextNumber(line, index, 10, depth) ||
      depth > std::numeric_limits<std::uint32_t>::max() || nextWord(line, index, name) != wordRead) {
    dbg_printf(invalidParam);
    return;
  }
  rsc_insert(address, static_cast<std::uint32_t>(depth), name);
}

void dbgFind(char* line, int* index) {
  unsigned long address = 0;
  if (!nextNumber(line, index, 16, address)) {
    dbg_printf(invalidParam);
    return;
  }
  std::uint32_t depth = 0;
  // Prints the owning entry's index.
  dbg_printf("%d\n\r", static_cast<int>(rsc_find(address, depth)));
}

void dbgReset() {
  // Counts and maxima are cleared; histograms are left as they are.
  for (std::uint32_t i = 0; i <= curEntries; ++i) {
    entry[i].count = 0;
    entry[i].maximum = 0;
  }
}

void dbgDepth(char* line, int* index) {
  char name[depthNameBuffer];
  unsigned long depth = 0;
  if (nextWord(line, index, name, depthNameBuffer) != wordRead || !nextNumber(line, index, 10, depth) ||
      depth > std::numeric_limits<std::uint32_t>::max()) {
    dbg_printf(invalidParam);
    return;
  }
  for (std::uint32_t i = 0; i <= curEntries; ++i) {
    // Compares up to ownerLength characters and sets the depth on every matching entry.
    if (std::strncmp(entry[i].owner, name, rsc::ownerLength) == 0) entry[i].depth = static_cast<std::uint32_t>(depth);
  }
}

// Numbers of "detail" are taken as they come, as far as they are numbers.
bool nextLoose(char* line, int* index, std::uint32_t& value) {
  char word[wordBuffer];
  // A missing word leaves word empty and yields 0, and text parses only up to its digits, so
  // "12ab" gives 12. Only an over-long word fails.
  if (nextWord(line, index, word) == wordTooLong) return false;
  value = static_cast<std::uint32_t>(std::strtoul(word, nullptr, 10));
  return true;
}

void dbgDetail(char* line, int* index, bool all) {
  std::uint32_t which = 0;
  std::uint32_t step = 0;
  std::uint32_t max = 0;
  if ((!all && !nextLoose(line, index, which)) || !nextLoose(line, index, step) || !nextLoose(line, index, max)) {
    dbg_printf(invalidParam);
    return;
  }
  if (!all) {
    allocate_detail(which, step, max);
    return;
  }
  // all_detail covers entries 1 up to and including END, not START. A step of 0 is ignored by
  // allocate_detail.
  for (std::uint32_t i = 1; i <= curEntries; ++i) allocate_detail(i, step, max);
}

void dbgShowDetail(char* line, int* index) {
  char word[wordBuffer];
  unsigned long which = 0;
  const WordRead read = nextWord(line, index, word);
  if (read == wordTooLong) {
    dbg_printf(invalidParam);
    return;
  }
  // A valid index shows that histogram; a missing or non-numeric word shows the map with the
  // histograms of charged entries.
  if (read == wordRead && wholeNumber(word, 10, which) && which <= std::numeric_limits<std::uint32_t>::max()) {
    show_detailed_info(static_cast<std::uint32_t>(which));
  } else {
    show_map(0, 1);
  }
}

void dbgCleanDetail(char* line, int* index) {
  unsigned long which = 0;
  if (!nextNumber(line, index, 10, which)) {
    dbg_printf(invalidParam);
    return;
  }
  // An index beyond END, or an entry without a histogram, is silently ignored.
  if (which > curEntries || entry[which].detail == nullptr) return;
  rsc::DetailsEntry* d = entry[which].detail;
  for (std::uint32_t b = 0; b < d->size; ++b) d->info[b] = rsc::DetailsInfo{0, 0};
}

}  // namespace

void dbg_rsc_help() {
  static const char* const lines[] = {
      "rsc show_map <0/1>            : show all entries",
      "rsc config <count>            : configure memory",
      "rsc add <addr> <depth> <name> : add new entry",
      "rsc find <addr>               : find address",
      "rsc detail <idx> <step> <max> : create detailed context",
      "rsc all_detail <step> <max>   : create detailed context for all entries",
      "rsc show_detail <idx>         : Show details",
      "rsc clean_detail <idx>        : Clear data",
      "reset                         : reset resource counters",
      "depth <name> <depth>          : change depth",
  };
  for (const char* text : lines) dbg_printf("%s\n\r", text);
}

std::uint32_t dbg_rsc_cmd(char* line, int* index, char* cmdWord) {
  // Returns 0 for a line that is not an rsc command and 1 once it is handled.
  if (!startsWith(cmdWord, "rsc", 3)) return 0;
  char word[wordBuffer];
  if (nextWord(line, index, word) == wordTooLong) {
    dbg_printf(invalidParam);
    return 1;
  }
  // Each test needs the full sub-command name at the start of the word, so "details" also selects
  // detail. A missing word matches none and returns 0.
  if (startsWith(word, "show_map", 8)) dbgShowMap(line, index);
  else if (startsWith(word, "config", 6)) dbgConfig(line, index);
  else if (startsWith(word, "add", 3)) dbgAdd(line, index);
  else if (startsWith(word, "find", 4)) dbgFind(line, index);
  else if (startsWith(word, "reset", 5)) dbgReset();
  else if (startsWith(word, "depth", 5)) dbgDepth(line, index);
  else if (startsWith(word, "detail", 6)) dbgDetail(line, index, false);
  else if (startsWith(word, "all_detail", 10)) dbgDetail(line, index, true);
  else if (startsWith(word, "show_detail", 11)) dbgShowDetail(line, index);
  else if (startsWith(word, "clean_detail", 12)) dbgCleanDetail(line, index);
  else return 0;
  return 1;
}
