/*
 * Walks the memory manager's allocators with visitor objects, to print, count, search and check
 * them. executeOnCtrls descends through AllocatorMulti members to each AllocatorCtrl and hands it
 * to a controller visitor (CtrlCb_*). Most controller visitors build a chunk visitor (ChunkCb_*)
 * and run it through execCbOnController, which walks either the controller's single storage
 * allocator or each member of an AllocatorMultiple. For each member it calls reset before the walk
 * and print after it. What the printers show is chosen by TraceDebug (TD) flags, and owner data
 * comes from TD's tables and the trace tool. Named allocators are reached through the
 * AllocatorNaming name server.
 */
#include "memory/setup/memm_visitors.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "memory/krnltrc/rsc.h"
#include "memory/krnltrc/trctool.h"
#include "memory/memmngt/allocatorctrl.h"
#include "memory/memmngt/allocatormulti.h"
#include "memory/memmngt/chunk.h"
#include "memory/memmngt/memmngt_layout.h"
#include "memory/memmngt/nameserver.h"
#include "platform/common/dbg_output.h"
#include "platform/common/heap_marks.h"
#include "platform/trace/Ostream.h"
#include "platform/trace/OstreamSinks.h"
#include "platform/xapi/xapi_memory.h"

namespace MemMngt {

namespace {

using TD = TraceDebug;

// Gives a pointer as an integer so hexOut can print it.
unsigned long addr(const void* p) { return reinterpret_cast<unsigned long>(p); }

// A value in hexadecimal, then back to decimal.
void hexOut(Ostream& s, unsigned long value, int width = 0, int fill = ' ') {
  s << hex << setfill(fill);
  // A width of 0 leaves the value unpadded; setw affects only the value printed next.
  if (width != 0) s << setw(width);
  // Switching back to decimal and space fill keeps later numbers on the stream in their usual
  // form.
  s << value << dec << setfill(' ');
}

// User data begins after the strategy's chunk head, e.g. chunk 0x1000 with an 8-byte head gives
// data at 0x1008. Without a strategy the chunk and its data share an address.
std::uint8_t* dataOf(std::uint8_t* chunk, ChunkStrategy* cstrat) {
  return chunk + (cstrat != nullptr ? cstrat->getHeadSize() : 0);
}

// The call-stack words of a context, up to the depth and before the first zero.
template <class Fn>
void forEachReturnAddress(const TraceContext* context, std::uint32_t depth, Fn fn) {
  // Stops at the first zero word, so a context of depth 5 whose third word is zero yields only k =
  // 0 and 1.
  for (std::uint32_t k = 0; k < depth && context->callstack_m[k] != 0; ++k) fn(k, context->callstack_m[k]);
}

// Prints one double-tab line per address. FindIp passes "0x" as the prefix and the owner printout
// passes an empty one.
void printReturnAddresses(Ostream& s, const TraceContext* context, std::uint32_t depth, const char* prefix) {
  forEachReturnAddress(context, depth, [&](std::uint32_t k, kword ip) {
    s << "\t\tip[" << k << "] = " << prefix;
    hexOut(s, ip);
    s << endl;
  });
}

// Visits the name server's slots in order, skipping unreadable, null or unnamed slots. fn returns
// false to end the walk early. Nothing is visited when no naming instance exists.
template <class Fn>
void forEachNamed(Fn fn) {
  AllocatorNaming* naming = AllocatorNaming::getInstance();
  if (naming == nullptr) return;
  NameServer_ifc* ns = naming->nameServer();
  // One byte longer than a name, and zeroed, so a name of full length still ends in a terminator.
  char name[NameServer::nameLength + 1] = {};
  for (unsigned long i = 0; i < ns->getSize(); ++i) {
    void* ptr = nullptr;
    if (ns->getEntry(i, name, ptr) != Status_OK || ptr == nullptr || name[0] == '\0') continue;
    if (!fn(name, static_cast<Allocator_ifc*>(ptr))) return;
  }
}

// Null when there is no naming instance or the name is not bound.
Allocator_ifc* namedInterface(const char* name) {
  AllocatorNaming* naming = AllocatorNaming::getInstance();
  Allocator_ifc* found = nullptr;
  if (naming == nullptr || naming->find(name, found) != Status_OK) return nullptr;
  return found;
}

}  // namespace

// Falls back to "UNKNOWN" when rsc has no identity for the index.
const char* memm::ownerName(std::uint32_t index) {
  const char* name = rsc_ident_owner(index);
  return name != nullptr ? name : "UNKNOWN";
}

// ---- chunk and block visitors ---------------------------------------------

void ChunkCb_Print::reset(std::uint32_t index) { s_m << "Allocator " << index << endl; }

// With marking on, a chunk whose data is already marked is skipped and any other is marked, so a
// chunk reached twice prints once until CtrlCb_ClearMark unmarks it. Without a strategy nothing is
// marked, and the owner is taken as 0, meaning unknown.
void ChunkCb_Print::execute(std::uint8_t* chunk, std::uint32_t size, int used) {
  std::uint8_t* data = dataOf(chunk, cstrat_m);
  if (TD::useMarking != 0 && cstrat_m != nullptr) {
    if (cstrat_m->isMarked(data) != 0) return;
    cstrat_m->mark(data);
  }
  if (used != 0) {
    unsigned long owner = cstrat_m != nullptr ? cstrat_m->getOwner(data) : 0;
    if (TD::usedChunks != 0) memm::dumpChunk(s_m, chunk, "used", size, owner);
    if (TD::chunkOwner != 0) printOwner(chunk, owner);
  } else if (TD::freeChunks != 0) {
    memm::dumpChunk(s_m, chunk, "free", size, 0);
  }
}

// In module-count mode the owner holds a module index plus one, so owner 5 prints ownerName(4).
// Otherwise the owner is a trace index plus one, and its call stack is printed through
// chunkContext.
void ChunkCb_Print::printOwner(std::uint8_t* chunk, unsigned long owner) {
  if (TD::moduleCount != 0) {
    if (owner == 0) {
      s_m << "Owner: unknown";
    } else {
      s_m << "Owner: " << memm::ownerName(static_cast<std::uint32_t>(owner - 1));
    }
  } else {
    std::uint32_t depth = 0;
    const TraceContext* context = memm::chunkContext(chunk, owner, depth);
    if (context != nullptr) {
      printReturnAddresses(s_m, context, depth, "");
    } else {
      s_m << "\t\tno callstack available";
    }
  }
  s_m << endl;
}

void BlockCb_Print::reset(std::uint32_t index) { s_m << "Allocator " << index << endl; }

void BlockCb_Print::execute(std::uint8_t* block) {
  s_m << "Block";
  hexOut(s_m, addr(block), 9);
  s_m << endl;
}

// Called once per member allocator, so each member's statistics start from zero.
void ChunkCb_Detail::reset(std::uint32_t index) {
  alloc_idx_m = index;
  freeCount_m = usedCount_m = biggestFree_m = biggestUsed_m = 0;
  smallestFree_m = smallestUsed_m = totalFree_m = totalUsed_m = 0;
}

// A smallest value of 0 means nothing has been counted yet, so the first size seeds it. Example:
// free sizes 32, 16, 64 give count 3, biggest 64, smallest 16, total 112.
void ChunkCb_Detail::execute(std::uint8_t*, std::uint32_t size, int used) {
  std::uint32_t& count = used != 0 ? usedCount_m : freeCount_m;
  std::uint32_t& biggest = used != 0 ? biggestUsed_m : biggestFree_m;
  std::uint32_t& smallest = used != 0 ? smallestUsed_m : smallestFree_m;
  std::uint32_t& total = used != 0 ? totalUsed_m : totalFree_m;
  ++count;
  if (size > biggest) biggest = size;
  if (smallest == 0 || size < smallest) smallest = size;
  total += size;
}

void ChunkCb_Detail::print(Ostream& s) {
  s << "\n\r            #chunks     biggest    smallest    tot.size" << endl;
  // 53 dashes span the header: a 5-character label plus four 12-wide columns.
  for (int i = 0; i < 53; ++i) s << '-';
  s << endl;
  s << "FREE " << setw(12) << freeCount_m << setw(12) << biggestFree_m << setw(12) << smallestFree_m << setw(12)
    << totalFree_m << endl;
  s << "USED " << setw(12) << usedCount_m << setw(12) << biggestUsed_m << setw(12) << smallestUsed_m << setw(12)
    << totalUsed_m << endl;
}

// Counts used chunks of task taskId_m. In module-count mode the owner is compared with the task id
// directly. Otherwise owner minus one is the trace index, and the trace's task must match. A trace
// without a call stack adds only to the task count. A trace with a call stack adds to both counts,
// and only when its userId is this chunk's address.
void ChunkCb_CountOwner::execute(std::uint8_t* chunk, std::uint32_t, int used) {
  if (used == 0 || cstrat_m == nullptr) return;
  unsigned long owner = cstrat_m->getOwner(dataOf(chunk, cstrat_m));
  if (owner == 0) return;
  if (TD::moduleCount != 0) {
    if (owner == taskId_m) ++taskAvail_m, ++trcAvail_m;
    return;
  }
  TraceContext* context = nullptr;
  kword userId = 0;
  std::uint32_t depth = 0;
  trctool_query_context(static_cast<std::uint32_t>(owner - 1), &context, &userId, &depth);
  if (context == nullptr || context->taskId_m != taskId_m) return;
  if (depth == 0) {
    ++taskAvail_m;
  } else if (userId == reinterpret_cast<kword>(chunk)) {
    ++taskAvail_m, ++trcAvail_m;
  }
}

// The index follows the member being walked until the pointer is found, then stays, so it names
// the member that holds it.
void ChunkCb_FindMemory::reset(std::uint32_t index) {
  if (!found()) idx_m = index;
}

void ChunkCb_FindMemory::execute(std::uint8_t* chunk, std::uint32_t size, int used) {
  // Only a chunk whose data starts exactly at ptr_m matches; a pointer into the middle of a
  // chunk's data does not.
  if (!found() && dataOf(chunk, cstrat_m) == ptr_m) {
    size_m = size;
    used_m = used != 0;
  }
}

void ChunkCb_FreeMemory::execute(std::uint8_t*, std::uint32_t size, int used) {
  (used != 0 ? usedMemory : freeMemory) += size;
}

// Counts chunks no larger than the limit: with 64, a chunk of 64 counts and one of 65 does not.
void ChunkCb_FindSize::execute(std::uint8_t*, std::uint32_t size, int used) {
  if (size <= size_m) ++(used != 0 ? usedCount_m : freeCount_m);
}

void ChunkCb_FindIp::reset(std::uint32_t index) { s_m << "Allocator " << index << endl; }

void ChunkCb_FindIp::execute(std::uint8_t* chunk, std::uint32_t size, int used) {
  if (used == 0 || cstrat_m == nullptr) return;
  std::uint32_t depth = 0;
  const TraceContext* context = memm::chunkContext(chunk, cstrat_m->getOwner(dataOf(chunk, cstrat_m)), depth);
  if (context == nullptr) return;
  bool hit = false;
  // The lambda cannot stop the walk, so hit stays true once any address equals reqIp_m.
  forEachReturnAddress(context, depth, [&](std::uint32_t, kword ip) { hit = hit || ip == reqIp_m; });
  if (!hit) return;
  memm::dumpChunk(s_m, chunk, "used", size, 0);
  printReturnAddresses(s_m, context, depth, "0x");
}

ChunkCb_FindXAPI::ChunkCb_FindXAPI(Ostream& s, ChunkStrategy* cstrat, AllocatorCtrl* ctrl)
    : s_m(s), cstrat_m(cstrat), ctrl_m(ctrl), sysSemiOnly_m(namedInterface("sysSemiOnly")) {}

void ChunkCb_FindXAPI::execute(std::uint8_t* chunk, std::uint32_t size, int used) {
  // The head size is rounded down to a multiple of 4, e.g. 10 becomes 8. The chunk must hold a
  // whole T_segment_header after it.
  const unsigned long head = cstrat_m != nullptr ? cstrat_m->getHeadSize() & ~3ul : 0;
  if (used == 0 || size < head + sizeof(T_segment_header)) return;
  T_segment_header header;
  // The header is copied out with heap_copy and read from the copy, not in place.
  heap_copy(&header, chunk + head, sizeof header);
  const void* first = header.alloc_ifc;
  // Only chunks whose header names this controller, or the sysSemiOnly allocator, as their
  // interface are reported.
  if (first != ctrl_m && (sysSemiOnly_m == nullptr || first != sysSemiOnly_m)) return;
  s_m << "used by XAPI";
  hexOut(s_m, addr(chunk), 9);
  s_m << setw(12) << size << " ";
  // Every character of the name field is streamed, up to its full array length.
  for (char c : header.name) s_m << c;
  s_m << endl;
}

void ChunkCb_ClearMarks::execute(std::uint8_t* chunk, std::uint32_t, int) {
  // Unmarks used and free chunks alike, so ChunkCb_Print's marking starts afresh.
  if (cstrat_m != nullptr) cstrat_m->unmark(dataOf(chunk, cstrat_m));
}

void ChunkCb_FindValueMatch::execute(std::uint8_t* chunk, std::uint32_t size, int used) {
  // Each match of the query must hold, at its offset from the data start, for the chunk to be
  // reported. A query index beyond TD::nrOfQueries does nothing.
  if (used == 0 || query_m >= TD::nrOfQueries) return;
  const MemoryQuery& q = TD::query[query_m];
  const std::uint8_t* data = dataOf(chunk, cstrat_m);
  // Data size is the chunk size less its head.
  const std::uint32_t dataSize = static_cast<std::uint32_t>(size - (data - chunk));
  for (int m = 0; m < q.matches; ++m) {
    const MemoryMatch& match = q.match[m];
    // Only what lies inside the chunk's data is compared (a match holds at
    // most its 8 bytes); the walk reads it as the allocator does.
    if (data - chunk > static_cast<long>(size) || std::uint32_t{match.offset} + match.size > dataSize) return;
    std::uint8_t held[sizeof match.string];
    // Keeps the copy within the local buffer.
    if (match.size > sizeof held) return;
    heap_copy(held, data + match.offset, match.size);
    if (std::memcmp(held, match.string, match.size) != 0) return;
  }
  s_m << "match " << query_m << " found : ";
  hexOut(s_m, addr(chunk), 9);
  s_m << setw(12) << size << endl;
}

void ChunkCb_CheckLateWrite::execute(std::uint8_t* chunk, std::uint32_t size, int used) {
  // Only free chunks are scanned. A chunk smaller than both skips has no room left, and this check
  // also keeps size - skipTail from wrapping.
  if (used != 0 || size < skipHead_m + skipTail_m) return;
  bool shown = false;
  // Reads aligned 32-bit words. Example: size 64, skipHead 12, skipTail 8 checks the words at 12
  // through 52. Each word that differs from patternFree is listed and, with correctIt_m set,
  // rewritten to it.
  for (std::uint32_t at = skipHead_m & ~3u; at + 4 <= size - skipTail_m; at += 4) {
    const std::uint32_t word = load32(chunk + at);
    if (word == patternFree) continue;
    // The chunk address is printed once, before its first differing word.
    if (!shown) {
      s_m << "chunk 0x";
      hexOut(s_m, addr(chunk), 8, '0');
      s_m << endl;
      shown = true;
    }
    s_m << "\taddr 0x";
    hexOut(s_m, addr(chunk + at));
    s_m << " -> 0x";
    hexOut(s_m, word, 8, '0');
    s_m << endl;
    if (correctIt_m != 0) store32(chunk + at, patternFree);
  }
}

// ---- controller visitors --------------------------------------------------

void CtrlCb_Print::enterMulti(Ostream& s, AllocatorMulti* multi) {
  multi->print(s);
  // Each multi level and each index adds 4 to the indent; the matching leave call takes it away.
  s.increaseIndent(4);
}
void CtrlCb_Print::leaveMulti(Ostream& s, AllocatorMulti*) { s.decreaseIndent(4); }
void CtrlCb_Print::visitMultiIndex(Ostream& s, AllocatorMulti*, std::uint32_t index) {
  s << "index[" << index << "] : " << endl;
  s.increaseIndent(4);
}
void CtrlCb_Print::leaveMultiIndex(Ostream& s, AllocatorMulti*, std::uint32_t) { s.decreaseIndent(4); }
// A non-null alloc_m limits the printout to that one member allocator.
void CtrlCb_Print::visitController(Ostream& s, AllocatorCtrl* ctrl) { memm::printController(s, ctrl, alloc_m); }

void CtrlCb_CbFunction::visitController(Ostream& s, AllocatorCtrl* ctrl) {
  // Wraps func_m in a chunk visitor for each controller visited.
  ChunkCb_CbFunction cb(func_m);
  memm::execCbOnController(cb, s, ctrl, alloc_m);
}

void CtrlCb_ChangeOptions::enterMulti(Ostream& s, AllocatorMulti* multi) {
  s << "EnterMulti:";
  hexOut(s, addr(multi));
  s << endl;
  s.increaseIndent(4);
}

void CtrlCb_ChangeOptions::visitController(Ostream& s, AllocatorCtrl* ctrl) {
  hexOut(s, addr(ctrl));
  s << "->setDefaultOptions(";
  hexOut(s, options_m);
  s << ")" << endl;
  // Logs the call, then applies the options to every controller the walk reaches.
  ctrl->setDefaultOptions(options_m);
}

void CtrlCb_PopulateNS::visitController(Ostream& s, AllocatorCtrl* ctrl) {
  const auto* key = reinterpret_cast<const Allocator_ifc*>(ctrl);
  // Each recorder entry that holds this controller is passed to TD::freeOwner before
  // populateNameServer groups the recorded controllers.
  for (unsigned i = 0; i < TD::NRCONTROLLERS; ++i) {
    if (TD::ctrlRecorder[i] == key) TD::freeOwner(i);
  }
  s << endl;
}

void CtrlCb_FreeMemory::visitController(Ostream& s, AllocatorCtrl* ctrl) {
  ChunkCb_FreeMemory cb;
  // The walk's own output goes to a NullStream. Only the summary line is shown, and the totals add
  // up across controllers.
  NullStream quiet;
  memm::execCbOnController(cb, quiet, ctrl, nullptr);
  freeMemory += cb.freeMemory;
  usedMemory += cb.usedMemory;
  char line[160];
  std::snprintf(line, sizeof line, "Controller 0x%08lx : free=%10lu   used=%10lu   Total=%10lu", addr(ctrl),
                cb.freeMemory, cb.usedMemory, cb.freeMemory + cb.usedMemory);
  s << line;
  char name[NameServer::nameLength + 1] = {};
  AllocatorNaming* naming = AllocatorNaming::getInstance();
  // The controller's name is appended only when the name server knows it.
  if (naming != nullptr && naming->nameServer()->find(static_cast<const void*>(ctrl), name) == Status_OK) {
    s << "  " << name;
  }
  s << endl;
}

void CtrlCb_FindSize::visitController(Ostream& s, AllocatorCtrl* ctrl) {
  ChunkCb_FindSize cb(size_m);
  memm::execCbOnController(cb, s, ctrl, nullptr);
  // Adds this controller's counts to the running totals of the whole walk.
  usedCount_m += cb.usedCount_m;
  freeCount_m += cb.freeCount_m;
}

void CtrlCb_ClearMark::visitController(Ostream& s, AllocatorCtrl* ctrl) {
  ChunkCb_ClearMarks cb(ctrl->getChunkStrategy());
  memm::execCbOnController(cb, s, ctrl, nullptr);
}

void CtrlCb_FindMemory::enterMulti(Ostream& s, AllocatorMulti* multi) {
  s << "Searching Multi 0x";
  hexOut(s, addr(multi));
  s << " ...";
  s.increaseIndent(4);
}

// Searches without output and prints only on a hit. The member index is shown only when the
// storage is an AllocatorMultiple.
void CtrlCb_FindMemory::visitController(Ostream& s, AllocatorCtrl* ctrl) {
  ChunkCb_FindMemory cb(ptr_m, ctrl->getChunkStrategy());
  NullStream quiet;
  memm::execCbOnController(cb, quiet, ctrl, nullptr);
  if (!cb.found()) return;
  s << "Block found: ";
  hexOut(s, addr(ptr_m));
  s << " ctrl=0x";
  hexOut(s, addr(ctrl));
  Allocator* storage = ctrl->getStorage();
  if (storage != nullptr && storage->narrowMultiple() != nullptr) s << "[" << cb.index() << "]";
  s << " size=" << cb.size() << endl;
}

void CtrlCb_FindUsed::visitController(Ostream&, AllocatorCtrl* ctrl) {
  ChunkCb_FindMemory cb(ptr_m, ctrl->getChunkStrategy());
  NullStream quiet;
  memm::execCbOnController(cb, quiet, ctrl, nullptr);
  // Once a used chunk matches, found_m stays true for the rest of the walk.
  found_m = found_m || (cb.found() && cb.used());
}

void CtrlCb_FindIp::visitController(Ostream& s, AllocatorCtrl* ctrl) {
  ChunkCb_FindIp cb(ipVal_m, s, ctrl->getChunkStrategy());
  memm::execCbOnController(cb, s, ctrl, alloc_m);
}

void CtrlCb_FindXAPI::visitController(Ostream& s, AllocatorCtrl* ctrl) {
  ChunkCb_FindXAPI cb(s, ctrl->getChunkStrategy(), ctrl);
  memm::execCbOnController(cb, s, ctrl, alloc_m);
}

void CtrlCb_FindValueMatch::visitController(Ostream& s, AllocatorCtrl* ctrl) {
  ChunkCb_FindValueMatch cb(s, ctrl->getChunkStrategy(), ctrl, query_m);
  memm::execCbOnController(cb, s, ctrl, alloc_m);
}

// What each allocator keeps in a free chunk and so never holds the release
// fill: a pool chunk's head and its link, a heap or semi-static chunk's tags
// and links at either end.
void CtrlCb_CheckLateWrite::visitController(Ostream& s, AllocatorCtrl* ctrl) {
  // The kind of member 0 sets the skips. For a pool, head plus one pointer, e.g. 8 + 8 = 16 with
  // 8-byte pointers. For a heap or semi-static allocator, two pointers at each end, 16 bytes with
  // 8-byte pointers. Any other kind is not checked.
  Allocator* storage = ctrl->getAllocator(0);
  if (storage == nullptr) return;
  std::uint32_t skipHead = 0;
  std::uint32_t skipTail = 0;
  if (storage->narrowPool() != nullptr) {
    ChunkStrategy* cstrat = ctrl->getChunkStrategy();
    skipHead = static_cast<std::uint32_t>((cstrat != nullptr ? cstrat->getHeadSize() : 0) + sizeof(void*));
  } else if (storage->narrowDynamic() != nullptr || storage->narrowSemi() != nullptr) {
    skipHead = skipTail = 2 * sizeof(void*);
  } else {
    return;
  }
  ChunkCb_CheckLateWrite cb(s, ctrl, correctIt_m, skipHead, skipTail);
  memm::execCbOnController(cb, s, ctrl, alloc_m);
}

// ---- walks and printers ---------------------------------------------------

namespace memm {

// Depth-first. Every index of a multi gets a visit/leave pair even when its slot is empty. A null
// interface, or one that is neither a multi nor has a controller, is ignored.
void executeOnCtrls(Ostream& s, Allocator_ifc* ifc, CtrlCb& cb) {
  if (ifc == nullptr) return;
  if (AllocatorMulti* multi = ifc->narrowToAllocatorMulti()) {
    cb.enterMulti(s, multi);
    for (unsigned long i = 0; i < multi->getSize(); ++i) {
      const auto index = static_cast<std::uint32_t>(i);
      cb.visitMultiIndex(s, multi, index);
      if (Allocator_ifc* member = multi->getIndex(i)) executeOnCtrls(s, member, cb);
      cb.leaveMultiIndex(s, multi, index);
    }
    cb.leaveMulti(s, multi);
  } else if (AllocatorCtrl* ctrl = ifc->getController()) {
    cb.visitController(s, ctrl);
  }
}

// For an AllocatorMultiple, reset(i) runs for every index, even a skipped one, and print runs only
// after a member is walked. A non-null wanted limits the walk to that member. Single storage gets
// no reset.
void execCbOnController(ChunkCb& cb, Ostream& s, AllocatorCtrl* ctrl, Allocator* wanted) {
  Allocator* storage = ctrl->getStorage();
  if (storage == nullptr) {
    s << "NO ALLOCATOR assigned";
    return;
  }
  if (AllocatorMultiple* multiple = storage->narrowMultiple()) {
    for (unsigned long i = 0; i < multiple->getSize(); ++i) {
      cb.reset(static_cast<std::uint32_t>(i));
      Allocator* member = multiple->getAllocator(i);
      if (member == nullptr || (wanted != nullptr && member != wanted)) continue;
      member->exec_on_chunks(cb);
      cb.print(s);
    }
    return;
  }
  storage->exec_on_chunks(cb);
  cb.print(s);
}

void printController(Ostream& s, AllocatorCtrl* ctrl, Allocator* wanted) {
  ctrl->print(s);
  Allocator* storage = ctrl->getStorage();
  if (storage == nullptr) {
    s << "NO ALLOCATOR assigned" << endl << endl;
    return;
  }
  // Each member is printed under its index header, indented by 2.
  if (AllocatorMultiple* multiple = storage->narrowMultiple()) {
    for (unsigned long i = 0; i < multiple->getSize(); ++i) {
      Allocator* member = multiple->getAllocator(i);
      if (member == nullptr || (wanted != nullptr && member != wanted)) continue;
      s << "index[" << i << "]:" << endl;
      s.increaseIndent(2);
      printAllocator(s, ctrl, member);
      s.decreaseIndent(2);
    }
    s << endl;
    return;
  }
  if (wanted == nullptr || wanted == storage) printAllocator(s, ctrl, storage);
}

void printAllocator(Ostream& s, AllocatorCtrl* ctrl, Allocator* alloc) {
  Ostream::State state;
  // The stream state is saved so that format changes made while printing do not outlast this call.
  // Each section below has its own TD flag.
  s.saveState(state);
  if (TD::showBrief != 0) {
    alloc->print(s);
    s << endl;
  }
  s.increaseIndent(2);
  if (TD::showDetail != 0) {
    ChunkCb_Detail detail;
    alloc->exec_on_chunks(detail);
    detail.print(s);
    s << endl;
  }
  if (TD::memoryBlocks != 0) {
    BlockCb_Print blocks(s);
    alloc->exec_on_blocks(blocks);
    s << endl;
  }
  if (TD::usedChunks != 0 || TD::freeChunks != 0) {
    s << " u/f ptr(hex)    size(dec) content(hex)" << endl;
    ChunkCb_Print chunks(s, ctrl->getChunkStrategy());
    alloc->exec_on_chunks(chunks);
    s << endl;
  }
  if (TD::ownerCount != 0) {
    printOwners(s, ctrl, alloc);
    s << endl;
  }
  s << endl;
  s.decreaseIndent(2);
  s.restoreState(state);
}

void printOwners(Ostream& s, AllocatorCtrl* ctrl, Allocator* alloc) {
  // Makes one ChunkCb_CountOwner pass over the allocator for each task index below TD::maxNrTasks,
  // and prints only tasks with a nonzero count.
  for (std::uint32_t i = 0; i < TD::maxNrTasks; ++i) {
    ChunkCb_CountOwner cb(s, ctrl->getChunkStrategy(), i);
    alloc->exec_on_chunks(cb);
    if (cb.taskCount() == 0) continue;
    s << memm::ownerName(TD::moduleCount != 0 ? i - 1 : i) << " : " << cb.taskCount() << "(" << cb.traceCount()
      << ")" << endl;
  }
}

// The owner is a trace index plus one. The context is returned only when it has at least one
// return address and its userId is this chunk's address, so a trace recorded for another chunk
// gives null. The depth is set by the query even then.
TraceContext* chunkContext(std::uint8_t* chunk, unsigned long owner, std::uint32_t& depth) {
  if (owner == 0) return nullptr;
  TraceContext* context = nullptr;
  kword userId = 0;
  trctool_query_context(static_cast<std::uint32_t>(owner - 1), &context, &userId, &depth);
  if (context == nullptr || depth == 0 || context->callstack_m[0] == 0) return nullptr;
  return userId == reinterpret_cast<kword>(chunk) ? context : nullptr;
}

void dumpChunk(Ostream& s, std::uint8_t* chunk, const char* text, std::uint32_t size, unsigned long owner) {
  s << text;
  hexOut(s, addr(chunk), 9);
  s << setw(12) << size;
  // Dumps up to TD::dumpSize words from the chunk start, head included, never past its size: size
  // 10 with dumpSize 4 gives 2 words.
  for (std::uint32_t w = 0; w < TD::dumpSize && (w + 1) * 4 <= size; ++w) {
    hexOut(s, load32(chunk + 4 * w), 9);
  }
  std::uint32_t depth = 0;
  // Free chunks pass owner 0 and so show no owner.
  if (const TraceContext* context = chunkContext(chunk, owner, depth)) {
    const std::uint32_t index = rsc_find_owner(context->callstack_m, depth);
    if (index != 0) s << " owner: " << memm::ownerName(index);
  }
  s << endl;
}

void dumpAllAllocators(Ostream& s, const char* prefix, bool include) {
  const std::size_t length = std::strlen(prefix);
  forEachNamed([&](const char* name, Allocator_ifc* ifc) {
    // With include true, names that start with the prefix are printed; with false, all others are.
    // An empty prefix matches every name.
    if ((std::strncmp(name, prefix, length) == 0) == include) {
      CtrlCb_Print cb;
      executeOnCtrls(s, ifc, cb);
    }
    return true;
  });
}

void populateNameServer(Ostream& s) {
  forEachNamed([&](const char*, Allocator_ifc* ifc) {
    CtrlCb_PopulateNS cb;
    executeOnCtrls(s, ifc, cb);
    return true;
  });
  AllocatorNaming* naming = AllocatorNaming::getInstance();
  if (naming == nullptr) return;
  for (unsigned i = 0; i < TD::NRCONTROLLERS; ++i) {
    if (TD::ctrlRecorder[i] == nullptr) continue;
    const std::uint32_t owner = TD::getOwner(i);
    const unsigned n = TD::countOwner(owner);
    // Each new multi is built in one xm_alloc block: the AllocatorMulti object, then n slot
    // pointers. Example: n = 3 needs sizeof(AllocatorMulti) + 3 pointers. A failed allocation ends
    // the whole pass.
    const std::size_t bytes = sizeof(AllocatorMulti) + n * sizeof(Allocator_ifc*);
    void* mem = nullptr;
    if (xm_alloc("MEMM", 1, bytes, &mem) != 0 || mem == nullptr) return;
    auto** slots = reinterpret_cast<Allocator_ifc**>(static_cast<std::uint8_t*>(mem) + sizeof(AllocatorMulti));
    for (unsigned k = 0; k < n; ++k) slots[k] = nullptr;
    auto* multi = new (mem) AllocatorMulti(slots, n);
    char name[NameServer::nameLength];
    std::snprintf(name, sizeof name, "auto%s", owner != 0 ? memm::ownerName(owner) : "UNKNOWN");
    // Bound under "auto" plus the owner's name.
    naming->bind(name, multi, 1);
    unsigned moved = 0;
    // Starting at i works because earlier entries with this owner were moved when their group was
    // built. At most n entries are moved.
    for (unsigned j = i; j < TD::NRCONTROLLERS && moved < n; ++j) {
      if (TD::ctrlRecorder[j] == nullptr || TD::getOwner(j) != owner) continue;
      multi->setIndex(moved++, TD::ctrlRecorder[j]);
      TD::freeOwner(j);
    }
  }
}

void findMemoryInSystem(Ostream& s, void* ptr) {
  static const char* const names[] = {"sysSemiOnly",     "sysHeapOnly",     "sysChip", "xapiMemPoolOnly",
                                      "xapiBufPoolAppl", "xapiBufPoolChip", "sysRS",   "sysHotRS"};
  // Names that are not bound are skipped without output.
  for (const char* name : names) {
    Allocator_ifc* ifc = namedInterface(name);
    if (ifc == nullptr) continue;
    s << "Searching " << name << endl;
    CtrlCb_FindMemory cb(ptr);
    executeOnCtrls(s, ifc, cb);
  }
}

}  // namespace memm

int isAllocatorExisting(const char* name) {
  int found = 0;
  // Stops at the first exact match and returns 1; returns 0 when nothing matches or no naming
  // instance exists.
  forEachNamed([&](const char* entry, Allocator_ifc*) {
    found = std::strcmp(entry, name) == 0 ? 1 : 0;
    return found == 0;
  });
  return found;
}

}  // namespace MemMngt
