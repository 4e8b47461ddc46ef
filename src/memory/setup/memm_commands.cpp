// The memory manager's "memm" debug commands: help and dispatch, installed in
// the memory manager's debug centre by the memory set-up. Addresses an
// operator types are used only for memory and objects the tool owns.
#include "memory/setup/memm_commands.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "memory/krnltrc/krnl_words.h"
#include "memory/memmngt/allocatorctrl.h"
#include "memory/memmngt/allocatormulti.h"
#include "memory/memmngt/lock.h"
#include "memory/memmngt/memmngt_port.h"
#include "memory/memmngt/nameserver.h"
#include "memory/memmngt/nameserver_naming.h"
#include "memory/memmngt/protection.h"
#include "memory/setup/memm_visitors.h"
#include "memory/setup/memory_setup.h"
#include "platform/common/dbg_output.h"
#include "platform/trace/Ostream.h"
#include "platform/trace/OstreamSinks.h"
#include "platform/trace/dbg_scan.h"
#include "platform/xapi/xapi_buffer.h"
#include "platform/xapi/xapi_memory.h"

namespace MemMngt {

namespace {

using TD = TraceDebug;

// Words of the allocator naming service's names and numbers fit this.
constexpr std::size_t wordSize = DBG_SCANSTR_SIZE;
// The total that the last free_mem printed; the next free_mem prints its delta against this,
// starting from 0.
std::uint32_t prevFree = 0;

// ---- the memory manager's text on the caller's stream ----------------------

// A task without a stream register of its own shares the start-up stream:
// memm then prints on the debug console, and an "open" redirection is kept
// here until "close".
Ostream* sharedRedirect_g = nullptr;

// Built on first use and kept for the process; makeCurrent treats it as meaning no redirection.
DebugStream& consoleStream() {
  static DebugStream console;
  return console;
}

// The calling task's current stream.
Ostream& currentStream() {
  Ostream* out = Ostream::getStream(0);
  // Only a task whose stream 0 is the shared start-up stream falls back to the open redirection or
  // to the console.
  if (out != &Ostream::pmd_stream) return *out;
  return sharedRedirect_g != nullptr ? *sharedRedirect_g : consoleStream();
}

// Makes stream the calling task's current one.
void makeCurrent(Ostream* stream) {
  if (Ostream::getStream(0) != &Ostream::pmd_stream) {
    Ostream::setStream(stream, 0);
  } else {
    // Making the console current clears the redirection instead of storing the console's pointer.
    sharedRedirect_g = stream == &consoleStream() ? nullptr : stream;
  }
}

void portWrite(Ostream* stream, const char* text) {
  Ostream& s = stream != nullptr ? *stream : currentStream();
  // Splits the text at each newline and sends every line through a 256-byte buffer, at most 255
  // bytes at a time, then endl. A 600-byte line goes out as 255, 255 and 90 bytes. A tail without
  // a newline is written as it stands.
  for (const char* piece = text; *piece != '\0';) {
    const char* end = std::strchr(piece, '\n');
    if (end == nullptr) {
      s << piece;
      return;
    }
    char line[256];
    for (const char* p = piece; p < end; p += sizeof line - 1) {
      const std::size_t n = std::min<std::size_t>(sizeof line - 1, static_cast<std::size_t>(end - p));
      std::memcpy(line, p, n);
      line[n] = '\0';
      s << line;
    }
    s << endl;
    piece = end + 1;
  }
}
void portIndent(Ostream* stream, int delta) {
  Ostream& s = stream != nullptr ? *stream : currentStream();
  // A negative delta lowers the indent by its magnitude.
  if (delta >= 0) {
    s.increaseIndent(delta);
  } else {
    s.decreaseIndent(-delta);
  }
}
Ostream* portCaller() { return &currentStream(); }
// A stream opened here belongs to the allocators until portCloseDebug flushes and deletes it.
Ostream* portOpenDebug() { return new DebugStream; }
void portCloseDebug(Ostream* stream) {
  stream->flush();
  delete stream;
}

const StreamPort callerStreamPort = {portWrite, portIndent, portCaller, portOpenDebug, portCloseDebug};

// While a command runs, the allocators print on the caller's stream.
class CallerStreams {
 public:
  // Keeps whatever setStreamPort returns, and the destructor puts it back, so every return path of
  // a command restores the allocators' earlier port.
  CallerStreams() : before_m(setStreamPort(&callerStreamPort)) {}
  ~CallerStreams() { setStreamPort(&before_m); }

 private:
  StreamPort before_m;
};

// ---- arguments --------------------------------------------------------------

struct Line {
  char* str;
  // Read position in str; each word read advances it, and free_mem rewinds it to read one word
  // twice.
  int* idx;
  Ostream& s;

