// The memory manager's common ground: the status values, the option word, the
// type constants, the abstract allocator interface every node-side allocator
// offers, the storage-allocator interface controllers stand on, the central
// error report and the fill routine.
#ifndef KELDO_MEMORY_MEMMNGT_MEMMNGT_H
#define KELDO_MEMORY_MEMMNGT_MEMMNGT_H

#include <cstddef>
#include <cstdint>

class Ostream;

namespace MemMngt {

enum Status {
  Status_OK = 0,
  Status_Error = 1,           // stale handle, name not bound, broken neighbour
  Status_Empty = 2,           // no memory or no free slot left
  Status_NotAllowed = 3,      // not this allocator's pointer, refused operation
  Status_Failed_Check = 4,    // damaged guard or size word
  Status_Chunk_NotInUse = 5,  // release or size query of a free chunk
  Status_TooBig = 6,          // larger than a pool's chunks
  Status_NotSupported = 7,
  Status_Timeout = 8,
  Status_ReleasedTwice = 9
};

// Bits 16..31 are a mask, bits 0..15 settings; setting bit i belongs to mask bit i + 16.
typedef std::uint32_t Options;
typedef std::uint32_t Time;  // milliseconds

// The call's settings replace the defaults where its mask bits are set; a
// setting given without its mask bit is added.
inline Options combineOptions(Options opt, Options extra) { return extra | (opt & ~(extra >> 16)); }

// ErrorHandling, ErrorPrint and Advance.
constexpr Options defOptions = 0x000E000E;
// Advance, Resize, NoFill, CountUsage and Advise count as on by either their
// mask or their setting bit (their mask-alone form switches them on too);
// the other options only by their setting bit.
constexpr Options eitherBitOptions = 0x0728;
inline bool isOptionOn(Options combined, Options option) {
  Options setting = option & 0xFFFFu;
  return (setting & eitherBitOptions) != 0 ? (combined & option) != 0 : (combined & setting) != 0;
}
// Not one of the node's options: given with NoFill by a taker that writes the
// whole chunk before anything reads it (a pool laid out as its blocks are
// first taken, memory handed out cleared). Never-used heap memory it takes
// then goes without the free pattern the heap would lay first.
constexpr Options takerLaysOut = 0x08000800;

typedef std::uint8_t MemoryType;
typedef std::uint8_t AllocatorType;
typedef std::uint8_t ChunkType;
typedef std::uint8_t LockType;

constexpr MemoryType MemoryType_None = 0;
constexpr MemoryType MemoryType_ResetSafe = 1;
constexpr MemoryType MemoryType_Chip = 2;
constexpr MemoryType MemoryType_Normal = 3;

constexpr AllocatorType AllocType_None = 0;
constexpr AllocatorType AllocType_SemiStatic = 1;
constexpr AllocatorType AllocType_Pool = 2;
constexpr AllocatorType AllocType_Dynamic = 3;
constexpr AllocatorType AllocType_Multi = 4;
constexpr AllocatorType AllocType_OSHeap = 5;
constexpr AllocatorType AllocType_NameServer = 64;

constexpr ChunkType ChunkType_None = 0;
constexpr ChunkType ChunkType_Raw = 1;
constexpr ChunkType ChunkType_BC = 2;
constexpr ChunkType ChunkType_CRC16 = 3;

constexpr LockType LockType_None = 1;
constexpr LockType LockType_Intr = 2;
constexpr LockType LockType_Task = 3;
constexpr LockType LockType_Sem = 4;

// Released memory, and the user part of a chunk just handed out.
constexpr std::uint32_t patternFree = 0xBEAFDEAD;
constexpr std::uint32_t patternUsed = 0xFFFFFFFF;

// Print names indexed by the type values (chunk type 4 has a name, no strategy).
extern const char* const chunkTypeNames[5];
extern const char* const lockTypeNames[5];

class ProtectionContext;
class AllocatorCtrl;
class AllocatorMulti;
class AllocatorPool;
class AllocatorSemi;
class AllocatorDynamic;
class AllocatorMultiple;
class AllocatorOSHeap;
class ChunkStrategy;
class LockHandle;

// Slot order is fixed: allocators built elsewhere are reached through it.
class Allocator_ifc {
 public:
  virtual Status malloc(std::size_t size, void*& buffer, Options options, Time timeout,
                        ProtectionContext* protCtxt) = 0;
  virtual Status free(void* buffer, Options options, ProtectionContext* protCtxt) = 0;
  virtual Status sync(void* buffer, std::size_t size, int& update, Options options) = 0;
  virtual Status getSize(void* buffer, std::size_t& size, Options options) = 0;
  virtual void setDefaultOptions(Options options) = 0;
  virtual Options getDefaultOptions() = 0;
  virtual void* getRecoverAddress() = 0;
  virtual AllocatorCtrl* getController() { return nullptr; }
  virtual AllocatorMulti* narrowToAllocatorMulti() { return nullptr; }
  virtual void print(Ostream& stream) const = 0;
  virtual ~Allocator_ifc() = default;
};

// Visitors of an allocator's chunks (head start, size as the allocator gives
// it, in use) and memory blocks.
class ChunkCb {
 public:
  virtual ~ChunkCb() = default;
  virtual void execute(std::uint8_t* chunk, std::uint32_t size, int used) = 0;
  virtual void reset(std::uint32_t /*index*/) {}
  virtual void print(Ostream& /*stream*/) {}
};

class BlockCb {
 public:
  virtual ~BlockCb() = default;
  virtual void execute(std::uint8_t* block) = 0;
  virtual void reset(std::uint32_t /*index*/) {}
  virtual void print(Ostream& /*stream*/) {}
};

// Visitor of the walk over an allocator interface: called for every multi
// allocator, each of its indexes and every controller met.
class CtrlCb {
 public:
  virtual ~CtrlCb() = default;
  virtual void enterMulti(Ostream& /*stream*/, AllocatorMulti* /*multi*/) {}
  virtual void leaveMulti(Ostream& /*stream*/, AllocatorMulti* /*multi*/) {}
  virtual void visitMultiIndex(Ostream& /*stream*/, AllocatorMulti* /*multi*/, std::uint32_t /*index*/) {}
  virtual void leaveMultiIndex(Ostream& /*stream*/, AllocatorMulti* /*multi*/, std::uint32_t /*index*/) {}
  virtual void visitController(Ostream& stream, AllocatorCtrl* ctrl) = 0;
};

// A storage allocator: hands out raw chunks under its controller's lock
// handle and knows nothing of options beyond the few it tests.
class Allocator {
 public:
  virtual ~Allocator() = default;
  // A chunk of at least size bytes; size then holds the chunk's size.
  virtual Status tryMalloc(LockHandle& lock, Options options, ChunkStrategy& cstrat, std::size_t& size,
                           void*& chunk) = 0;
  virtual Status tryFree(LockHandle& lock, Options options, ChunkStrategy& cstrat, void* chunk,
                         std::size_t& size) = 0;
  // Whether chunk is a chunk start of this allocator; size receives its size.
  virtual int isElement(LockHandle& lock, ChunkStrategy& cstrat, void* chunk, std::size_t& size) = 0;
  // The chunk that follows, null where the allocator cannot tell; the status
  // says whether the chunk's surroundings are sound.
  virtual Status nextElement(LockHandle& lock, ChunkStrategy& cstrat, void*& chunk) = 0;
  virtual void* getStartAddress() = 0;
  virtual ChunkType getChunkType() = 0;
  virtual AllocatorType getAllocatorType() = 0;
  virtual AllocatorPool* narrowPool() { return nullptr; }
  virtual AllocatorSemi* narrowSemi() { return nullptr; }
  virtual AllocatorDynamic* narrowDynamic() { return nullptr; }
  virtual AllocatorMultiple* narrowMultiple() { return nullptr; }
  virtual AllocatorOSHeap* narrowOSHeap() { return nullptr; }
  virtual void exec_on_chunks(ChunkCb& cb) const = 0;
  virtual void exec_on_blocks(BlockCb& cb) const = 0;
  virtual void print(Ostream& stream) const = 0;
};

// Selects the constructors that take an object over as found in memory:
// each is given a copy of the object read before its memory is built on
// again (Factory), since a new object holds no values from its memory.
struct ReconstructObject {
  std::uint32_t tag = 0;
};

// The operations every storage allocator of its own memory overrides,
// declared once: Kind names the class (Allocator##Kind) and its narrowing
// (narrow##Kind), type is its allocator type.
#define MEMMNGT_STORAGE_OPERATIONS(Kind, type)                                                                  \
  Status tryMalloc(LockHandle& lock, Options options, ChunkStrategy& cstrat, std::size_t& size, void*& chunk) \
      override;                                                                                               \
  Status tryFree(LockHandle& lock, Options options, ChunkStrategy& cstrat, void* chunk, std::size_t& size)    \
      override;                                                                                               \
  int isElement(LockHandle& lock, ChunkStrategy& cstrat, void* chunk, std::size_t& size) override;            \
  Status nextElement(LockHandle& lock, ChunkStrategy& cstrat, void*& chunk) override;                         \
  AllocatorType getAllocatorType() override { return type; }                                                  \
  Allocator##Kind* narrow##Kind() override { return this; }                                                   \
  void exec_on_chunks(ChunkCb& cb) const override;                                                            \
  void exec_on_blocks(BlockCb& cb) const override;                                                            \
  void print(Ostream& stream) const override

// A storage allocator of one chunk type, known by its own address (pool,
// semi-static area, dynamic heap, OS heap).
class StorageAllocator : public Allocator {
 public:
  void* getStartAddress() override { return this; }
  ChunkType getChunkType() override { return _chunkType; }

