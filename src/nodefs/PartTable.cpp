/*
 * Keeps one block device's partition table: a fixed array of slots numbered from 1, plus the
 * disk's start sector, sector count and sector size. Slots are added, freed and looked up by
 * number, and a new partition's default start and length are found around the partitions in use.
 * setDefaultValues lays a whole size class of partitions back to back from sector 7776 and commits
 * them only when all fit. A zero sector size, as after clear, yields no default layout.
 */
#include "nodefs/PartTable.h"

#include <cstdio>
#include <cstring>

#include "nodefs/NodeShell.h"
#include "platform/fshost/fs_assert.h"

namespace {

constexpr const char* SOURCE = "src/FSHOST/FSBLKDEV/PartTable";

// Sector where the first default partition starts.
constexpr std::uint32_t FIRST_DEFAULT_SECTOR = 7776;
constexpr std::uint32_t SECTOR_ROUNDING = 32;
constexpr std::uint32_t MAX_BLOCKS_PER_FS = 65534;
constexpr std::uint16_t MAX_DEFAULT_BLOCK_SIZE = 4096;
// A row gives up to 10 partitions; rows with fewer values are filled with 0.
constexpr int LAYOUT_ENTRIES = 10;

// One size class: the least disk size in bytes and the partition sizes in
// units of 1000 bytes (0 leaves that partition as it is).
struct DefaultLayout {
  // Compared in sectors: a row is chosen when the disk has at least minBytes / sector size
  // sectors.
  std::uint32_t minBytes;
  // Entry i of a row is partition number i + 1.
  std::uint32_t kiloBytes[LAYOUT_ENTRIES];
};

// Largest class first.
const DefaultLayout defaultLayouts[] = {
    {2048000000, {375000, 125000, 125000, 125000, 4000, 250000, 1000000, 0, 0, 0}},
    {1024000000, {300000, 100000, 100000, 100000, 106000, 106000, 60000, 60000, 60000, 20000}},
    {512000000, {150000, 50000, 50000, 50000, 53000, 53000, 30000, 30000, 30000, 10000}},
    {256000000, {127500, 30000, 30000, 30000, 4000, 30000, 0, 0}},
    {192000000, {34000, 50000, 50000, 50000, 4000, 0, 0, 0}},
    {128000000, {30000, 30000, 30000, 30000, 4000, 0, 0, 0}},
    {96000000, {20000, 25000, 25000, 18000, 4000, 0, 0, 0}},
    {64000000, {10000, 25000, 25000, 100, 1, 0, 0, 0}},
    {48000000, {10000, 34000, 100, 100, 1, 0, 0, 0}},
    {32000000, {10000, 18000, 100, 100, 1, 0, 0, 0}},
    {30000000, {10000, 16000, 100, 100, 1, 0, 0, 0}},
};

// Partition n lives in data[n - 1].
bool validNumber(int n) { return n >= 1 && n <= PartTable::MAX_PARTITIONS; }

// The smallest block size from 1024 on (doubled in 16 bits) that keeps the
// file system within 65534 blocks, at most 4096.
std::uint16_t defaultBlockSize(std::uint64_t bytes) {
  std::uint16_t blockSize = 1024;
  while (bytes / blockSize > MAX_BLOCKS_PER_FS) blockSize = static_cast<std::uint16_t>(blockSize * 2);
  return blockSize > MAX_DEFAULT_BLOCK_SIZE ? MAX_DEFAULT_BLOCK_SIZE : blockSize;
}

}  // namespace

void PartTable::clear() {
  startSector_m = 0;
  maxSectors_m = 0;
  sectorSize_m = 0;
  for (Partition& p : data) p = Partition();
  writeProtectedGranularity_m = 1;
}

bool PartTable::add(int n, const Partition& p) {
  // A used number is refused, so add never replaces a partition.
  if (!validNumber(n) || data[n - 1].inUse()) return false;
  data[n - 1] = p;
  return true;
}

void PartTable::freePartition(int n) {
  // Numbers out of range are ignored.
  if (validNumber(n)) data[n - 1] = Partition();
}

Partition* PartTable::getPartition(int n) {
  if (!validNumber(n) || !data[n - 1].inUse()) return nullptr;
  return &data[n - 1];
}

int PartTable::numberOfPartitions() const {
  int count = 0;
  for (const Partition& p : data) count += p.inUse() ? 1 : 0;
  return count;
}

int PartTable::getFreePartitionNr() const {
  for (int i = 0; i < MAX_PARTITIONS; ++i)
    if (!data[i].inUse()) return i + 1;
  return 0;
}

int PartTable::getBiggestAllocatedPartitionNr() const {
  for (int i = MAX_PARTITIONS - 1; i >= 0; --i)
    if (data[i].inUse()) return i + 1;
  return 0;
}

bool PartTable::checkForPartitionOverlap(const Partition& p, const char*) const {
  // A partition of no sectors overlaps nothing.
  if (p.getNoSectors() == 0) return false;
  for (const Partition& e : data)
    if (e.getStartSector() < p.getEndSector() && p.getStartSector() < e.getEndSector()) return true;
  return false;
}

