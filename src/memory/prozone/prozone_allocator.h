// The class layer's two zone allocators over the reset-safe zone. The
// fixed-size allocator works on the flat layer's master-pointer table (areas
// from the top of the zone downwards); the resizable allocator keeps its own
// table of up to 32 movable zones just after the master-pointer table, the
// zones growing upwards from it. The free space lies between the two.
//
// Every address the tables hold is a 32-bit offset from the zone's base, as
// in the flat layer; the interfaces take and give pointers.
#ifndef KELDO_MEMORY_PROZONE_PROZONE_ALLOCATOR_H
#define KELDO_MEMORY_PROZONE_PROZONE_ALLOCATOR_H

#include <cstdint>

#include "memory/prozone/prozone.h"

class ProzoneClient;

class ProzoneAllocator {
 public:
  static constexpr std::uint32_t clientNotFound_c = 0xFFFFFFFF;
  static constexpr unsigned char fillByte_c = 161;

  ProzoneAllocator() = default;
  virtual ~ProzoneAllocator() = default;
  ProzoneAllocator(const ProzoneAllocator&) = delete;
  ProzoneAllocator& operator=(const ProzoneAllocator&) = delete;

  // A new zone for the client, filled with fillByte_c; its address goes to the client.
  virtual void allocateZone(ProzoneClient& client);
  virtual void cleanUpZonesMarkedForDeletion() = 0;
  virtual void freeZone(ProzoneClient& client) = 0;
  virtual void resizeZone(ProzoneClient& client) = 0;
  virtual bool existsInYourArea(const ProzoneClient& client);
  virtual bool existsInYourAreaById(std::uint32_t id) = 0;
  // 0 (reported) for an id without zone.
  virtual std::uint32_t getSizeInProzone(std::uint32_t id) = 0;
  virtual void* getAddressInProzone(std::uint32_t id) = 0;
  virtual std::uint32_t getFirstRealClientIndex() = 0;
  // false past the zones in use.
  virtual bool getClientInfo(std::uint32_t index, std::uint32_t& id, std::uint32_t& size) = 0;
  virtual void restoreTempProzoneDataIfNeeded(ProzoneClient& client) = 0;
  virtual void markZoneForDeletion(std::uint32_t id) = 0;
  virtual void markAllZonesForDeletion() = 0;
  virtual void markOverlappingZonesForDeletion(void* lowestFixedAddress);
  // The highest word in use (the fixed side: its lowest byte in use).
  virtual unsigned char* getLastAddressInUse() = 0;
  virtual bool isZoneInUse(const ProzoneClient& client);
  virtual bool isEnoughMemoryAvailable(std::uint32_t size);
  virtual bool isTableFull() = 0;
  virtual void occupyNextFreeZone(ProzoneClient& client, std::uint32_t size) = 0;
};

// The flat layer's master-pointer table as the fixed allocator sees it.
struct FixedSizeProzoneMasterPointerTable {
  T_master_pointer* clientPtr_m;
  std::uint32_t numberOfClients_m;
  std::uint32_t firstFreeClientIndex_m;  // the "PFRE" entry
  std::uint32_t crcClientIndex_m;
  std::uint32_t startingIndexAreasToBeFreed_m;
};

class ProzoneFixedSizeAllocator : public ProzoneAllocator {
 public:
  // A table whose CRC entry is wrong is a non-recoverable error.
  ProzoneFixedSizeAllocator(T_master_pointer* table, std::uint32_t numberOfEntries);

  void cleanUpZonesMarkedForDeletion() override;
  void freeZone(ProzoneClient& client) override;
  void resizeZone(ProzoneClient& client) override;
  bool existsInYourAreaById(std::uint32_t id) override;
  std::uint32_t getSizeInProzone(std::uint32_t id) override;
  void* getAddressInProzone(std::uint32_t id) override;
  std::uint32_t getFirstRealClientIndex() override { return 3; }
  bool getClientInfo(std::uint32_t index, std::uint32_t& id, std::uint32_t& size) override;
  void restoreTempProzoneDataIfNeeded(ProzoneClient&) override {}
  void markZoneForDeletion(std::uint32_t id) override;
  void markAllZonesForDeletion() override {}
  unsigned char* getLastAddressInUse() override;
  bool isTableFull() override;
  void occupyNextFreeZone(ProzoneClient& client, std::uint32_t size) override;

