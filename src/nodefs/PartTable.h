// The partition table of a disk device: up to 20 partitions, each a run of
// sectors with the block size and inode count of the file system on it, and
// the disk's geometry. A disk hands it over and takes it back through
// readPartition and writePartition; how the disk stores it is the disk's.
#ifndef KELDO_NODEFS_PARTTABLE_H
#define KELDO_NODEFS_PARTTABLE_H

#include <cstdint>

class Partition {
 public:
  Partition() = default;

  std::uint32_t getNoSectors() const { return noSectors_m; }
  std::uint32_t getStartSector() const { return startSector_m; }
  // The first sector after the partition.
  std::uint32_t getEndSector() const { return startSector_m + noSectors_m; }
  std::uint16_t getBlockSize() const { return blockSize_m; }
  std::uint16_t getNoInodes() const { return noInodes_m; }
  void setNoSectors(std::uint32_t n) { noSectors_m = n; }
  void setStartSector(std::uint32_t s) { startSector_m = s; }
  void setBlockSize(std::uint16_t b) { blockSize_m = b; }
  void setNoInodes(std::uint16_t n) { noInodes_m = n; }
  bool inUse() const { return noSectors_m != 0; }

 private:
  std::uint32_t noSectors_m = 0;  // 0: the entry is free
  std::uint32_t startSector_m = 0;
  std::uint16_t blockSize_m = 0;
  std::uint16_t noInodes_m = 0;
};

class PartTable {
 public:
  static constexpr int MAX_PARTITIONS = 20;

  PartTable() { clear(); }

  // Geometry 0, every partition free, granularity 1.
  void clear();
  // Stores p as number n (1 to 20) when that entry is free.
  bool add(int n, const Partition& p);
  void freePartition(int n);
  // Partition n when it is in use, else null.
  Partition* getPartition(int n);
  int numberOfPartitions() const;
  int getFreePartitionNr() const;              // 0 when all are used
  int getBiggestAllocatedPartitionNr() const;  // 0 when none is
  bool checkForPartitionOverlap(const Partition& p, const char* devName) const;
  // The first sector from startSector_m on that no partition covers.
  void calculateDefaultStartSector(Partition& p) const;
  // Up to the next partition's start, or to the end of the disk.
  void calculateDefaultNoSectors(Partition& p) const;
  // The default layout of the disk's size class; false, with a message, when
  // the disk has none or the layout would not fit on it.
  bool setDefaultValues();
  void print(const char* devName) const;

  std::uint32_t getStartSector() const { return startSector_m; }
  std::uint32_t getMaxSectors() const { return maxSectors_m; }
  std::uint32_t getSectorSize() const { return sectorSize_m; }
  std::uint32_t getWriteProtectedGranularity() const { return writeProtectedGranularity_m; }
  void setStartSector(std::uint32_t s) { startSector_m = s; }
  void setMaxSectors(std::uint32_t n) { maxSectors_m = n; }
  void setSectorSize(std::uint32_t s) { sectorSize_m = s; }
  void setWriteProtectedGranularity(std::uint32_t g) { writeProtectedGranularity_m = g; }

 private:
  std::uint32_t startSector_m;
  std::uint32_t maxSectors_m;
  std::uint32_t sectorSize_m;
  Partition data[MAX_PARTITIONS];
  std::uint32_t writeProtectedGranularity_m;

  bool computeDefaultLayout(Partition (&layout)[MAX_PARTITIONS]) const;
};

#endif
