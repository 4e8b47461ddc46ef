/*
 * AllocatorMulti hands malloc, free, sync and getSize to its member interfaces in slot order,
 * calling the optional pre-interceptor before each member and the post-interceptor after it.
 * Members get options with silentMember layered last, so only the multi reports a failure, once,
 * with the caller's options. AllocatorMultiple does the same over storage allocators: per size
 * class it learns the slot a request may start from, and it uses the PoolBlocks registry to send a
 * chunk straight to its owning pool. AllocatorGroup fills an AllocatorMultiple's slots with
 * members of its chunk type only.
 */
#include "memory/memmngt/allocatormulti.h"

#include <atomic>

#include "memory/memmngt/allocatorpool.h"
#include "memory/memmngt/factory.h"
#include "memory/memmngt/memmngt_port.h"
#include "memory/memmngt/poolblocks.h"
#include "platform/common/err_service.h"

namespace MemMngt {

namespace {

// The members' own failures are silent and immediate: Wait, ErrorHandling and ErrorPrint off.
constexpr Options silentMember = 0x00070000;
const char multiFile[] = "src/MEMMNGT/sources/allocatormulti";

}  // namespace

AllocatorMulti::AllocatorMulti(Allocator_ifc** alloc, unsigned long size)
    : _alloc(alloc), _size(static_cast<std::uint32_t>(size)), _options(0x000E), _pre(nullptr), _post(nullptr) {}

void AllocatorMulti::setIndex(unsigned long index, Allocator_ifc* alloc) {
  // An index at or beyond _size is ignored without any report.
  if (index < _size) _alloc[index] = alloc;
}

AllocatorMultiInterceptor* AllocatorMulti::registerPre(AllocatorMultiInterceptor* interceptor) {
  // Returns the interceptor it replaces; passing null removes it, after which members are called
  // unconditionally.
  AllocatorMultiInterceptor* before = _pre;
  _pre = interceptor;
  return before;
}

AllocatorMultiInterceptor* AllocatorMulti::registerPost(AllocatorMultiInterceptor* interceptor) {
  AllocatorMultiInterceptor* before = _post;
  _post = interceptor;
  return before;
}

void AllocatorMulti::handleError(const char* name, Status status, Options options) {
  Main::handleError(name, status, 0, options);
}

Options AllocatorMulti::memberOptions(Options options) const {
  // The same layering malloc builds inline: defaults, then the call's options, then silentMember.
  return combineOptions(combineOptions(_options, options), silentMember);
}

Status AllocatorMulti::malloc(std::size_t size, void*& buffer, Options options, Time, ProtectionContext* protCtxt) {
  // Stays Empty when every slot is null, so an empty multi reports a failed malloc.
  Status status = Status_Empty;
  Options callerOpt = combineOptions(_options, options);
  Options memberOpt = combineOptions(callerOpt, silentMember);
  for (unsigned long i = 0; i < _size; ++i) {
    if (_alloc[i] == nullptr) continue;
    // A pre-interceptor answering 0 skips the member, yet the post-interceptor still runs and sees
    // the status left by the previous member.
    int go = _pre != nullptr ? _pre->malloc(i, status, size, buffer, memberOpt) : 1;
    if (go != 0) status = _alloc[i]->malloc(size, buffer, memberOpt, 0, protCtxt);
    go = _post != nullptr ? _post->malloc(i, status, size, buffer, memberOpt) : 1;
    if (go == 0 || status == Status_OK) break;
  }
  if (status == Status_OK) return status;
  // The status value becomes the low part of the error number, e.g. status 3 gives 0x52003; only
  // the last member's status is reported.
  std::uint32_t number = 0x52000u + static_cast<std::uint32_t>(status);
  int shown = static_cast<int>(size);
  // The report uses callerOpt, not memberOpt, so silentMember does not mute it. ErrorHandling wins
  // over ErrorPrint; with neither on, the failure is returned silently.
  if (isOptionOn(callerOpt, MemMngt_Option_ErrorHandling)) {
    err_printf(number, ERR_CLASS_NON_RECOV, "MALC", multiFile, 102, "malloc of size %d failed", shown);
  } else if (isOptionOn(callerOpt, MemMngt_Option_ErrorPrint)) {
    err_printf(number, ERR_CLASS_NOTIFY_ONLY, "MALC", multiFile, 105, "malloc of size %d failed", shown);
  }
  return status;
}

template <class Call>
Status AllocatorMulti::findMember(Options memberOpt, Call call) {
  // Starts at NotAllowed, which is returned when no slot is filled or every member refuses the
  // buffer.
  Status status = Status_NotAllowed;
  for (unsigned long i = 0; i < _size; ++i) {
    if (_alloc[i] == nullptr) continue;
    // The index goes by reference, so an interceptor that changes it moves the search to another
    // slot.
    int go = call(i, status, memberOpt);
    if (go == 0 || status != Status_NotAllowed) break;
  }
  return status;
}

Status AllocatorMulti::free(void* buffer, Options options, ProtectionContext* protCtxt) {
  // A null buffer is rejected before any member or interceptor sees it.
  if (buffer == nullptr) {
    handleError("FREE", Status_Failed_Check, options);
    return Status_Failed_Check;
  }
  Status status = findMember(memberOptions(options), [&](unsigned long& i, Status& st, Options& opt) {
    int go = _pre != nullptr ? _pre->free(i, st, buffer, opt) : 1;
    if (go != 0) st = _alloc[i]->free(buffer, opt, protCtxt);
    return _post != nullptr ? _post->free(i, st, buffer, opt) : 1;
  });
  if (status != Status_OK) handleError("FREE", status, combineOptions(_options, options));
  return status;
}

Status AllocatorMulti::sync(void* buffer, std::size_t size, int& update, Options options) {
  Status status = findMember(memberOptions(options), [&](unsigned long& i, Status& st, Options& opt) {
    int go = _pre != nullptr ? _pre->sync(i, st, buffer, size, update, opt) : 1;
    if (go != 0) st = _alloc[i]->sync(buffer, size, update, opt);
    return _post != nullptr ? _post->sync(i, st, buffer, size, update, opt) : 1;
  });
  if (status != Status_OK) handleError("SYNC", status, combineOptions(_options, options));
  return status;
}

Status AllocatorMulti::getSize(void* buffer, std::size_t& size, Options options) {
  Status status = findMember(memberOptions(options), [&](unsigned long& i, Status& st, Options& opt) {
    int go = _pre != nullptr ? _pre->getSize(i, st, buffer, size, opt) : 1;
    if (go != 0) st = _alloc[i]->getSize(buffer, size, opt);
    return _post != nullptr ? _post->getSize(i, st, buffer, size, opt) : 1;
  });
  if (status != Status_OK) handleError("SIZE", status, combineOptions(_options, options));
  return status;
}

void AllocatorMulti::print(Ostream& stream) const {
  Ostream* s = &stream;
  unsigned long used = 0;
  // Counts only the filled slots; the members themselves are not printed, only the interceptors.
  for (unsigned long i = 0; i < _size; ++i) used += _alloc[i] != nullptr ? 1 : 0;
  streamPrintf(s, "AllocatorMultiCtrl 0x%08lx %lu\n", reinterpret_cast<unsigned long>(this), used);
  const struct {
    const char* title;
    const AllocatorMultiInterceptor* interceptor;
  } sides[] = {{"Pre-interceptor:", _pre}, {"Post-interceptor:", _post}};
  for (const auto& side : sides) {
    if (side.interceptor == nullptr) continue;
    streamPrintf(s, "%s\n", side.title);
    streamIndent(s, 2);
    side.interceptor->print(stream);
    streamIndent(s, -2);
  }
}

// ---- multiple -------------------------------------------------------------

void AllocatorMultiple::learnFits() {
  for (std::size_t c = 0; c < fitClasses; ++c) {
    // Class c covers requests of c*16+1 to (c+1)*16 bytes, e.g. class 2 covers 33 to 48.
    const std::size_t smallest = c * fitUnit + 1;  // of the requests of class c
    Fit fit{0, false};
    // Walks past null slots and pools whose chunks are smaller than the class's smallest request,
    // stopping at the first non-pool or big-enough pool. The cap of 255 keeps the slot within the
    // uint8_t field.
    for (; fit.from < _size && fit.from < 255; ++fit.from) {
      Allocator* member = _alloc[fit.from];
      if (member == nullptr) continue;
      AllocatorPool* pool = member->narrowPool();
      if (pool == nullptr || pool->getChunkSize(nullptr) >= smallest) break;
      fit.skipsPool = true;
    }
    _fits[c] = fit;
  }
  // An interrupt that asks meanwhile learns the same for itself.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  _fitKnown = true;
}

Status AllocatorMultiple::tryMalloc(LockHandle& lock, Options options, ChunkStrategy& cstrat, std::size_t& size,
                                    void*& chunk) {
  Status status = Status_Empty;
  const std::size_t asked = size;
  // The table is learned on first use and again after setSlot or setSize clears the flag.
  if (!_fitKnown) learnFits();
  unsigned long first = 0;
  // A request of 0 bytes or above 1280 starts at slot 0. For 40 bytes, (40-1)/16 = 2 picks class
  // 2.
  if (asked != 0 && (asked - 1) / fitUnit < fitClasses) {
    const Fit& fit = _fits[(asked - 1) / fitUnit];
    first = fit.from;
    // What the pools passed over would have answered.
    if (fit.skipsPool) status = Status_TooBig;
  }
  for (unsigned long i = first; i < _size; ++i) {
    if (_alloc[i] == nullptr) continue;
    // Each member may rewrite size, so every try starts from the request.
    size = asked;
    status = _alloc[i]->tryMalloc(lock, options, cstrat, size, chunk);
    if (status == Status_OK) break;
    // TooBig and other refusals move on; Empty stops the search unless the Advance option is on.
    if (status == Status_Empty && !isOptionOn(options, MemMngt_Option_Advance)) break;
  }
  return status;
}

namespace {

// Whether member may know a chunk that no registered pool block holds: an
// indexed pool cannot.
bool mayKnowUnregistered(Allocator* member) {
  // A null member is never asked.
  return member != nullptr && (member->narrowPool() == nullptr || !PoolBlocks::indexed(member));
}

}  // namespace

// A member's memory is its own: a chunk in a pool member's block is known to
// that member alone, and the others need not be asked.
Allocator* AllocatorMultiple::poolMemberOf(const PoolBlocks::Block& block) const {
  for (unsigned long i = 0; i < _size; ++i) {
    // Matches by pointer identity between the block's pool and the slot.
    if (_alloc[i] == block.pool) return _alloc[i];
  }
  return nullptr;
}

Allocator* AllocatorMultiple::knowing(LockHandle& lock, ChunkStrategy& cstrat, void* chunk, std::size_t& size) {
  PoolBlocks::Block block{};
  const bool registered = PoolBlocks::find(chunk, block);
  // A pool member answers from the block found: the same test as its own.
  Allocator* pool = registered ? poolMemberOf(block) : nullptr;
  // Answers from the registry only when the chunk start lies on the block's chunk grid; size is
  // then the block's step.
  if (pool != nullptr && pool->narrowPool() != nullptr && block.startsChunk(chunk)) {
    size = block.step;
    return pool;
  }
  for (unsigned long i = 0; i < _size; ++i) {
    Allocator* member = _alloc[i];
    // A chunk outside every registered block skips indexed pools; a registered chunk off the grid
    // is offered to every member.
    if (!registered && !mayKnowUnregistered(member)) continue;
    if (member != nullptr && member->isElement(lock, cstrat, chunk, size)) return member;
  }
  return nullptr;
}

Status AllocatorMultiple::tryFree(LockHandle& lock, Options options, ChunkStrategy& cstrat, void* chunk,
                                  std::size_t& size) {
  PoolBlocks::Block block{};
  const bool registered = PoolBlocks::find(chunk, block);
  // The owning pool is asked first. Its NotAllowed falls through to the scan below, which asks
  // that pool again.
  if (Allocator* pool = registered ? poolMemberOf(block) : nullptr) {
    Status status = pool->tryFree(lock, options, cstrat, chunk, size);
    if (status != Status_NotAllowed) return status;
  }
  // The first member that knows the chunk decides: the foreign answers of the
  // members after it would hide why that one refused it.
  Status status = Status_Empty;
  for (unsigned long i = 0; i < _size; ++i) {
    if (_alloc[i] == nullptr) continue;
    // An indexed pool refuses a chunk outside its blocks as foreign.
    status = registered || mayKnowUnregistered(_alloc[i]) ? _alloc[i]->tryFree(lock, options, cstrat, chunk, size)
                                                          : Status_NotAllowed;
    if (status != Status_NotAllowed) break;
  }
  return status;
}

int AllocatorMultiple::isElement(LockHandle& lock, ChunkStrategy& cstrat, void* chunk, std::size_t& size) {
  return knowing(lock, cstrat, chunk, size) != nullptr ? 1 : 0;
}

Status AllocatorMultiple::nextElement(LockHandle& lock, ChunkStrategy& cstrat, void*& chunk) {
  std::size_t size = 0;
  // The member that knows the chunk steps it; when none does, the chunk is cleared and
  // Failed_Check returned.
  if (Allocator* member = knowing(lock, cstrat, chunk, size)) return member->nextElement(lock, cstrat, chunk);
  chunk = nullptr;
  return Status_Failed_Check;
}

ChunkType AllocatorMultiple::getChunkType() {
  for (unsigned long i = 0; i < _size; ++i) {
    // The first filled slot decides; ChunkType_None when all slots are empty.
    if (_alloc[i] != nullptr) return _alloc[i]->getChunkType();
  }
  return ChunkType_None;
}

void AllocatorMultiple::print(Ostream& stream) const {
  Ostream* s = &stream;
  streamPrintf(s, "AllocatorMultiple\n");
  streamIndent(s, 2);
  streamPrintf(s, "size : %u\n", _size);
  for (unsigned long i = 0; i < _size; ++i) {
    // Empty slots are listed too, with address 0, but only filled ones print their contents.
    streamPrintf(s, "index[%lu]: 0x%lx\n", i, reinterpret_cast<unsigned long>(_alloc[i]));
    if (_alloc[i] == nullptr) continue;
    streamIndent(s, 4);
    _alloc[i]->print(stream);
    streamIndent(s, -4);
  }
  streamPrintf(s, "\n");
  streamIndent(s, -2);
}

// ---- group ----------------------------------------------------------------

namespace {

void wrongChunkType(int line) {
  // Reports under the group's source name, with the line the caller passes.
  err_report(0x52003, ERR_CLASS_NON_RECOV, "SETI", "src/MEMMNGT/sources/allocatorgroup", line, nullptr, 0);
}

}  // namespace

AllocatorGroup::AllocatorGroup(Allocator** alloc, unsigned long size, ChunkType chunkType, MemoryType)
    : _group(alloc, size), _size(static_cast<std::uint32_t>(size)), _chunkType(chunkType) {
  // Runs the chunk-type check over the slots already in the array, emptying those of another type.
  setSize(size);
}

void AllocatorGroup::setIndex(int index, Allocator* alloc) {
  // Emptied first, so a rejected member leaves the slot empty rather than keeping the old
  // occupant.
  _group.setSlot(static_cast<unsigned long>(index), nullptr);
  if (alloc == nullptr) return;
  if (alloc->getChunkType() != _chunkType) {
    wrongChunkType(63);
    return;
  }
  _group.setSlot(static_cast<unsigned long>(index), alloc);
}

void AllocatorGroup::setSize(unsigned long size) {
  _size = static_cast<std::uint32_t>(size);
  // The inner setSize also clears the learned fits, since the row of slots changed.
  _group.setSize(size);
  for (unsigned long i = 0; i < size; ++i) {
    Allocator* member = _group.getAllocator(i);
    if (member != nullptr && member->getChunkType() != _chunkType) {
      _group.setSlot(i, nullptr);
      wrongChunkType(78);
    }
  }
}

void AllocatorGroup::destroy(Allocator_ifc& memSource) {
  for (unsigned long i = 0; i < _size; ++i) {
    Allocator* member = _group.getAllocator(i);
    if (member == nullptr) continue;
    // Each member goes back through the factory to memSource, and its slot is emptied so a second
    // destroy skips it.
    Factory::destroyAllocator(memSource, member, nullptr);
    _group.setSlot(i, nullptr);
  }
}

}  // namespace MemMngt