  // Frees the area at index and every area created after it.
  void freeZone(std::uint32_t index);
  void findFirstFreeClientIndex();
  std::uint32_t getFirstFreeClientIndex() const { return masterTable_m.firstFreeClientIndex_m; }
  static bool isMMMZone(std::uint32_t id);
  // An "MMM" area the ordinary reset-safe memory no longer names or sizes so: 1.
  int hasChangedMMMprozoneData();
  // Copies every area above "MMM1" that is no memory-manager area to the waiting list.
  void backupToBeRecoveredZones();

 private:
  std::uint32_t indexOf(std::uint32_t id) const;
  void renewCrc();

  FixedSizeProzoneMasterPointerTable masterTable_m;
};

struct T_masterPtrEntry {
  std::uint32_t address;  // offset of the zone's lowest byte
  std::uint32_t size;
  std::uint32_t id;       // "PDEL": marked for deletion
  std::uint32_t state;    // T_zoneState
};

enum T_zoneState { notInUse = 0, inUse = 1 };

// The table of movable zones as it lies in the zone.
struct ResizableProzoneMasterPointerTableLayout {
  static constexpr std::uint32_t numberOfClients_c = 32;
  static constexpr std::uint32_t version_c = 1;
  T_masterPtrEntry client_m[numberOfClients_c];
  std::uint32_t firstFreeClientIndex_m;  // entries in use
  std::uint32_t freeClientZonePtr_m;     // where the next zone goes
  std::uint32_t startClientZonePtr_m;    // the first zone: the table + 532
  std::uint32_t version_m;
  std::uint32_t crc_m;                   // CRC-32 of the bytes before it
};
static_assert(sizeof(ResizableProzoneMasterPointerTableLayout) == 532, "the table's layout in the zone");

class ProzoneResizableAllocator : public ProzoneAllocator {
 public:
  static constexpr std::uint32_t deletedId = 0x5044454C;  // "PDEL"

  // Over the table at address, zeroed first when clear; a table whose CRC is
  // wrong is made new (and the flat layer told).
  ProzoneResizableAllocator(void* address, bool clear);

  void cleanUpZonesMarkedForDeletion() override;
  void freeZone(ProzoneClient& client) override;
  void resizeZone(ProzoneClient& client) override;
  bool existsInYourAreaById(std::uint32_t id) override;
  std::uint32_t getSizeInProzone(std::uint32_t id) override;
  void* getAddressInProzone(std::uint32_t id) override;
  std::uint32_t getFirstRealClientIndex() override { return 0; }
  bool getClientInfo(std::uint32_t index, std::uint32_t& id, std::uint32_t& size) override;
  void restoreTempProzoneDataIfNeeded(ProzoneClient& client) override;
  void markZoneForDeletion(std::uint32_t id) override;
  void markAllZonesForDeletion() override;
  void markOverlappingZonesForDeletion(void* lowestFixedAddress) override;
  unsigned char* getLastAddressInUse() override;
  bool isZoneInUse(const ProzoneClient& client) override;
  bool isTableFull() override;
  void occupyNextFreeZone(ProzoneClient& client, std::uint32_t size) override;

  void markZoneForDeletionAt(std::uint32_t index);
  std::uint32_t getMasterPointerTableIndex(std::uint32_t id) const;
  void notifyClientUsesZone(const ProzoneClient& client);
  void invalidateZone(const ProzoneClient& client);
  // Moves the table with its zones to the end of the master-pointer table.
  void resizeTotalProzone();
  ResizableProzoneMasterPointerTableLayout* table() const { return masterPtrTable_m; }

 private:
  void initTable();
  void renewCrc();
  bool compactFirstRun();
  void setState(const ProzoneClient& client, T_zoneState state);
  std::uint32_t indexOrReport(std::uint32_t id, const char* user, int line);

  ResizableProzoneMasterPointerTableLayout* masterPtrTable_m;
};

#endif