 protected:
  explicit StorageAllocator(ChunkType chunkType) : _chunkType(chunkType) {}

  ChunkType _chunkType;
};

// What every view over a storage allocator holds: the controller and its
// storage of one kind; empty when the kind was not found there.
template <class Storage>
class StorageView {
 public:
  StorageView() : _ctrl(nullptr), _alloc(nullptr) {}
  StorageView(AllocatorCtrl* ctrl, Storage* alloc) : _ctrl(ctrl), _alloc(alloc) {}
  operator void*() const { return _alloc; }

 protected:
  AllocatorCtrl* _ctrl;
  Storage* _alloc;
};

// A view used without its allocator: a programming error, which ends the tool.
void viewAssertFailed(const char* expression);

class Main {
 public:
  static Options combineOptions(Options opt, Options extra) { return MemMngt::combineOptions(opt, extra); }
  // Reports error (0x52000 + error) as the combined options say: fatal,
  // notified or not at all.
  static void handleError(const char* name, Status error, Options defOptions, Options options);
};

class Init {
 public:
  static void initBasics();
  static Status initFull(Allocator_ifc& alloc, unsigned long nrOfSem);
  static void registerToDebug(unsigned long criticalVtraceBufId);
};

// Always 0.
int getSystemMemoryUsage(unsigned long& used, unsigned long& total);

// The stored 16 setting bits after a setDefaultOptions (o).
inline std::uint16_t storeDefaults(std::uint16_t current, Options o) {
  return static_cast<std::uint16_t>(combineOptions(current, o));
}
inline Options readDefaults(std::uint16_t stored) { return 0xFFFF0000u | stored; }

}  // namespace MemMngt