  // True only for krnltrc::wordRead; out must hold wordSize bytes.
  bool word(char* out) { return krnltrc::nextWord(str, idx, out, wordSize) == krnltrc::wordRead; }
  // A missing or partly numeric word counts as absent.
  bool number(unsigned long& value) {
    char w[wordSize];
    value = 0;
    if (!word(w)) return false;
    if (krnltrc::wholeNumber(w, 0, value)) return true;
    value = 0;
    return false;
  }
  unsigned long numberOr(unsigned long fallback) {
    unsigned long value = 0;
    return number(value) ? value : fallback;
  }
  Allocator_ifc* allocIfc();
  std::uint32_t invalid() {
    s << "invalid argument." << endl;
    return 1;
  }
};

// Whether ifc is the candidate or one of its multi members, at any depth.
bool reaches(Allocator_ifc* candidate, const void* ifc, unsigned depth = 0) {
  // Recursion stops past depth 16, so a multi that contains itself ends as not found instead of
  // looping.
  if (candidate == nullptr || depth > 16) return false;
  if (candidate == ifc) return true;
  AllocatorMulti* multi = candidate->narrowToAllocatorMulti();
  if (multi == nullptr) return false;
  for (unsigned long i = 0; i < multi->getSize(); ++i) {
    if (reaches(multi->getIndex(i), ifc, depth + 1)) return true;
  }
  return false;
}

// An interface the tool knows: named, recorded, the multi over the recorder,
// or a member of one of those.
bool knownInterface(const void* ifc) {
  if (ifc == nullptr) return false;
  // Tried in this order: the multi over all controllers, each recorder slot, then each entry of
  // the allocator naming service; an entry whose getEntry fails is skipped.
  if (reaches(TD::multiAllController, ifc)) return true;
  for (Allocator_ifc* recorded : TD::ctrlRecorder) {
    if (reaches(recorded, ifc)) return true;
  }
  AllocatorNaming* naming = AllocatorNaming::getInstance();
  if (naming == nullptr) return false;
  NameServer_ifc* ns = naming->nameServer();
  char name[NameServer::nameLength + 1] = {};
  for (unsigned long i = 0; i < ns->getSize(); ++i) {
    void* ptr = nullptr;
    if (ns->getEntry(i, name, ptr) == Status_OK && reaches(static_cast<Allocator_ifc*>(ptr), ifc)) return true;
  }
  return false;
}

bool hexWord(const char* w, unsigned long& value) {
  // An optional 0x or 0X prefix is dropped and the rest read in base 16, so "1000" and "0x1000"
  // both give 4096.
  const char* digits = std::strncmp(w, "0x", 2) == 0 || std::strncmp(w, "0X", 2) == 0 ? w + 2 : w;
  return krnltrc::wholeNumber(digits, 16, value);
}

// A name of the allocator naming service, else a known interface's address.
Allocator_ifc* Line::allocIfc() {
  char w[wordSize];
  if (!word(w)) return nullptr;
  AllocatorNaming* naming = AllocatorNaming::getInstance();
  Allocator_ifc* named = nullptr;
  // A name is tried before an address, so a word that is both a registered name and valid hex
  // resolves by name.
  if (naming != nullptr && naming->find(w, named) == Status_OK && named != nullptr) return named;
  unsigned long value = 0;
  if (!hexWord(w, value)) return nullptr;
  const void* typed = reinterpret_cast<const void*>(value);
  // A typed number becomes an interface only when knownInterface finds it; any other number gives
  // null.
  return knownInterface(typed) ? reinterpret_cast<Allocator_ifc*>(value) : nullptr;
}

bool knownNameServer(const void* ns) {
  NameServerNaming* naming = NameServerNaming::getInstance();
  // Accepts ns only when some entry of the name-server naming service holds exactly that pointer.
  if (ns == nullptr || naming == nullptr) return false;
  NameServer_ifc* service = naming->nameServer();
  char name[NameServer::nameLength + 1] = {};
  for (unsigned long i = 0; i < service->getSize(); ++i) {
    void* ptr = nullptr;
    if (service->getEntry(i, name, ptr) == Status_OK && ptr == ns) return true;
  }
  return false;
}

// ---- commands -----------------------------------------------------------------

typedef std::uint32_t (*Command)(Line& l);

// A switch: with a number sets it (to 0 or 1 where binary), else prints label and value.
template <class T>
void showOrSet(Line& l, T& value, const char* label, bool binary) {
  unsigned long v = 0;
  if (l.number(v)) {
    // A binary switch takes any non-zero number as 1; for example, 5 sets it to 1.
    value = static_cast<T>(binary ? (v != 0 ? 1 : 0) : v);
  } else {
    l.s << label << value << endl;
  }
}

std::uint32_t overIfc(Line& l, CtrlCb& cb, Allocator_ifc* ifc) {
  // The result is always 1, whatever the walk found.
  memm::executeOnCtrls(l.s, ifc, cb);
  return 1;
}

// A command whose one argument is the interface its visitor walks.
template <class Visitor>
std::uint32_t overInterface(Line& l) {
  Allocator_ifc* ifc = l.allocIfc();
  if (ifc == nullptr) return l.invalid();
  Visitor cb;
  return overIfc(l, cb, ifc);
}

std::uint32_t cmdDifcFmt(Line& l) { return l.invalid(); }

std::uint32_t cmdDifc(Line& l) {
  Allocator_ifc* ifc = l.allocIfc();
  if (ifc == nullptr) return l.invalid();
  // The optional second number goes to CtrlCb_Print as an Allocator pointer; when it is absent or
  // not a number, that pointer is null.
  CtrlCb_Print cb(reinterpret_cast<Allocator*>(l.numberOr(0)));
  return overIfc(l, cb, ifc);
}

std::uint32_t cmdDsysifc(Line& l) {
  // Each of the five prefixes is dumped separately, with the last argument true.
  for (const char* prefix : {"sysSemiOnly", "sysHeapOnly", "sysChip", "sysRS", "sysHotRS"}) {
    memm::dumpAllAllocators(l.s, prefix, true);
  }
  return 1;
}
std::uint32_t cmdDusrifc(Line& l) {
  memm::dumpAllAllocators(l.s, "sys", false);
  return 1;
}
std::uint32_t cmdDallifc(Line& l) {
  memm::dumpAllAllocators(l.s, "kakakaka", false);
  return 1;
}
std::uint32_t cmdPopulatens(Line& l) {
  memm::populateNameServer(l.s);
  return 1;
}
std::uint32_t cmdSa(Line& l) {
  if (AllocatorNaming* naming = AllocatorNaming::getInstance()) naming->nameServer()->print(l.s);
  return 1;
}

std::uint32_t cmdTrackctrls(Line& l) {
  unsigned long v = 0;
  // A missing or non-numeric argument switches tracking off and reports that the argument is
  // invalid.
  if (l.number(v)) {
    TD::trackControllers = static_cast<std::uint32_t>(v);
    l.s << "trackControllers = " << TD::trackControllers << endl;
  } else {
    TD::trackControllers = 0;
    l.s << "Invalid argument" << endl;
  }
  return 1;
}

std::uint32_t cmdSctrls(Line& l) {
  for (unsigned i = 0; i < TD::NRCONTROLLERS; ++i) {
    // Empty recorder slots are skipped; an owner of 0 is printed as "UNKNOWN".
    if (TD::ctrlRecorder[i] == nullptr) continue;
    const std::uint32_t owner = TD::getOwner(i);
    const char* name = owner != 0 ? memm::ownerName(owner) : "UNKNOWN";
    // Flushes the stream so that text it still buffers comes out before the dbg_printf heading.
    l.s.flush();
    dbg_printf("\n\n\rModule = %s : \n\r", name);
    CtrlCb_FreeMemory cb;
    memm::executeOnCtrls(l.s, TD::ctrlRecorder[i], cb);
  }
  return 1;
}

std::uint32_t cmdModuleCount(Line& l) {
  showOrSet(l, TD::moduleCount, "moduleCount = ", false);
  return 1;
}

std::uint32_t cmdMeasureTime(Line& l) {
  const int before = TD::measureTime;
  showOrSet(l, TD::measureTime, "measure_time = ", true);
  l.s.flush();
  dbg_printf("mallocTime  = %ld\n\r", static_cast<long>(TD::mallocTime));
  dbg_printf("freeTime    = %ld\n\r", static_cast<long>(TD::freeTime));
  dbg_printf("mallocCount = %ld\n\r", static_cast<long>(TD::mallocCount));
  dbg_printf("freeCount   = %ld\n\r", static_cast<long>(TD::freeCount));
  // The counters are zeroed only when the switch actually changed, so a bare measure_time, or the
  // same value again, keeps them.
  if (TD::measureTime != before) TD::mallocTime = TD::freeTime = TD::mallocCount = TD::freeCount = 0;
  return 1;
}

std::uint32_t cmdDs(Line& l) {
  showOrSet(l, TD::dumpSize, "dumpsize = ", false);
  return 1;
}

struct DisplayMode {
  const char* word;
  const char* label;
  int* value;
};
const DisplayMode displayModes[] = {
    {"brief", "show brief    (brief)  : ", &TD::showBrief},    {"detail", "show detail   (detail) : ", &TD::showDetail},
    {"blocks", "memory Blocks (blocks) : ", &TD::memoryBlocks}, {"used", "used Chunks   (used)   : ", &TD::usedChunks},
    {"free", "free Chunks   (free)   : ", &TD::freeChunks},     {"owner", "chunk Owner   (owner)  : ", &TD::chunkOwner},
    {"count", "owner Count   (count)  : ", &TD::ownerCount},    {"mark", "marking used  (mark)   : ", &TD::useMarking},
};

std::uint32_t cmdDispMode(Line& l) {
  char w[wordSize];
  if (!l.word(w)) {
    for (const DisplayMode& m : displayModes) l.s << m.label << *m.value << endl;
    return 1;
  }
  for (const DisplayMode& m : displayModes) {
    if (std::strcmp(w, m.word) != 0) continue;
    char onOff[wordSize];
    // Without an on/off word the named mode toggles; "on" and "off" are told apart by their second
    // letter.
    if (!l.word(onOff)) {
      *m.value = *m.value != 0 ? 0 : 1;
    } else if (std::strcmp(onOff, "on") == 0 || std::strcmp(onOff, "off") == 0) {
      *m.value = onOff[1] == 'n' ? 1 : 0;
    } else {
      l.s << "memm disp_mode <mod> [on|off]" << endl;
    }
    return 1;
  }
  // A word naming no display mode is invalid.
  return l.invalid();
}

std::uint32_t cmdDisPoolIter(Line& l) {
  showOrSet(l, TD::disablePoolChunkIteration, "disbale iteration on pool chunks : ", true);
  return 1;
}

void showOptions(Line& l, Allocator_ifc* ifc) {
  l.s << "Options=0x";
  l.s << hex << static_cast<unsigned long>(ifc->getDefaultOptions()) << dec << endl;
}

std::uint32_t cmdCoRec(Line& l) {
  Allocator_ifc* ifc = l.allocIfc();
  if (ifc == nullptr) return l.invalid();
  unsigned long options = 0;
  // Without options the interface's own defaults are shown and nothing walks its members.
  if (!l.number(options)) {
    showOptions(l, ifc);
    return 1;
  }
  CtrlCb_ChangeOptions cb(static_cast<Options>(options));
  return overIfc(l, cb, ifc);
}

std::uint32_t cmdCo(Line& l) {
  Allocator_ifc* ifc = l.allocIfc();
  if (ifc == nullptr) return l.invalid();
  unsigned long options = 0;
  if (l.number(options)) {
    ifc->setDefaultOptions(static_cast<Options>(options));
  } else {
    showOptions(l, ifc);
  }
  return 1;
}

std::uint32_t cmdSns(Line& l) {
  if (NameServerNaming* naming = NameServerNaming::getInstance()) naming->nameServer()->print(l.s);
  return 1;
}

// A typed address of a thing the tool keeps; null when it keeps none there.
template <class T>
T* typedAddress(Line& l, bool (*known)(const void*)) {
  char w[wordSize];
  unsigned long value = 0;
  // The word is read as hex; the pointer is returned only when known accepts it.
  if (!l.word(w) || !hexWord(w, value)) return nullptr;
  return known(reinterpret_cast<const void*>(value)) ? reinterpret_cast<T*>(value) : nullptr;
}

std::uint32_t cmdDnsifc(Line& l) {
  NameServer_ifc* ns = typedAddress<NameServer_ifc>(l, knownNameServer);
  if (ns == nullptr) return l.invalid();
  ns->print(l.s);
  return 1;
}

std::uint32_t cmdMmap(Line& l) {
  showMemoryMap(l.s);
  return 1;
}

std::uint32_t cmdFip(Line& l) {
  Allocator_ifc* ifc = l.allocIfc();
  unsigned long ip = 0;
  if (ifc == nullptr || !l.number(ip)) return l.invalid();
  CtrlCb_FindIp cb(static_cast<kword>(ip));
  return overIfc(l, cb, ifc);
}


std::uint32_t cmdFreeMemAdd(Line& l) {
  Allocator_ifc* ifc = l.allocIfc();
  if (ifc == nullptr) return l.invalid();
  // Fills the first empty slot; when every slot is taken, the interface is not added and no
  // message is printed.
  for (Allocator_ifc*& slot : TD::freeMemAlloc) {
    if (slot == nullptr) {
      slot = ifc;
      break;
    }
  }
  return 1;
}

std::uint32_t cmdFreeMemClear(Line&) {
  for (Allocator_ifc*& slot : TD::freeMemAlloc) slot = nullptr;
  return 1;
}

std::uint32_t cmdFreeMem(Line& l) {
  const int at = *l.idx;
  char w[wordSize];
  // Reads the first word ahead and puts the index back, so allocIfc reads it again. An absent word
  // means every listed slot; a word that names nothing is invalid.
  const bool given = l.word(w);
  *l.idx = at;
  Allocator_ifc* ifc = given ? l.allocIfc() : nullptr;
  if (given && ifc == nullptr) return l.invalid();
  l.s << "SystemMemory " << TD::systemMemoryUsage << "/" << TD::systemMemoryTotal << endl;
  CtrlCb_FreeMemory cb;
  if (ifc != nullptr) {
    memm::executeOnCtrls(l.s, ifc, cb);
  } else {
    for (Allocator_ifc* slot : TD::freeMemAlloc) memm::executeOnCtrls(l.s, slot, cb);
  }
  const auto total = static_cast<std::uint32_t>(cb.freeMemory);
  char line[64];
  // The delta gets an explicit minus when free memory shrank, because the unsigned difference
  // would wrap: prevFree 5000 and total 4200 print a minus, then 800 right-aligned in ten columns.
  if (total < prevFree) {
    std::snprintf(line, sizeof line, "-%10u", prevFree - total);
  } else {
    std::snprintf(line, sizeof line, "%10u", total - prevFree);
  }
  l.s << endl << "Total free mem : " << setw(10) << total << " Delta: " << line << endl;
  prevFree = total;
  return 1;
}

std::uint32_t cmdFvm(Line& l) {
  Allocator_ifc* ifc = l.allocIfc();
  char w[wordSize];
  if (ifc == nullptr || !l.word(w)) return l.invalid();
  unsigned long query = 0;
  // The query id must be a number below TD::nrOfQueries; any other word is reported, and the
  // command still returns 1.
  if (!krnltrc::wholeNumber(w, 0, query) || query >= TD::nrOfQueries) {
    l.s << "Invalid query id " << w << endl;
    return 1;
  }
  CtrlCb_FindValueMatch cb(static_cast<std::uint32_t>(query));
  return overIfc(l, cb, ifc);
}


std::uint32_t cmdFindchunkSys(Line& l) {
  unsigned long ptr = 0;
  if (!l.number(ptr)) return l.invalid();
  memm::findMemoryInSystem(l.s, reinterpret_cast<void*>(ptr));
  return 1;
}

std::uint32_t cmdFindchunk(Line& l) {
  Allocator_ifc* ifc = l.allocIfc();
  unsigned long ptr = 0;
  if (ifc == nullptr || !l.number(ptr)) return l.invalid();
  CtrlCb_FindMemory cb(reinterpret_cast<void*>(ptr));
  return overIfc(l, cb, ifc);
}

std::uint32_t cmdSizeCount(Line& l) {
  Allocator_ifc* ifc = l.allocIfc();
  unsigned long size = 0;
  if (ifc == nullptr || !l.number(size)) return l.invalid();
  CtrlCb_FindSize cb(static_cast<std::uint32_t>(size));
  memm::executeOnCtrls(l.s, ifc, cb);
  l.s << "used chunks: " << cb.usedCount_m << endl << "free chunks: " << cb.freeCount_m << endl;
  return 1;
}

// One "offset,size,byte,..." argument into match; false when malformed.
bool parseMatch(const char* w, MemoryMatch& match, unsigned long& size) {
  char* end = nullptr;
  // Reads "offset,size,byte,...". For "4,4,0x1,0x2,0x3,0x4" it gives offset 4, size 4 and bytes 1
  // to 4. The offset must be at most 0xFFFF, the size at most 8, each byte at most 0xFF, and the
  // number of bytes must equal the size. size is set before its range check, so the caller can
  // still see it on failure.
  const unsigned long offset = std::strtoul(w, &end, 0);
  if (end == w || *end != ',') return false;
  const char* p = end + 1;
  size = std::strtoul(p, &end, 0);
  if (end == p || *end != ',' || size > 8 || offset > 0xFFFF) return false;
  unsigned count = 0;
  // At most 8 bytes are read; a ninth leaves p on it, and the check after the loop rejects the
  // match.
  for (p = end + 1; *p != '\0' && count < 8; ++count) {
    const unsigned long byte = std::strtoul(p, &end, 0);
    if (end == p || byte > 0xFF || (*end != ',' && *end != '\0')) return false;
    match.string[count] = static_cast<std::uint8_t>(byte);
    p = *end == ',' ? end + 1 : end;
  }
  if (*p != '\0' || count != size) return false;
  match.offset = static_cast<std::uint16_t>(offset);
  match.size = static_cast<std::uint16_t>(size);
  return true;
}

std::uint32_t cmdDm(Line& l) {
  unsigned q = 0;
  while (q < TD::nrOfQueries && TD::query[q].matches != 0) ++q;
  if (q == TD::nrOfQueries) {
    l.s << "No more slots.  Delete old trace" << endl;
    return 0;
  }
  MemoryQuery& query = TD::query[q];
  char w[wordSize];
  bool any = false;
  while (l.word(w)) {
    any = true;
    unsigned long size = 0;
    MemoryMatch match = {};
    // Once the query holds maxMatches, the next word is refused without parsing.
    const bool full = query.matches == static_cast<int>(MemoryQuery::maxMatches);
    const bool parsed = !full && parseMatch(w, match, size);
    if (full) {
      l.s << "Too much matches for one query " << MemoryQuery::maxMatches << endl;
    } else if (!parsed && size > 8) {
      l.s << "Match size of match to much" << q << " max " << size << endl;
    } else if (!parsed) {
      l.s << "Incorrect format for match " << size << " " << w << endl;
    }
    if (!parsed) {
      // Any refused match clears the whole query, including the matches this command already
      // added.
      query = MemoryQuery{};
      return 0;
    }
    query.match[query.matches++] = match;
  }
  // A command without any words leaves the slot empty and returns 0.
  if (!any) {
    l.s << "Need at least one argument" << endl;
    return 0;
  }
  return 1;
}

std::uint32_t cmdLm(Line& l) {
  for (unsigned q = 0; q < TD::nrOfQueries; ++q) {
    const MemoryQuery& query = TD::query[q];
    if (query.matches == 0) continue;
    l.s << setw(3) << q << " :\tOffset\tSize\tValue" << endl;
    for (int m = 0; m < query.matches; ++m) {
      const MemoryMatch& match = query.match[m];
      l.s << "\t" << setw(4) << match.offset << "\t" << setw(2) << match.size << "\t";
      // Prints at most 8 bytes even if the stored size is larger, each as two hex digits.
      for (unsigned b = 0; b < match.size && b < 8; ++b) l.s << hex << setw(2) << static_cast<unsigned>(match.string[b]) << dec;
      l.s << endl;
    }
  }
  return 1;
}

std::uint32_t cmdCm(Line& l) {
  char w[wordSize];
  while (l.word(w)) {
    unsigned long q = 0;
    // "*" clears every query and ends the command; any words after it are ignored.
    if (std::strcmp(w, "*") == 0) {
      for (MemoryQuery& query : TD::query) query = MemoryQuery{};
      return 1;
    }
    // Each valid id is cleared on its own; an invalid one is reported and the words after it are
    // still read.
    if (krnltrc::wholeNumber(w, 0, q) && q < TD::nrOfQueries) {
      TD::query[q] = MemoryQuery{};
    } else {
      l.s << "Invalid query id " << w << endl;
    }
  }
  return 1;
}

std::uint32_t cmdCallerTrace(Line& l) {
  showOrSet(l, TD::callerTrace, "callerTrace = ", true);
  return 1;
}

// The interface's controller, or the message that it has none.
AllocatorCtrl* controllerOf(Line& l, Allocator_ifc*& ifc) {
  // ifc is set even when the controller is missing, so callers can tell an unknown interface
  // (invalid) from one without a controller (message, result 1).
  ifc = l.allocIfc();
  if (ifc == nullptr) return nullptr;
  AllocatorCtrl* ctrl = ifc->getController();
  if (ctrl == nullptr) l.s << "no controller found" << endl;
  return ctrl;
}

std::uint32_t cmdNoFree(Line& l) {
  Allocator_ifc* ifc = nullptr;
  AllocatorCtrl* ctrl = controllerOf(l, ifc);
  if (ifc == nullptr) return l.invalid();
  if (ctrl == nullptr) return 1;
  unsigned long v = 0;
  // Any non-zero number sets noFree to 1; the value is printed either way.
  if (l.number(v)) ctrl->setNoFree(v != 0 ? 1 : 0);
  l.s << "<0x" << hex << reinterpret_cast<unsigned long>(ifc) << dec << ">::noFree=" << ctrl->getNoFree() << endl;
  return 1;
}

std::uint32_t cmdExtraSize(Line& l) {
  showOrSet(l, TD::extraSize, "extraSize = ", false);
  return 1;
}

std::uint32_t cmdRrsize(Line& l) {
  Allocator_ifc* ifc = nullptr;
  AllocatorCtrl* ctrl = controllerOf(l, ifc);
  if (ifc == nullptr) return l.invalid();
  if (ctrl == nullptr) return 1;
  unsigned long max = 0;
  if (!l.number(max)) {
    l.s << "missing param maxSize" << endl;
    return 1;
  }
  unsigned long step = 0;
  if (!l.number(step)) {
    l.s << "missing param step, using 4" << endl;
    step = 4;
  }
  // step must lie between 1 and 0xFFFFFFFF, and max/step must be below 0x10000000; max 1000 with
  // step 4 gives 250 counters.
  if (step == 0 || step > 0xFFFFFFFFul || max / step >= 0x10000000ul) return l.invalid();
  const auto n = static_cast<std::uint32_t>(max / step);
  const std::size_t bytes = AllocatorCtrl::SizeInfo::bytesFor(n);
  void* mem = nullptr;
  // The record comes from xm_alloc under "MEMM" and is zeroed; if the allocation fails, the
  // controller is left unchanged and the command still returns 1.
  if (xm_alloc("MEMM", 4, bytes, &mem) != 0 || mem == nullptr) return 1;
  std::memset(mem, 0, bytes);
  auto* info = static_cast<AllocatorCtrl::SizeInfo*>(mem);
  info->maxSize = n;
  info->step = static_cast<std::uint32_t>(step);
  ctrl->setSizeInfo(info);
  return 1;
}

// The controller's size record, or the message that there is none.
AllocatorCtrl::SizeInfo* sizeInfoOf(Line& l, AllocatorCtrl*& ctrl, std::uint32_t& result) {
  Allocator_ifc* ifc = nullptr;
  ctrl = controllerOf(l, ifc);
  // An unknown interface gives the invalid result; a missing controller or record gives 1 after
  // its message.
  result = ifc == nullptr ? l.invalid() : 1;
  if (ctrl == nullptr) return nullptr;
  AllocatorCtrl::SizeInfo* info = ctrl->getSizeInfo();
  if (info == nullptr) l.s << "no sizeinfo found" << endl;
  return info;
}

std::uint32_t cmdShowRrsize(Line& l) {
  AllocatorCtrl* ctrl = nullptr;
  std::uint32_t result = 1;
  AllocatorCtrl::SizeInfo* info = sizeInfoOf(l, ctrl, result);
  if (info == nullptr) return result;
  // The clear flag is read after the interface word; any non-zero number zeroes each count once it
  // is printed.
  const bool clear = l.numberOr(0) != 0;
  std::uint32_t* count = info->count();
  // Counter j is printed with the bound (j+1)*step, so with step 4, counter 0 shows as 4 and
  // counter 2 as 12. Counters at 0 are skipped.
  for (std::uint32_t j = 0; j < info->maxSize; ++j) {
    if (count[j] == 0) continue;
    l.s << setw(10) << (j + 1) * info->step << ": " << setw(10) << count[j] << endl;
    if (clear) count[j] = 0;
  }
  // The counter at index maxSize is always printed, marked ">" with the bound (maxSize+1)*step; so
  // the record is read here as holding maxSize+1 counters.
  l.s << ">" << setw(9) << (info->maxSize + 1) * info->step << ": " << setw(10) << count[info->maxSize] << endl;
  if (clear) count[info->maxSize] = 0;
  return 1;
}

std::uint32_t cmdFreeRrsize(Line& l) {
  AllocatorCtrl* ctrl = nullptr;
  std::uint32_t result = 1;
  AllocatorCtrl::SizeInfo* info = sizeInfoOf(l, ctrl, result);
  if (info == nullptr) return result;
  // The record is detached from the controller before xm_dealloc releases it.
  ctrl->setSizeInfo(nullptr);
  xm_dealloc(info);
  return 1;
}

std::uint32_t cmdSetLateWrite(Line& l) {
  showOrSet(l, TD::checkReleasedWrites, "setLateWrite = ", false);
  return 1;
}

std::uint32_t cmdLateWrite(Line& l) {
  Allocator_ifc* ifc = l.allocIfc();
  if (ifc == nullptr) return l.invalid();
  // Any non-zero number is passed as 1; an absent one as 0.
  CtrlCb_CheckLateWrite cb(l.numberOr(0) != 0 ? 1 : 0);
  return overIfc(l, cb, ifc);
}

std::uint32_t cmdMalloc(Line& l) {
  Allocator_ifc* ifc = l.allocIfc();
  unsigned long size = 0;
  // size must hold at least a pointer, because each buffer's first pointer-sized bytes link to the
  // next. Each new buffer's head is zeroed, and the previous buffer's head receives the new
  // address. count buffers thus form a chain ending in null, which free can walk with the same
  // count.
  if (ifc == nullptr || !l.number(size) || size < sizeof(void*)) return l.invalid();
  const unsigned long count = l.numberOr(1);
  const auto options = static_cast<Options>(l.numberOr(0));
  void* previous = nullptr;
  for (unsigned long i = 0; i < count; ++i) {
    void* buffer = nullptr;
    const Status status = ifc->malloc(size, buffer, options, 0, nullptr);
    l.s << static_cast<int>(status) << " 0x" << hex << reinterpret_cast<unsigned long>(buffer) << dec << endl;
    // A failed allocation is printed and skipped; the chain continues from the last buffer that
    // succeeded.
    if (buffer == nullptr) continue;
    std::memset(buffer, 0, sizeof(void*));
    if (previous != nullptr) std::memcpy(previous, &buffer, sizeof buffer);
    previous = buffer;
  }
  return 1;
}

// Whether ptr is the data start of a chunk in use of the interface.
bool inUseOf(Allocator_ifc* ifc, void* ptr) {
  CtrlCb_FindUsed cb(ptr);
  // The walk prints to a NullStream, so only whether a used chunk starts at ptr is learned.
  NullStream quiet;
  memm::executeOnCtrls(quiet, ifc, cb);
  return cb.found_m;
}

std::uint32_t cmdFree(Line& l) {
  Allocator_ifc* ifc = l.allocIfc();
  unsigned long first = 0;
  if (ifc == nullptr || !l.number(first)) return l.invalid();
  const unsigned long count = l.numberOr(1);
  const auto options = static_cast<Options>(l.numberOr(0));
  void* buffer = reinterpret_cast<void*>(first);
  for (unsigned long i = 0; i < count; ++i) {
    // Each address is checked before it is freed; an address that is not a used chunk start ends
    // the walk as invalid. The next link is read before the free.
    if (!inUseOf(ifc, buffer)) return l.invalid();
    void* next = loadPtr(buffer);
    l.s << static_cast<int>(ifc->free(buffer, options, nullptr)) << endl;
    buffer = next;
  }
  return 1;
}

std::uint32_t cmdOpen(Line& l) {
  char name[wordSize];
  if (!l.word(name)) return l.invalid();
  // If the file fails to open, it is deleted and the current stream is unchanged.
  auto* file = new FileStream(name);
  if (file->open() != 0) {
    delete file;
    return l.invalid();
  }
  Ostream* current = &currentStream();
  current->flush();
  // The file stream keeps the stream that was current, flushed first, so that close can make it
  // current again.
  file->storeStream(current);
  makeCurrent(file);
  return 1;
}

std::uint32_t cmdClose(Line& l) {
  auto* file = dynamic_cast<FileStream*>(&currentStream());
  // close acts only when the current stream is a FileStream with a stored predecessor.
  if (file == nullptr || file->retrieveStream() == nullptr) return l.invalid();
  file->flush();
  file->close();
  // The predecessor is made current before the file stream is deleted.
  makeCurrent(file->retrieveStream());
  delete file;
  return 1;
}

std::uint32_t cmdProtectCtxt(Line& l) {
  ProtectionContext* ctxt = typedAddress<ProtectionContext>(l, ProtectionContext::isAttached);
  if (ctxt == nullptr) return l.invalid();
  ctxt->print(l.s);
  return 1;
}

std::uint32_t cmdCreateSemLock(Line& l) {
  l.s << LockFactory::createLock(LockType_Sem) << endl;
  return 1;
}

std::uint32_t cmdDestroySemLock(Line& l) {
  unsigned long arg = 0;
  if (!l.number(arg)) return l.invalid();
  LockFactory::destroyLock(LockType_Sem, arg);
  return 1;
}

std::uint32_t cmdXbGetbuf(Line& l) {
  unsigned long size = 0;
  // The size must fit 32 bits.
  if (!l.number(size) || size > 0xFFFFFFFFul) return l.invalid();
  void* buffer = nullptr;
  xb_getbuf(1, static_cast<std::uint32_t>(size), 0, &buffer);
  l.s << "Application Memory : 0x" << hex << reinterpret_cast<unsigned long>(buffer) << dec << endl;
  return 1;
}

// Tested in this order; n above the name's length asks for the whole word.
struct CommandRow {
  const char* name;
  std::size_t n;
  Command run;
};
// Rows are matched with strncmp over n bytes, so a row whose name is a prefix of another must come
// after it. "difc_fmt" precedes "difc", "close" and "co_rec" precede "co", "free_mem_add" precedes
// "free_mem", which precedes "free", and "cmarks" precedes "cm". Where n equals the name's length,
// a longer word such as "cox" still runs "co"; "disp_mode", with n 11 over its 9 letters, runs
// only for the exact word.
const CommandRow commands[] = {
    {"difc_fmt", 8, cmdDifcFmt},
    {"difc", 4, cmdDifc},
    {"dsysifc", 7, cmdDsysifc},
    {"dusrifc", 7, cmdDusrifc},
    {"dallifc", 7, cmdDallifc},
    {"populatens", 10, cmdPopulatens},
    {"sa", 2, cmdSa},
    {"trackctrls", 10, cmdTrackctrls},
    {"sctrls", 6, cmdSctrls},
    {"module_count", 12, cmdModuleCount},
    {"measure_time", 12, cmdMeasureTime},
    {"ds", 2, cmdDs},
    {"disp_mode", 11, cmdDispMode},
    {"dis_pool_iter", 13, cmdDisPoolIter},
    {"close", 5, cmdClose},
    {"co_rec", 6, cmdCoRec},
    {"co", 2, cmdCo},
    {"sns", 3, cmdSns},
    {"dnsifc", 6, cmdDnsifc},
    {"mmap", 4, cmdMmap},
    {"fip", 3, cmdFip},
    {"fxapi", 5, overInterface<CtrlCb_FindXAPI>},
    {"free_mem_add", 12, cmdFreeMemAdd},
    {"free_mem_clear", 15, cmdFreeMemClear},
    {"free_mem", 8, cmdFreeMem},
    {"fvm", 3, cmdFvm},
    {"cmarks", 5, overInterface<CtrlCb_ClearMark>},
    {"findchunk_sys", 13, cmdFindchunkSys},
    {"findchunk", 9, cmdFindchunk},
    {"size_count", 10, cmdSizeCount},
    {"dm", 2, cmdDm},
    {"lm", 2, cmdLm},
    {"cm", 2, cmdCm},
    {"caller_trace", 12, cmdCallerTrace},
    {"noFree", 6, cmdNoFree},
    {"extraSize", 9, cmdExtraSize},
    {"rrsize", 6, cmdRrsize},
    {"show_rrsize", 11, cmdShowRrsize},
    {"free_rrsize", 11, cmdFreeRrsize},
    {"setLateWrite", 12, cmdSetLateWrite},
    {"lateWrite", 9, cmdLateWrite},
    {"malloc", 6, cmdMalloc},
    {"free", 4, cmdFree},
    {"open", 4, cmdOpen},
    {"protectCtxt", 11, cmdProtectCtxt},
    {"create_sem_lock", 15, cmdCreateSemLock},
    {"destroy_sem_lock", 16, cmdDestroySemLock},
    {"xb_getbuf", 9, cmdXbGetbuf},
};

const char* const helpLines[] = {
    "============ allocator_ifc / controller / allocator ============",
    "sa                        : show registered allocators",
    "sctrls                    : show all multi that contains all controllers",
    "trackctrls <0/1>          : enable tracking of ctrls",
    "populatens                : autopopulate NS with tracked ctrls",
    "difc_fmt <name|ptr> <func> [alloc]   : Dump Allocator_ifc with format function",
    "difc <name|ptr> [alloc]   : Dump Allocator_ifc",
    "dsysifc                   : Dump all system allocators",
    "dusrifc                   : Dump all non system allocators",
    "dallifc                   : Dump all allocators",
    "ds [size]                 : show/change dumpsize",
    "disp_mode {<mode> [on|off]}         : show/ change dump mode",
    "dis_pool_iter [0/1]       : enable/disable iteration over chunks in pool",
    "  mode = brief|detail|blocks|used|free|owner|count|mark",
    "co <name|ptr> [opt]       : show/change default options",
    "co_rec <name|ptr> [opt]   : change default options recursive (multi)",
    "  Option_Wait             = 0x00010001",
    "  Option_ErrorHandling    = 0x00020002",
    "  Option_ErrorPrint       = 0x00040004",
    "  Option_Advance          = 0x00080008",
    "  Option_Trace            = 0x00100010",
    "  Option_Resize           = 0x00200020",
    "  Option_RecordOwner      = 0x00400040",
    "  Option_SkipCoredump     = 0x04000400",
    "========================= nameserver ===========================",
    "dnsifc <ptr>              : Dump name-server ifc",
    "sns                       : show all registered nameservers",
    "================= advanced debugging features ===================",
    "rrsize <ctrl> <max> <step>: Record allocated memory sizes",
    "show_rrsize <ctrl> [0/1]  : Show recorded sizes of <ctrl>, pass 1 to clear.",
    "free_rrsize <ctrl>        : Stop recording and release the memory.",
    "mmap                      : Show global memory map",
    "fip <name|ptr> <ip>       : show chunks in ctrl with ip in callstack",
    "fxapi <name|ptr>          : Find xapi allocations",
    "cmarks <name|ptr>         : unmark all chunks of <ifc>",
    "findchunk_sys <ptr>       : find <ptr> in system allocators",
    "findchunk <name|ptr> <ptr>: find <ptr> in allocator_ifc <ifc>",
    "size_count <name|ptr> <size>: count #chunks of size <= <size> in <ifc>",
    "free_mem_add <name|ptr>   : Add entry to overview list",
    "free_mem_clear            : Clear entries in overview list",
    "free_mem [name|ptr]       : Show memory overview",
    "fvm <name|ptr> <match_num>: Find word index",
    "lm                        : List all defined matches",
    "dm match [match] ...      : Define/add new match",
    "    match == <offset>,<size>,<byte1>,<byte2>,...",
    "      <offset> : byte offset to start match",
    "      <size>   : specifies size of match",
    "      <byte>  : 'size' 8-bit values to match",
    "    e.g. :",
    "    dm 4,4,0x1,0x2,0x3,0x4 16,2,4,5",
    "cm match_num [match_num]  : Clear/delete matches(s) ('*' = all)",
    "caller_trace [1|0]        : show/change caller tracing",
    "noFree <name|ptr> [1|0]   : do not free chunk (MEM LEAK!!!)",
    "extraSize <size>          : allocate extra <size> bytes per allocation",
    "setLateWrite [1|0]        : enable/disable filling of released memory",
    "lateWrite <name|ptr> [1|0]: Check for late writes + correct [0|1]",
    "module_count <0|1>        : switch to module count mode",
    "measure_time <0|1>        : Keep stats about time spend in memmngt",
    "======================= test features =========================",
    "open <file>                           : redirect output",
    "close                                 : cancel redirect output",
    "malloc <name|ptr> <size> [count] [opt]: alloc mem",
    "free <name|ptr> <ptr> [count] [opt]   : free mem",
    "protectCtxt <ptr>                     : print protection context",
};

}  // namespace

void memmHelp() {
  Ostream& s = currentStream();
  // Help goes to the calling task's current stream, not through the allocators' stream port.
  for (const char* line : helpLines) s << line << endl;
  s << endl;
}

std::uint32_t memmDispatch(char* str, int* idx, char* cmd) {
  for (const CommandRow& row : commands) {
    // Returns 0 when no row matches.
    if (std::strncmp(cmd, row.name, row.n) != 0) continue;
    // The caller stream port is installed only around the matched command.
    CallerStreams streams;
    Ostream& s = currentStream();
    Ostream::State state;
    // The stream's state is saved before the command runs, so format changes such as hex or setw
    // do not outlast it.
    s.saveState(state);
    Line line{str, idx, s};
    const std::uint32_t result = row.run(line);
    // "open" and "close" change the current stream: the old one's state is kept.
    if (&currentStream() == &s) s.restoreState(state);
    return result;
  }
  return 0;
}

void installMemmCommands() {
  // memmHelp and memmDispatch go to the debug centre together as one Commands pair.
  const TraceDebug::Commands procedures = {memmHelp, memmDispatch};
  TraceDebug::setCommands(procedures);
}

}  // namespace MemMngt
