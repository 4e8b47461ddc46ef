// The visitors of the "memm" debug commands: chunk and block visitors an
// allocator calls for each of its chunks or blocks, controller visitors a walk
// over an allocator interface calls for every multi allocator, index and
// controller, and the walks and printers the commands share.
#ifndef KELDO_MEMORY_SETUP_MEMM_VISITORS_H
#define KELDO_MEMORY_SETUP_MEMM_VISITORS_H

#include <cstdint>

#include "memory/memmngt/memmngt.h"
#include "memory/memmngt/trace_tool_port.h"
#include "memory/memmngt/tracedebug.h"

namespace MemMngt {

// ---- chunk and block visitors ---------------------------------------------

class ChunkCb_Print : public ChunkCb {
 public:
  // The stream is held by reference, so it must outlive the visitor; the chunk strategy pointer is
  // only stored here.
  ChunkCb_Print(Ostream& s, ChunkStrategy* cstrat) : s_m(s), cstrat_m(cstrat) {}
  void execute(std::uint8_t* chunk, std::uint32_t size, int used) override;
  void reset(std::uint32_t index) override;

 private:
  // The owner is passed as unsigned long, the same type that memm::dumpChunk and
  // memm::chunkContext take for an owner.
  void printOwner(std::uint8_t* chunk, unsigned long owner);
  Ostream& s_m;
  ChunkStrategy* cstrat_m;
};

class BlockCb_Print : public BlockCb {
 public:
  // Explicit, so a stream does not convert on its own into a block visitor; the stream is held by
  // reference and must outlive it.
  explicit BlockCb_Print(Ostream& s) : s_m(s) {}
  void execute(std::uint8_t* block) override;
  void reset(std::uint32_t index) override;

 private:
  Ostream& s_m;
};

class ChunkCb_Detail : public ChunkCb {
 public:
  // Inside a constructor, this reset call binds to ChunkCb_Detail::reset and not to an override in
  // a further derived class.
  ChunkCb_Detail() { reset(0); }
  void execute(std::uint8_t* chunk, std::uint32_t size, int used) override;
  void reset(std::uint32_t index) override;
  void print(Ostream& s) override;

 private:
  // None of these nine statistics has an initialiser of its own, so only the reset(0) call in the
  // constructor can give them a value.
  std::uint32_t alloc_idx_m;
  std::uint32_t freeCount_m, usedCount_m;
  std::uint32_t biggestFree_m, biggestUsed_m;
  std::uint32_t smallestFree_m, smallestUsed_m;
  std::uint32_t totalFree_m, totalUsed_m;
};

class ChunkCb_CountOwner : public ChunkCb {
 public:
  // Both tallies start at zero and taskId_m holds the task asked for; the initialiser list follows
  // the declaration order.
  ChunkCb_CountOwner(Ostream& s, ChunkStrategy* cstrat, std::uint32_t taskId)
      : cstrat_m(cstrat), taskAvail_m(0), trcAvail_m(0), taskId_m(taskId), s_m(s) {}
  void execute(std::uint8_t* chunk, std::uint32_t size, int used) override;
  // No reset is overridden in this class, so nothing here clears the two tallies between walks
  // made with the same object.
  std::uint32_t taskCount() const { return taskAvail_m; }
  std::uint32_t traceCount() const { return trcAvail_m; }

 private:
  ChunkStrategy* cstrat_m;
  std::uint32_t taskAvail_m;
  std::uint32_t trcAvail_m;
  std::uint32_t taskId_m;
  Ostream& s_m;
};

class ChunkCb_FindMemory : public ChunkCb {
 public:
  // found() compares size_m with this value, so a size field holding exactly 0xFFFFFFFF reads as
  // no match.
  static constexpr std::uint32_t notFound = 0xFFFFFFFFu;
  // Starts unmatched: size_m is notFound, idx_m is 0 and used_m is false, so index() and used()
  // return 0 and false until something sets them.
  ChunkCb_FindMemory(void* ptr, ChunkStrategy* cstrat) : ptr_m(ptr), cstrat_m(cstrat), size_m(notFound), idx_m(0) {}
  void execute(std::uint8_t* chunk, std::uint32_t size, int used) override;
  void reset(std::uint32_t index) override;
  bool found() const { return size_m != notFound; }
  std::uint32_t size() const { return size_m; }
  std::uint32_t index() const { return idx_m; }
  bool used() const { return used_m; }

