// Resource-owner counters: code-address ranges sorted by address, each named
// after the module that owns the code, with the resources (chunks) charged to
// it now, the most seen, and an optional histogram by size. The sentinels
// START (address 0) and END (the highest address) bound every search.
#ifndef KELDO_MEMORY_KRNLTRC_RSC_H
#define KELDO_MEMORY_KRNLTRC_RSC_H

#include <cstdint>

#include "exec/kword.h"

namespace rsc {

struct DetailsInfo {
  std::uint32_t used;
  std::uint32_t max;
};

// size buckets of step bytes; info is the start of a tail of size elements.
struct DetailsEntry {
  std::uint32_t size;
  std::uint32_t step;
  std::uint32_t max_size;
  DetailsInfo info[1];
};

constexpr unsigned ownerLength = 32;

struct Entry {
  kword address;       // the range's first code address
  std::uint32_t depth;  // call-stack levels up to the real owner, 0: this one
  char owner[ownerLength];
  DetailsEntry* detail;
  std::int32_t count;
  std::int32_t maximum;
};

constexpr kword endAddress = ~kword{0};

extern Entry initEntries[2];
// The table (initEntries until "rsc config"), its capacity, the index of its
// last entry (END), and the calls that named an index beyond it.
extern Entry* entry;
extern std::uint32_t nrOfEntries;
extern std::uint32_t curEntries;
extern std::uint32_t invalidAccess;

}  // namespace rsc

// Registers the "krnl" hook of the counters and closes the table with END.
void rsc_init();
// The entry whose range holds address; depth gets its depth.
std::uint32_t rsc_find(kword address, std::uint32_t& depth);
// A new range after the one rsc_find gives; a full table reports once and drops it.
void rsc_insert(kword address, std::uint32_t depth, const char* name);
// Walks the call stack above the caller to its owner and charges count
// chunks of chunkSize bytes to it; the owner index.
std::uint32_t rsc_get_owner(std::uint32_t skipCount, std::int32_t count, std::uint32_t chunkSize);
// The owner of a captured call stack of size words.
std::uint32_t rsc_find_owner(const kword* callstack, std::uint32_t size);
void rsc_update_counter(std::uint32_t index, std::int32_t resource_count, std::uint32_t chunkSize);
// The owner's name; null beyond the last entry.
const char* rsc_ident_owner(std::uint32_t index);
// A size histogram of buckets of step bytes up to step + max - 1 for the entry.
void allocate_detail(std::uint32_t index, std::uint32_t step, std::uint32_t max);
std::uint32_t calc_index(const rsc::DetailsEntry* detail, std::uint32_t size);
void show_map(int all, int details);
void show_detailed_info(std::uint32_t index);
void dbg_rsc_help();
std::uint32_t dbg_rsc_cmd(char* line, int* index, char* cmdWord);

#endif
