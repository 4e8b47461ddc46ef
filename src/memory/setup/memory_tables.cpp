// The descriptor tables of the tool's memory, row by row as the node has
// them. The starts of the ordinary areas are filled with host blocks and
// those of the reset-safe areas from the zone at set-up.
#include "memory/setup/memory_setup.h"

using MemMngt::PoolEntryDescr;
using MemMngt::RawBlockEntryDesc;

namespace {

// Short aliases so each descriptor row below fits on one line.
constexpr MemMngt::MemoryType resetSafe = MemMngt::MemoryType_ResetSafe;
constexpr MemMngt::MemoryType chip = MemMngt::MemoryType_Chip;
constexpr MemMngt::MemoryType normal = MemMngt::MemoryType_Normal;
constexpr MemMngt::ChunkType bc = MemMngt::ChunkType_BC;
constexpr MemMngt::LockType intr = MemMngt::LockType_Intr;
constexpr MemMngt::LockType task = MemMngt::LockType_Task;

// Each row holds a start left null for set-up to fill, a length, a four-character name and a final
// 0.
RawBlockEntryDesc semiStaticBlocks[] = {{nullptr, 35651584, "    ", 0}};
RawBlockEntryDesc dynamicBlocks[] = {{nullptr, 72351744, "    ", 0}};
RawBlockEntryDesc chipBlocks[] = {{nullptr, 1572864, "    ", 0}};
// The reset-safe rows are named because set-up finds their zone areas by these names; with three
// rows the descriptor gets an allocator group.
RawBlockEntryDesc rsBlocks[] = {
    {nullptr, 2131104, "MMM1", 0},
    {nullptr, 6144, "MMM2", 0},
    {nullptr, 327680, "MMM3", 0},
};
RawBlockEntryDesc hotRsBlocks[] = {
    {nullptr, 655360, "MMH1", 0},
    {nullptr, 1007616, "MMH2", 0},
    {nullptr, 851968, "MMH3", 0},
};

// {initial count, chunk size, number of increments, chunks per increment}
PoolEntryDescr common_pools[] = {
    {3000, 4, 20, 2000},   {3000, 8, 20, 2000},   {3000, 16, 20, 2000},  {3000, 32, 20, 2000},
    {3000, 36, 40, 1000},  {3000, 48, 40, 1000},  {3000, 64, 40, 1000},  {1000, 96, 40, 1000},
    {1000, 128, 80, 200},  {500, 144, 80, 200},   {500, 192, 80, 200},   {800, 256, 80, 200},
    {300, 400, 80, 100},   {50, 512, 80, 50},     {50, 768, 80, 50},     {50, 1024, 80, 50},
};
// These pools have no increments, so each keeps only its initial count of chunks.
PoolEntryDescr msgbuf_pool_appl[] = {
    {1800, 32, 0, 0}, {200, 64, 0, 0}, {200, 128, 0, 0}, {400, 160, 0, 0}, {100, 256, 0, 0},
    {16, 512, 0, 0},  {6, 1024, 0, 0}, {6, 2048, 0, 0},  {3, 4096, 0, 0},
};
PoolEntryDescr msgbuf_pool_chip[] = {{1, 32, 0, 0}};

// Takes the row count from the array type at compile time, so nrOfEntries follows any added or
// removed row; rows(rsBlocks) is 3.
template <class T, std::size_t N>
constexpr std::uint32_t rows(T (&)[N]) {
  return static_cast<std::uint32_t>(N);
}

}  // namespace

// Each descriptor gives its blocks, row count, memory type, chunk type, lock type and the
// allocator's name; the memory areas lock at task level.
MemMngt::SysMemoryDescr semiStaticMemory = {semiStaticBlocks, rows(semiStaticBlocks), normal, bc, task, "sysSemi"};
MemMngt::SysMemoryDescr dynamicMemory = {dynamicBlocks, rows(dynamicBlocks), normal, bc, task, "sysHeap"};
MemMngt::SysMemoryDescr chipMemory = {chipBlocks, rows(chipBlocks), chip, bc, task, "sysChip"};
MemMngt::SysMemoryDescr rsMemory = {rsBlocks, rows(rsBlocks), resetSafe, bc, task, "sysRS"};
MemMngt::SysMemoryDescr hotRsMemory = {hotRsBlocks, rows(hotRsBlocks), resetSafe, bc, task, "sysHotRS"};

// Pool descriptors carry no memory type, and their pools lock against interrupts.
MemMngt::PoolDescr xapiBuffers = {common_pools, rows(common_pools), bc, intr, "xapiMemPool"};
MemMngt::PoolDescr xapiBuffersAppl = {msgbuf_pool_appl, rows(msgbuf_pool_appl), bc, intr, "xapiBufPoolAppl"};
MemMngt::PoolDescr xapiBuffersChip = {msgbuf_pool_chip, rows(msgbuf_pool_chip), bc, intr, "xapiBufPoolChip"};