 private:
  void* ptr_m;
  ChunkStrategy* cstrat_m;
  std::uint32_t size_m;
  std::uint32_t idx_m;
  bool used_m = false;
};

class ChunkCb_FreeMemory : public ChunkCb {
 public:
  void execute(std::uint8_t* chunk, std::uint32_t size, int used) override;
  // Public totals that start at zero and are read directly by the caller.
  unsigned long freeMemory = 0;
  unsigned long usedMemory = 0;
};

class ChunkCb_FindSize : public ChunkCb {
 public:
  // size_m is the size searched for; the two counts start at zero and are public, for the caller
  // to read.
  explicit ChunkCb_FindSize(std::uint32_t size) : size_m(size) {}
  void execute(std::uint8_t* chunk, std::uint32_t size, int used) override;
  std::uint32_t size_m;
  std::uint32_t usedCount_m = 0;
  std::uint32_t freeCount_m = 0;
};

class ChunkCb_FindIp : public ChunkCb {
 public:
  // The requested value is stored as a kword, the same type the controller visitor CtrlCb_FindIp
  // takes.
  ChunkCb_FindIp(kword reqIp, Ostream& s, ChunkStrategy* cstrat) : reqIp_m(reqIp), s_m(s), cstrat_m(cstrat) {}
  void execute(std::uint8_t* chunk, std::uint32_t size, int used) override;
  void reset(std::uint32_t index) override;

 private:
  kword reqIp_m;
  Ostream& s_m;
  ChunkStrategy* cstrat_m;
};

class ChunkCb_FindXAPI : public ChunkCb {
 public:
  // This is the only visitor here whose constructor is defined outside the header; sysSemiOnly_m
  // gets no value in the header.
  ChunkCb_FindXAPI(Ostream& s, ChunkStrategy* cstrat, AllocatorCtrl* ctrl);
  void execute(std::uint8_t* chunk, std::uint32_t size, int used) override;

 private:
  Ostream& s_m;
  ChunkStrategy* cstrat_m;
  AllocatorCtrl* ctrl_m;
  Allocator_ifc* sysSemiOnly_m;
};

class ChunkCb_ClearMarks : public ChunkCb {
 public:
  explicit ChunkCb_ClearMarks(ChunkStrategy* cstrat) : cstrat_m(cstrat) {}
  void execute(std::uint8_t* chunk, std::uint32_t size, int used) override;

 private:
  ChunkStrategy* cstrat_m;
};

class ChunkCb_FindValueMatch : public ChunkCb {
 public:
  ChunkCb_FindValueMatch(Ostream& s, ChunkStrategy* cstrat, AllocatorCtrl* ctrl, std::uint32_t query)
      : s_m(s), cstrat_m(cstrat), ctrl_m(ctrl), query_m(query) {}
  void execute(std::uint8_t* chunk, std::uint32_t size, int used) override;

 private:
  Ostream& s_m;
  ChunkStrategy* cstrat_m;
  AllocatorCtrl* ctrl_m;
  std::uint32_t query_m;
};

class ChunkCb_CheckLateWrite : public ChunkCb {
 public:
  // correctIt is an int flag; skipHead and skipTail are stored as given.
  ChunkCb_CheckLateWrite(Ostream& s, AllocatorCtrl* ctrl, int correctIt, std::uint32_t skipHead,
                         std::uint32_t skipTail)
      : s_m(s), ctrl_m(ctrl), correctIt_m(correctIt), skipHead_m(skipHead), skipTail_m(skipTail) {}
  void execute(std::uint8_t* chunk, std::uint32_t size, int used) override;

