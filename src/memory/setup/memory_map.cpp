// The memory map: each area's start, end and size, by kind of memory.
#include "exec/kword.h"
#include "memory/setup/memory_setup.h"
#include "platform/trace/Ostream.h"

using MemMngt::SysMemoryDescr;

namespace {

// Addresses are padded to this many digits, with zeros because of the fill set in showMemoryMap.
constexpr int addressDigits = 8;

void printRange(Ostream& out, const void* start, unsigned long length) {
  // The end is one past the last byte: a start of 0x1000 with a length of 0x100 prints 0x1100.
  const void* end = reinterpret_cast<const void*>(reinterpret_cast<kword>(start) + length);
  out << "\t0x" << setw(addressDigits) << start << " - 0x" << setw(addressDigits) << end << " (";
  // The length is printed in decimal; showMemoryMap restores the caller's state afterwards.
  out.dec();
  out << length << ")";
}

}  // namespace

void showMemoryMap(Ostream& out) {
  struct Section {
    const char* title;
    const SysMemoryDescr* descr;
    const char* note;
  };
  const Section sections[] = {
      {"Semi-Static : ", &semiStaticMemory, nullptr},
      {"Dynamic : ", &dynamicMemory, nullptr},
      {"Chip Memory : ", &chipMemory, nullptr},
      {"Reset-safe Memory : ", &rsMemory, nullptr},
      {"HOT Reset-safe Memory : ", &hotRsMemory, "\tTHIS MEMORY IS USED AS SYSHEAP"},
  };
  Ostream::State saved;
  out.saveState(saved);
  // With a '0' fill, setw pads short addresses with leading zeros.
  out.setfill('0');
  bool first = true;
  for (const Section& s : sections) {
    // An area with no entries prints nothing, not even its title; first puts a blank line only
    // between sections that are printed.
    if (s.descr->nrOfEntries == 0) continue;
    if (!first) out.endl();
    first = false;
    out << s.title << s.descr->name;
    out.endl();
    if (s.note != nullptr) {
      out << s.note;
      out.endl();
    }
    for (std::uint32_t i = 0; i < s.descr->nrOfEntries; ++i) {
      printRange(out, s.descr->entry[i].start, s.descr->entry[i].length);
      out << " " << s.descr->entry[i].name;
      out.endl();
    }
  }
  out.endl();
  out << "Unused prozone memory added to sysheap :";
  out.endl();
  // The spare is printed even when there is none; unusedProzoneMemoryAddress then returns null, so
  // the range starts at zero.
  printRange(out, unusedProzoneMemoryAddress(), unusedProzoneMemorySize);
  out.endl();
  // The saved fill and base are restored, so the caller's stream is unchanged.
  out.restoreState(saved);
}