typedef std::uint32_t MemMngt_Options;

// Each option is its mask bit (upper half) with, for the "on" form, its setting.
constexpr MemMngt_Options MemMngt_Option_Wait = 0x10001;
constexpr MemMngt_Options MemMngt_Option_No_Wait = 0x10000;
constexpr MemMngt_Options MemMngt_Option_ErrorHandling = 0x20002;
constexpr MemMngt_Options MemMngt_Option_No_ErrorHandling = 0x20000;
constexpr MemMngt_Options MemMngt_Option_ErrorPrint = 0x40004;
constexpr MemMngt_Options MemMngt_Option_No_ErrorPrint = 0x40000;
constexpr MemMngt_Options MemMngt_Option_Advance = 0x80008;
constexpr MemMngt_Options MemMngt_Option_No_Advance = 0x80000;
constexpr MemMngt_Options MemMngt_Option_Trace = 0x100010;
constexpr MemMngt_Options MemMngt_Option_No_Trace = 0x100000;
constexpr MemMngt_Options MemMngt_Option_Resize = 0x200020;
constexpr MemMngt_Options MemMngt_Option_No_Resize = 0x200000;
constexpr MemMngt_Options MemMngt_Option_RecordOwner = 0x400040;
constexpr MemMngt_Options MemMngt_Option_No_RecordOwner = 0x400000;
constexpr MemMngt_Options MemMngt_Option_AlignChunk = 0x800080;
constexpr MemMngt_Options MemMngt_Option_No_AlignChunk = 0x800000;
constexpr MemMngt_Options MemMngt_Option_NoFill = 0x1000100;
constexpr MemMngt_Options MemMngt_Option_CountUsage = 0x2000200;
constexpr MemMngt_Options MemMngt_Option_Advise = 0x4000400;
// The same bits as error handling.
constexpr MemMngt_Options MemMngt_Option_Reset = 0x20002;
constexpr MemMngt_Options MemMngt_Option_No_Reset = 0x20000;
constexpr MemMngt_Options MemMngt_defOptions = 0xE000E;

// Writes value into nrOfWords consecutive 32-bit words from ptr.
void memmngt_fillMemory(void* ptr, unsigned long value, unsigned long nrOfWords);

#endif