 private:
  Ostream& s_m;
  AllocatorCtrl* ctrl_m;
  int correctIt_m;
  std::uint32_t skipHead_m;
  std::uint32_t skipTail_m;
};

// A plain function pointer with the parameter list of execute, so a free function can act as a
// chunk visitor without a class of its own.
typedef void (*ChunkFunction)(std::uint8_t* chunk, std::uint32_t size, int used);

class ChunkCb_CbFunction : public ChunkCb {
 public:
  explicit ChunkCb_CbFunction(ChunkFunction func) : func_m(func) {}
  // Each call is passed on unchanged; func_m is called without a null check, so a null function
  // must not be given.
  void execute(std::uint8_t* chunk, std::uint32_t size, int used) override { func_m(chunk, size, used); }

 private:
  ChunkFunction func_m;
};

// ---- controller visitors --------------------------------------------------

class CtrlCb_Print : public CtrlCb {
 public:
  // alloc defaults to null; every subclass here except CtrlCb_CbFunction builds this base without
  // an allocator, so in those subclasses alloc_m stays null.
  explicit CtrlCb_Print(Allocator* alloc = nullptr) : alloc_m(alloc) {}
  void enterMulti(Ostream& s, AllocatorMulti* multi) override;
  void leaveMulti(Ostream& s, AllocatorMulti* multi) override;
  void visitMultiIndex(Ostream& s, AllocatorMulti* multi, std::uint32_t index) override;
  void leaveMultiIndex(Ostream& s, AllocatorMulti* multi, std::uint32_t index) override;
  void visitController(Ostream& s, AllocatorCtrl* ctrl) override;

 protected:
  // Protected, so subclasses can read the allocator that was asked for.
  Allocator* alloc_m;
};

class CtrlCb_CbFunction : public CtrlCb_Print {
 public:
  // This is the only subclass that passes an allocator on to CtrlCb_Print. It keeps Print's multi
  // and index callbacks and replaces only visitController.
  CtrlCb_CbFunction(ChunkFunction func, Allocator* alloc) : CtrlCb_Print(alloc), func_m(func) {}
  void visitController(Ostream& s, AllocatorCtrl* ctrl) override;

 private:
  ChunkFunction func_m;
};

class CtrlCb_ChangeOptions : public CtrlCb_Print {
 public:
  // The base is built with its default argument, so alloc_m is null; besides visitController,
  // enterMulti is also replaced.
  explicit CtrlCb_ChangeOptions(Options options) : options_m(options) {}
  void enterMulti(Ostream& s, AllocatorMulti* multi) override;
  void visitController(Ostream& s, AllocatorCtrl* ctrl) override;

 private:
  Options options_m;
};

// It derives from CtrlCb directly, not from CtrlCb_Print, so none of Print's multi or index output
// is inherited; the same holds for CtrlCb_FreeMemory, CtrlCb_FindSize, CtrlCb_ClearMark and
// CtrlCb_FindUsed.
class CtrlCb_PopulateNS : public CtrlCb {
 public:
  void visitController(Ostream& s, AllocatorCtrl* ctrl) override;
};

class CtrlCb_FreeMemory : public CtrlCb {
 public:
  void visitController(Ostream& s, AllocatorCtrl* ctrl) override;
  // Public totals starting at zero, with the same names as ChunkCb_FreeMemory's.
  unsigned long freeMemory = 0;
  unsigned long usedMemory = 0;
};

class CtrlCb_FindSize : public CtrlCb {
 public:
  // These fields mirror ChunkCb_FindSize: the size asked for, and two public counts starting at
  // zero.
  explicit CtrlCb_FindSize(std::uint32_t size) : size_m(size) {}
  void visitController(Ostream& s, AllocatorCtrl* ctrl) override;
  std::uint32_t size_m;
  std::uint32_t usedCount_m = 0;
  std::uint32_t freeCount_m = 0;
};

class CtrlCb_ClearMark : public CtrlCb {
 public:
  void visitController(Ostream& s, AllocatorCtrl* ctrl) override;
};

class CtrlCb_FindMemory : public CtrlCb_Print {
 public:
  // Besides visitController, enterMulti is also replaced; alloc_m stays null.
  explicit CtrlCb_FindMemory(void* ptr) : ptr_m(ptr) {}
  void enterMulti(Ostream& s, AllocatorMulti* multi) override;
  void visitController(Ostream& s, AllocatorCtrl* ctrl) override;