void PartTable::calculateDefaultStartSector(Partition& p) const {
  std::uint32_t candidate = startSector_m;
  for (int i = 0; i < MAX_PARTITIONS; ++i) {
    const Partition& e = data[i];
    // Moving past one partition may land inside one checked earlier, so the scan restarts; with
    // [100, 150) listed before [0, 100) and a disk start of 0, the candidate goes to 100, then
    // 150.
    if (e.inUse() && e.getStartSector() <= candidate && candidate < e.getEndSector()) {
      candidate = e.getEndSector();
      i = -1;  // and again from the first entry
    }
  }
  p.setStartSector(candidate);
}

void PartTable::calculateDefaultNoSectors(Partition& p) const {
  std::uint32_t limit = maxSectors_m;
  for (const Partition& e : data)
    if (e.inUse() && e.getStartSector() > p.getStartSector() && e.getStartSector() < limit) limit = e.getStartSector();
  p.setNoSectors(limit - p.getStartSector());
}

// Fills layout (a copy of the table) with the default layout; false when the
// disk has no size class or the layout would end past the disk.
bool PartTable::computeDefaultLayout(Partition (&layout)[MAX_PARTITIONS]) const {
  if (sectorSize_m == 0) return false;
  const DefaultLayout* chosen = nullptr;
  for (const DefaultLayout& l : defaultLayouts) {
    // First row that fits, largest first.
    if (maxSectors_m >= l.minBytes / sectorSize_m) {
      chosen = &l;
      break;
    }
  }
  if (chosen == nullptr) return false;
  std::uint32_t start = FIRST_DEFAULT_SECTOR;
  for (int i = 0; i < LAYOUT_ENTRIES; ++i) {
    const std::uint64_t bytes = std::uint64_t{chosen->kiloBytes[i]} * 1000;
    // A 0 keeps the slot as copied and does not advance start.
    if (bytes == 0) continue;
    Partition& p = layout[i];
    const std::uint16_t blockSize = defaultBlockSize(bytes);
    // Rounded down to 32 sectors, then 32 added: 4,000,000 bytes in 512-byte sectors is 7812, down
    // to 7808, so 7840.
    const std::uint64_t sectors = bytes / sectorSize_m / SECTOR_ROUNDING * SECTOR_ROUNDING + SECTOR_ROUNDING;
    p.setBlockSize(blockSize);
    p.setNoSectors(static_cast<std::uint32_t>(sectors));
    p.setStartSector(start);
    // One inode per three blocks: 512 × 7840 / (1024 × 3) gives 1306.
    p.setNoInodes(static_cast<std::uint16_t>(sectorSize_m * sectors / (blockSize * 3u)));
    // The slot is already written, but returning false makes the caller drop the whole copy.
    if (std::uint64_t{start} + sectors > maxSectors_m) return false;
    start = p.getEndSector();
  }
  return true;
}

bool PartTable::setDefaultValues() {
  Partition layout[MAX_PARTITIONS];
  // The copy keeps partitions the chosen row leaves at 0.
  std::memcpy(static_cast<void*>(layout), data, sizeof(data));
  if (!computeDefaultLayout(layout)) {
    PRINT("No default layout available for this block device.\r\n");
    return false;
  }
  // Only a complete layout replaces the table; otherwise the table stays as it was.
  std::memcpy(static_cast<void*>(data), layout, sizeof(data));
  return true;
}

void PartTable::print(const char* devName) const {
  PRINT("Sector size : %d\r\n", static_cast<int>(sectorSize_m));
  PRINT("Nbr sectors : %d\r\n", static_cast<int>(maxSectors_m));
  PRINT("part.      no sec   start sec          end sec              bl-size  no inodes\r\n");
  PRINT("------------------------------------------------------------------------------\r\n");
  // Floppies number partitions from 0 ("/dev/fda0"); other devices append the number from 1 to the
  // device name.
  const bool floppy = std::strncmp(devName, "/dev/fda", 8) == 0;
  for (int i = 0; i < MAX_PARTITIONS; ++i) {
    const Partition& p = data[i];
    if (!p.inUse()) continue;
    UDRO_FS_ASSERT(std::strlen(devName) < 19, "strlen(devName)<19", SOURCE);
    char name[24];
    if (floppy)
      std::snprintf(name, sizeof(name), "/dev/fda%d", i);
    else
      std::snprintf(name, sizeof(name), "%s%d", devName, i + 1);
    // The last sector, inclusive: start 7776 with 7840 sectors prints 15615.
    const unsigned last = p.getEndSector() - 1;
    PRINT("%-9s  %7d  %7d=0x%-8x  %7d=0x%-8x  %5d    %5d\r\n", name, static_cast<int>(p.getNoSectors()),
          static_cast<int>(p.getStartSector()), p.getStartSector(), static_cast<int>(last), last, p.getBlockSize(),
          p.getNoInodes());
  }
}