 private:
  void* ptr_m;
};

class CtrlCb_FindIp : public CtrlCb_Print {
 public:
  explicit CtrlCb_FindIp(kword ipVal) : ipVal_m(ipVal) {}
  void visitController(Ostream& s, AllocatorCtrl* ctrl) override;

 private:
  kword ipVal_m;
};

class CtrlCb_FindXAPI : public CtrlCb_Print {
 public:
  void visitController(Ostream& s, AllocatorCtrl* ctrl) override;
};

class CtrlCb_FindValueMatch : public CtrlCb_Print {
 public:
  explicit CtrlCb_FindValueMatch(std::uint32_t query) : query_m(query) {}
  void visitController(Ostream& s, AllocatorCtrl* ctrl) override;

 private:
  std::uint32_t query_m;
};

class CtrlCb_CheckLateWrite : public CtrlCb_Print {
 public:
  explicit CtrlCb_CheckLateWrite(int correctIt) : correctIt_m(correctIt) {}
  void visitController(Ostream& s, AllocatorCtrl* ctrl) override;

 private:
  int correctIt_m;
};

// Whether ptr is the data start of a chunk in use of the interface.
class CtrlCb_FindUsed : public CtrlCb {
 public:
  explicit CtrlCb_FindUsed(void* ptr) : ptr_m(ptr) {}
  void visitController(Ostream& s, AllocatorCtrl* ctrl) override;
  // Starts false and is public, for the caller to read after the walk.
  bool found_m = false;

 private:
  void* ptr_m;
};

// ---- walks and printers ---------------------------------------------------

namespace memm {

// The visitor is taken by reference, so the caller keeps it alive for the whole walk and reads its
// results afterwards.
void executeOnCtrls(Ostream& s, Allocator_ifc* ifc, CtrlCb& cb);
// The chunk visitor over the controller's storage (only the wanted member of
// a multiple storage, when one is wanted).
void execCbOnController(ChunkCb& cb, Ostream& s, AllocatorCtrl* ctrl, Allocator* wanted);
// wanted has the same meaning as in execCbOnController: it selects one member of a multiple
// storage.
void printController(Ostream& s, AllocatorCtrl* ctrl, Allocator* wanted);
void printAllocator(Ostream& s, AllocatorCtrl* ctrl, Allocator* alloc);
void printOwners(Ostream& s, AllocatorCtrl* ctrl, Allocator* alloc);
// The owner has the same unsigned long type that printOwner and chunkContext use.
void dumpChunk(Ostream& s, std::uint8_t* chunk, const char* text, std::uint32_t size, unsigned long owner);
// Every named interface whose name begins with prefix (include) or does not (exclude).
void dumpAllAllocators(Ostream& s, const char* prefix, bool include);
void populateNameServer(Ostream& s);
void findMemoryInSystem(Ostream& s, void* ptr);

// The owner table's name of index; beyond its last entry "UNKNOWN".
const char* ownerName(std::uint32_t index);
// The owner's trace context when it holds a call stack made for this chunk.
TraceContext* chunkContext(std::uint8_t* chunk, unsigned long owner, std::uint32_t& depth);

}  // namespace memm

// 1 when a used entry of the allocator naming service has that name.
int isAllocatorExisting(const char* name);

}  // namespace MemMngt

#endif
