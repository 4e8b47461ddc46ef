/*
 * Keeps the named areas of the reset-safe zone behind one base allocator with two kinds beneath
 * it: a fixed-size allocator that carves areas downward from the zone's top through the flat
 * layer's master-pointer table, and a resizable allocator that keeps its own CRC-guarded table and
 * packs zones upward from just after that table. The base's allocateZone runs the shared checks
 * and then hands the word-rounded size to the subclass's occupyNextFreeZone. Both tables hold
 * offsets from the zone's base, turned into pointers by pointerAt and back by offsetOf, and each
 * table change ends by renewing that table's CRC. Deletion is two steps: zones are marked, then
 * cleanUpZonesMarkedForDeletion frees them.
 */
#include "memory/prozone/prozone_allocator.h"

#include <cstddef>
#include <cstring>

#include "memory/prozone/prozone_client.h"
#include "memory/prozone/prozone_manager.h"
#include "memory/prozone/prozone_state.h"
#include "memory/prozone/prozone_tempdata.h"
#include "platform/common/crc.h"
#include "platform/common/err_service.h"
#include "platform/common/trc_printer.h"

using prozone::offsetOf;
using prozone::pointerAt;

namespace {

// Names under which the reports of each allocator are filed; they are report labels, not paths of
// this source.
constexpr char allocatorFile[] = "src/BSP_PROZONE/ProzoneAllocator";
constexpr char fixedFile[] = "src/BSP_PROZONE/ProzoneFixedSizeAllocator";
constexpr char resizableFile[] = "src/BSP_PROZONE/ProzoneResizableAllocator";
constexpr char zoneInUseUser[] = "BSP_PROZONE";
constexpr char notFoundText[] = "client [%lx] not found in Master Pointer Table\n";

// The id of the table's first free entry, whose address is the top word of the next area to be
// carved.
constexpr std::uint32_t idFree = prozone_make_id("PFRE");
// The id of the fixed table's CRC entry, whose address word holds the CRC.
constexpr std::uint32_t idCrc = 0x43524300;
constexpr std::uint32_t idMMM1 = prozone_make_id("MMM1");
// Index of the entry whose address word holds the lowest byte in use in the fixed part of the
// zone.
constexpr std::uint32_t entryBottom = 1;
// The fixed table is full when "PFRE" reaches the last entry searched.
constexpr std::uint32_t fixedTableFull = 30;
// The walks over existing areas stop before this index, so entries 0 to 2 are never visited by
// them.
constexpr std::uint32_t firstArea = 3;

// Recoverable report naming the missing id in hex; callers still return their own empty result.
void reportNotFound(const char* user, const char* file, int line, std::uint32_t id) {
  err_printf(0, ERR_CLASS_RECOV, user, file, line, notFoundText, static_cast<unsigned long>(id));
}

}  // namespace

// ---- the base ----

void ProzoneAllocator::allocateZone(ProzoneClient& client) {
  // Each refusal below reports and returns without touching the client, so its address stays what
  // it was.
  if (existsInYourArea(client)) {
    err_printf(0, ERR_CLASS_RECOV, prozone::user, allocatorFile, __LINE__,
               "Unexpected allocation of an already existing prozone\n");
    return;
  }
  if (isTableFull()) {
    err_printf(0, ERR_CLASS_NON_RECOV, prozone::user, allocatorFile, __LINE__, "Master table full in this prozone\n");
    return;
  }
  // A zero size, after rounding, returns silently with no report.
  const std::uint32_t size = prozone::roundUpToWord(client.getSize());
  if (size == 0) return;
  // The free size comes from a fresh ProzoneManager, so both allocators are checked against the
  // manager's figure.
  if (!isEnoughMemoryAvailable(size)) {
    err_printf(0, ERR_CLASS_NON_RECOV, prozone::user, allocatorFile, __LINE__,
               "Not enough memory in this prozone. Requested size: %d\n", static_cast<int>(size));
    return;
  }
  occupyNextFreeZone(client, size);
}

bool ProzoneAllocator::existsInYourArea(const ProzoneClient& client) { return existsInYourAreaById(client.getId()); }

// In the base, being in use means only being in the table; the resizable allocator also checks the
// entry's state.
bool ProzoneAllocator::isZoneInUse(const ProzoneClient& client) { return existsInYourAreaById(client.getId()); }

// The base has no overlapping zones to mark; the resizable allocator overrides this.
void ProzoneAllocator::markOverlappingZonesForDeletion(void*) {}

bool ProzoneAllocator::isEnoughMemoryAvailable(std::uint32_t size) {
  return ProzoneManager().getFreeMemorySize() >= size;
}

// ---- the fixed-size allocator over the flat layer's table ----

ProzoneFixedSizeAllocator::ProzoneFixedSizeAllocator(T_master_pointer* table, std::uint32_t numberOfEntries)
    : masterTable_m{table, numberOfEntries, numberOfEntries, numberOfEntries - 1, clientNotFound_c} {
  // Run before the CRC check; a CRC mismatch is reported as non-recoverable, but construction
  // still finishes with the table as found.
  findFirstFreeClientIndex();
  const T_master_pointer& crc = table[masterTable_m.crcClientIndex_m];
  // The CRC covers the bytes of every entry before the CRC entry, as renewCrc writes it.
  if (crc.id != idCrc || crc.address != crc32(table, masterTable_m.crcClientIndex_m * sizeof(T_master_pointer))) {
    err_printf(0, ERR_CLASS_NON_RECOV, prozone::user, fixedFile, __LINE__,
               "FixedSize Master Pointer Table is corrupt\n");
  }
}

void ProzoneFixedSizeAllocator::findFirstFreeClientIndex() {
  // With no "PFRE" entry, the first free index is the entry count, which isTableFull counts as
  // full.
  masterTable_m.firstFreeClientIndex_m = masterTable_m.numberOfClients_m;
  for (std::uint32_t i = 0; i < masterTable_m.numberOfClients_m; ++i) {
    if (masterTable_m.clientPtr_m[i].id == idFree) {
      masterTable_m.firstFreeClientIndex_m = i;
      return;
    }
  }
}

void ProzoneFixedSizeAllocator::renewCrc() {
  T_master_pointer* table = masterTable_m.clientPtr_m;
  const std::uint32_t crcIndex = masterTable_m.crcClientIndex_m;
  table[crcIndex] = T_master_pointer{crc32(table, crcIndex * sizeof(T_master_pointer)), idCrc};
}

std::uint32_t ProzoneFixedSizeAllocator::indexOf(std::uint32_t id) const {
  // Searches only the occupied entries, or the whole table when no free marker was found.
  const std::uint32_t end = masterTable_m.firstFreeClientIndex_m < masterTable_m.numberOfClients_m
                                ? masterTable_m.firstFreeClientIndex_m
                                : masterTable_m.numberOfClients_m;
  for (std::uint32_t i = 0; i < end; ++i) {
    if (masterTable_m.clientPtr_m[i].id == id) return i;
  }
  return clientNotFound_c;
}

bool ProzoneFixedSizeAllocator::isTableFull() { return masterTable_m.firstFreeClientIndex_m >= fixedTableFull; }

void ProzoneFixedSizeAllocator::occupyNextFreeZone(ProzoneClient& client, std::uint32_t size) {
  T_master_pointer* table = masterTable_m.clientPtr_m;
  const std::uint32_t i = masterTable_m.firstFreeClientIndex_m;
  // Areas hang below the free entry's top word: with 4-byte words, top 0x4E1FFC and size 16 give
  // bottom 0x4E1FF0, so the area spans 0x4E1FF0 to 0x4E1FFF.
  const std::uint32_t bottom = table[i].address - size + prozone::wordSize;
  table[i].id = client.getId();
  table[entryBottom].address = bottom;
  client.setProzoneAddress(pointerAt(bottom));
  // A new area gets the fill byte in every byte.
  std::memset(pointerAt(bottom), fillByte_c, size);
  // The next entry becomes the free marker, pointing at the word just below the new area (0x4E1FEC
  // in the example).
  table[i + 1] = T_master_pointer{bottom - prozone::wordSize, idFree};
  masterTable_m.firstFreeClientIndex_m = i + 1;
  renewCrc();
}

void ProzoneFixedSizeAllocator::freeZone(std::uint32_t index) {
  T_master_pointer* table = masterTable_m.clientPtr_m;
  const std::uint32_t oldFree = masterTable_m.firstFreeClientIndex_m;
  table[index].id = idFree;
  // Entries after the freed one, up to the old free marker, are zeroed but the CRC entry is left
  // alone, so freeing an area also drops every area created after it.
  for (std::uint32_t i = index + 1; i <= oldFree && i < masterTable_m.crcClientIndex_m; ++i) {
    table[i] = T_master_pointer{0, 0};
  }
  // The lowest byte in use becomes the byte above the freed area's top word, the bottom of the
  // area created before it.
  table[entryBottom].address = table[index].address + prozone::wordSize;
  masterTable_m.firstFreeClientIndex_m = index;
  renewCrc();
}

void ProzoneFixedSizeAllocator::freeZone(ProzoneClient& client) {
  const std::uint32_t index = indexOf(client.getId());
  if (index != clientNotFound_c) freeZone(index);
}

void ProzoneFixedSizeAllocator::resizeZone(ProzoneClient& client) {
  // Free then allocate, so the content is not carried over; the new area gets the fill byte.
  freeZone(client);
  allocateZone(client);
}

bool ProzoneFixedSizeAllocator::existsInYourAreaById(std::uint32_t id) { return indexOf(id) != clientNotFound_c; }

std::uint32_t ProzoneFixedSizeAllocator::getSizeInProzone(std::uint32_t id) {
  const std::uint32_t index = indexOf(id);
  if (index == clientNotFound_c) {
    reportNotFound(prozone::user, fixedFile, __LINE__, id);
    return 0;
  }
  // Size is this top word minus the next entry's top word: 0x4E1FFC minus 0x4E1FEC gives 16.
  return masterTable_m.clientPtr_m[index].address - masterTable_m.clientPtr_m[index + 1].address;
}

void* ProzoneFixedSizeAllocator::getAddressInProzone(std::uint32_t id) {
  const std::uint32_t index = indexOf(id);
  if (index == clientNotFound_c) {
    reportNotFound(prozone::user, fixedFile, __LINE__, id);
    return nullptr;
  }
  // The next entry's top word plus one word is this area's lowest byte.
  return pointerAt(masterTable_m.clientPtr_m[index + 1].address + prozone::wordSize);
}

bool ProzoneFixedSizeAllocator::getClientInfo(std::uint32_t index, std::uint32_t& id, std::uint32_t& size) {
  // Index + 1 must also be a valid entry, because the size needs the next entry's address.
  if (index >= masterTable_m.firstFreeClientIndex_m || index + 1 >= masterTable_m.numberOfClients_m) return false;
  id = masterTable_m.clientPtr_m[index].id;
  size = masterTable_m.clientPtr_m[index].address - masterTable_m.clientPtr_m[index + 1].address;
  return true;
}

void ProzoneFixedSizeAllocator::markZoneForDeletion(std::uint32_t id) {
  const std::uint32_t index = indexOf(id);
  if (index == clientNotFound_c) return;
  // Only the lowest marked index is kept: freeing it drops every later area as well, so one free
  // covers every mark.
  if (masterTable_m.startingIndexAreasToBeFreed_m == clientNotFound_c ||
      index < masterTable_m.startingIndexAreasToBeFreed_m) {
    masterTable_m.startingIndexAreasToBeFreed_m = index;
  }
}

void ProzoneFixedSizeAllocator::cleanUpZonesMarkedForDeletion() {
  if (masterTable_m.startingIndexAreasToBeFreed_m == clientNotFound_c) return;
  freeZone(masterTable_m.startingIndexAreasToBeFreed_m);
  masterTable_m.startingIndexAreasToBeFreed_m = clientNotFound_c;
}

unsigned char* ProzoneFixedSizeAllocator::getLastAddressInUse() {
  return static_cast<unsigned char*>(pointerAt(masterTable_m.clientPtr_m[entryBottom].address));
}

bool ProzoneFixedSizeAllocator::isMMMZone(std::uint32_t id) { return (id & 0xFFFFFF00) == 0x4D4D4D00; }

int ProzoneFixedSizeAllocator::hasChangedMMMprozoneData() {
  // Counts down from the newest area to firstArea; the post-decrement test also ends at once when
  // the free index is at or below firstArea.
  for (std::uint32_t i = masterTable_m.firstFreeClientIndex_m; i-- > firstArea;) {
    std::uint32_t id = 0;
    std::uint32_t size = 0;
    if (!getClientInfo(i, id, size) || !isMMMZone(id)) continue;
    std::uint32_t length = 0;
    // A zone counts as changed when the state layer knows no length for it or reports a length
    // other than its size here.
    if (!prozone_rs_area_length(id, length) || length != size) return 1;
  }
  return 0;
}

void ProzoneFixedSizeAllocator::backupToBeRecoveredZones() {
  for (std::uint32_t i = masterTable_m.firstFreeClientIndex_m; i-- > firstArea;) {
    std::uint32_t id = 0;
    std::uint32_t size = 0;
    if (!getClientInfo(i, id, size)) continue;
    // The walk stops at this id, so it and every area created before it are not backed up.
    if (id == idMMM1) return;
    if (isMMMZone(id)) continue;
    const void* bottom = pointerAt(masterTable_m.clientPtr_m[i + 1].address + prozone::wordSize);
    // The raw bytes of each such area are copied into a new element handed to the temporary data
    // list.
    TempProzoneDataListHandler().add(new TempProzoneDataListElement(bottom, size, id));
  }
}

// ---- the resizable allocator over its own table ----

namespace {

// The CRC covers every byte of the layout before crc_m.
constexpr std::size_t crcBytes = offsetof(ResizableProzoneMasterPointerTableLayout, crc_m);

std::uint32_t tableCrc(const ResizableProzoneMasterPointerTableLayout* table) { return crc32(table, crcBytes); }

}  // namespace

ProzoneResizableAllocator::ProzoneResizableAllocator(void* address, bool clear)
    : masterPtrTable_m(static_cast<ResizableProzoneMasterPointerTableLayout*>(address)) {
  // With clear, the zeroed table is then checked like any other and rebuilt by initTable when its
  // CRC does not match.
  if (clear) std::memset(address, 0, sizeof(ResizableProzoneMasterPointerTableLayout));
  if (tableCrc(masterPtrTable_m) != masterPtrTable_m->crc_m) initTable();
}

void ProzoneResizableAllocator::initTable() {
  ResizableProzoneMasterPointerTableLayout* t = masterPtrTable_m;
  std::memset(t->client_m, 0, sizeof t->client_m);
  t->firstFreeClientIndex_m = 0;
  // Zones start at the first byte after the table and grow upward; freeClientZonePtr_m is the next
  // byte to hand out.
  t->startClientZonePtr_m = offsetOf(t) + sizeof(ResizableProzoneMasterPointerTableLayout);
  t->freeClientZonePtr_m = t->startClientZonePtr_m;
  t->version_m = ResizableProzoneMasterPointerTableLayout::version_c;
  renewCrc();
  reportResizableMasterPtrTableInit();
}

void ProzoneResizableAllocator::renewCrc() { masterPtrTable_m->crc_m = tableCrc(masterPtrTable_m); }

std::uint32_t ProzoneResizableAllocator::getMasterPointerTableIndex(std::uint32_t id) const {
  for (std::uint32_t i = 0; i < masterPtrTable_m->firstFreeClientIndex_m; ++i) {
    if (masterPtrTable_m->client_m[i].id == id) return i;
  }
  return clientNotFound_c;
}

std::uint32_t ProzoneResizableAllocator::indexOrReport(std::uint32_t id, const char* user, int line) {
  const std::uint32_t index = getMasterPointerTableIndex(id);
  if (index == clientNotFound_c) reportNotFound(user, resizableFile, line, id);
  return index;
}

bool ProzoneResizableAllocator::isTableFull() {
  return masterPtrTable_m->firstFreeClientIndex_m >= ResizableProzoneMasterPointerTableLayout::numberOfClients_c;
}

void ProzoneResizableAllocator::occupyNextFreeZone(ProzoneClient& client, std::uint32_t size) {
  ResizableProzoneMasterPointerTableLayout* t = masterPtrTable_m;
  const std::uint32_t address = t->freeClientZonePtr_m;
  // A new entry starts as notInUse; notifyClientUsesZone later sets it to inUse.
  t->client_m[t->firstFreeClientIndex_m] = T_masterPtrEntry{address, size, client.getId(), notInUse};
  std::memset(pointerAt(address), fillByte_c, size);
  ++t->firstFreeClientIndex_m;
  t->freeClientZonePtr_m += size;
  renewCrc();
  client.setProzoneAddress(pointerAt(address));
}

bool ProzoneResizableAllocator::existsInYourAreaById(std::uint32_t id) {
  return getMasterPointerTableIndex(id) != clientNotFound_c;
}

std::uint32_t ProzoneResizableAllocator::getSizeInProzone(std::uint32_t id) {
  const std::uint32_t index = indexOrReport(id, prozone::user, __LINE__);
  return index == clientNotFound_c ? 0 : masterPtrTable_m->client_m[index].size;
}

void* ProzoneResizableAllocator::getAddressInProzone(std::uint32_t id) {
  const std::uint32_t index = indexOrReport(id, prozone::user, __LINE__);
  return index == clientNotFound_c ? nullptr : pointerAt(masterPtrTable_m->client_m[index].address);
}

bool ProzoneResizableAllocator::getClientInfo(std::uint32_t index, std::uint32_t& id, std::uint32_t& size) {
  if (index >= masterPtrTable_m->firstFreeClientIndex_m) return false;
  id = masterPtrTable_m->client_m[index].id;
  size = masterPtrTable_m->client_m[index].size;
  return true;
}

void ProzoneResizableAllocator::markZoneForDeletionAt(std::uint32_t index) {
  // Marking changes only the id; the zone's bytes and place stay until
  // cleanUpZonesMarkedForDeletion.
  masterPtrTable_m->client_m[index].id = deletedId;
  renewCrc();
}

void ProzoneResizableAllocator::markZoneForDeletion(std::uint32_t id) {
  const std::uint32_t index = getMasterPointerTableIndex(id);
  if (index != clientNotFound_c) markZoneForDeletionAt(index);
}

void ProzoneResizableAllocator::markAllZonesForDeletion() {
  for (std::uint32_t i = 0; i < masterPtrTable_m->firstFreeClientIndex_m; ++i) {
    masterPtrTable_m->client_m[i].id = deletedId;
  }
  renewCrc();
}

void ProzoneResizableAllocator::markOverlappingZonesForDeletion(void* lowestFixedAddress) {
  const std::uint32_t lowest = offsetOf(lowestFixedAddress);
  // Walks from the highest zone down, as zones lie in ascending address order.
  for (std::uint32_t i = masterPtrTable_m->firstFreeClientIndex_m; i-- > 0;) {
    const T_masterPtrEntry& e = masterPtrTable_m->client_m[i];
    // The first zone ending at or below the fixed area's lowest byte ends the walk, since every
    // earlier zone ends lower still.
    if (e.address + e.size <= lowest) return;
    markZoneForDeletionAt(i);
  }
}

// The first run of marked entries goes; the zones after it move down into
// its place and their clients follow. false when nothing is marked.
bool ProzoneResizableAllocator::compactFirstRun() {
  ResizableProzoneMasterPointerTableLayout* t = masterPtrTable_m;
  const std::uint32_t count = t->firstFreeClientIndex_m;
  std::uint32_t first = 0;
  while (first < count && t->client_m[first].id != deletedId) ++first;
  if (first == count) return false;
  std::uint32_t end = first;
  std::uint32_t gap = 0;
  // Example: A at 0x1000 size 0x40, B 0x1040 size 0x20 and C 0x1060 size 0x30 marked, D 0x1090
  // size 0x10 give first 1, end 3, gap 0x50, run 2.
  for (; end < count && t->client_m[end].id == deletedId; ++end) gap += t->client_m[end].size;
  const std::uint32_t run = end - first;
  for (std::uint32_t i = end; i < count; ++i) {
    T_masterPtrEntry moved = t->client_m[i];
    const std::uint32_t from = moved.address;
    // In the example D moves from 0x1090 to 0x1040 and takes index 1.
    moved.address -= gap;
    trc_printf(ProzoneManager::traceFlowId(), "PROZ: moveZone from address %lx to address %lx size %lx\r\n",
               reinterpret_cast<unsigned long>(pointerAt(from)),
               reinterpret_cast<unsigned long>(pointerAt(t->client_m[i - run].address)),
               static_cast<unsigned long>(moved.size));
    // Source and destination can overlap when the gap is smaller than the zone, so memmove is
    // needed.
    std::memmove(pointerAt(moved.address), pointerAt(from), moved.size);
    t->client_m[i - run] = moved;
    // Only a client found in the client list is told its new address.
    if (ProzoneClient* client = ProzoneClientListHandler().getClient(moved.id)) {
      client->setProzoneAddress(pointerAt(moved.address));
    }
  }
  // The freed entries at the tail are zeroed; in the example indexes 2 and 3, the count falls to 2
  // and the free pointer from 0x10A0 to 0x1050.
  std::memset(&t->client_m[count - run], 0, run * sizeof(T_masterPtrEntry));
  t->firstFreeClientIndex_m -= run;
  t->freeClientZonePtr_m -= gap;
  return true;
}

void ProzoneResizableAllocator::cleanUpZonesMarkedForDeletion() {
  bool moved = false;
  while (compactFirstRun()) moved = true;
  if (moved) renewCrc();
}

void ProzoneResizableAllocator::freeZone(ProzoneClient& client) {
  markZoneForDeletion(client.getId());
  cleanUpZonesMarkedForDeletion();
}

void ProzoneResizableAllocator::resizeZone(ProzoneClient& client) {
  const std::uint32_t index = indexOrReport(client.getId(), prozone::user, __LINE__);
  if (index == clientNotFound_c) return;
  const T_masterPtrEntry old = masterPtrTable_m->client_m[index];
  // The old bytes are copied first because freeing compacts the table and can move or overwrite
  // them.
  TempProzoneDataToBeMoved copy(pointerAt(old.address), old.size);
  freeZone(client);
  // Cleared so that, if allocateZone refuses, the client holds no address into the freed space.
  client.setProzoneAddress(nullptr);
  allocateZone(client);
  // A nonzero result is success: the client is flagged as having existed and its entry set to
  // inUse. On failure, the new zone keeps its fill bytes and stays notInUse.
  if (client.resizeMovableZone(copy.getMemPtr(), old.size, client.prozoneAddress(), client.getSize()) != 0) {
    client.setZoneExistedBeforeInit(true);
    notifyClientUsesZone(client);
    return;
  }
  err_printf(0, ERR_CLASS_RECOV, prozone::user, resizableFile, __LINE__,
             "resizeMovableZone() failed for client [%lx]\n", static_cast<unsigned long>(client.getId()));
}

void ProzoneResizableAllocator::restoreTempProzoneDataIfNeeded(ProzoneClient& client) {
  // The client's temporary copy of its fixed-size data is migrated into its movable zone, then
  // deleted here and the client's pointer cleared.
  TempProzoneDataToBeMoved* data = client.getTempProzoneDataToBeMovedPtr();
  if (data == nullptr) return;
  const std::uint32_t index = getMasterPointerTableIndex(client.getId());
  if (index == clientNotFound_c) {
    err_printf(0, ERR_CLASS_RECOV, prozone::user, resizableFile, __LINE__,
               "client 0x%x not found in Master Pointer Table\n", client.getId());
  } else {
    const T_masterPtrEntry& e = masterPtrTable_m->client_m[index];
    if (client.migrateFixedToMovableZone(client.prozoneAddress(), data->getMemPtr(), data->getSize(),
                                         pointerAt(e.address), e.size) != 0) {
      client.setZoneExistedBeforeInit(true);
    } else {
      err_printf(0, ERR_CLASS_RECOV, prozone::user, resizableFile, __LINE__,
                 "migrateFixedToMovableZone failed for client 0x%x \n", client.getId());
    }
  }
  delete data;
  client.setTempProzoneDataToBeMovedPtr(nullptr);
}

unsigned char* ProzoneResizableAllocator::getLastAddressInUse() {
  // The last word of the highest zone; with no zones it is the last word of the table itself.
  return static_cast<unsigned char*>(pointerAt(masterPtrTable_m->freeClientZonePtr_m - prozone::wordSize));
}

bool ProzoneResizableAllocator::isZoneInUse(const ProzoneClient& client) {
  // Reports a missing id under a name of its own, separate from the other lookups.
  const std::uint32_t index = indexOrReport(client.getId(), zoneInUseUser, __LINE__);
  return index != clientNotFound_c && masterPtrTable_m->client_m[index].state == inUse;
}

void ProzoneResizableAllocator::setState(const ProzoneClient& client, T_zoneState state) {
  const std::uint32_t index = indexOrReport(client.getId(), prozone::user, __LINE__);
  if (index == clientNotFound_c) return;
  masterPtrTable_m->client_m[index].state = state;
  renewCrc();
}

void ProzoneResizableAllocator::notifyClientUsesZone(const ProzoneClient& client) { setState(client, inUse); }

void ProzoneResizableAllocator::invalidateZone(const ProzoneClient& client) { setState(client, notInUse); }

void ProzoneResizableAllocator::resizeTotalProzone() {
  ResizableProzoneMasterPointerTableLayout* t = masterPtrTable_m;
  const std::uint32_t at = offsetOf(t);
  const std::uint32_t bottom = offsetOf(getProzoneBottomAddress());
  if (bottom == at) return;
  // Only a move upward needs room: it must fit in the free memory.
  if (bottom > at && ProzoneManager().getFreeMemorySize() < bottom - at) {
    err_printf(0, ERR_CLASS_NON_RECOV, prozone::user, resizableFile, __LINE__,
               "Unable to decrease prozone - not enough space\n");
    return;
  }
  const std::uint32_t shift = bottom - at;  // modulo 2^32: down as well as up
  // The length covers the table and every zone after it, so they move as one block.
  std::memmove(pointerAt(bottom), t, t->freeClientZonePtr_m - at);
  t = static_cast<ResizableProzoneMasterPointerTableLayout*>(pointerAt(bottom));
  // Example: table at 0x200 moved down to 0x100 gives shift 0xFFFFFF00, and a zone at 0x300
  // becomes 0x200 after wraparound.
  for (std::uint32_t i = 0; i < t->firstFreeClientIndex_m; ++i) t->client_m[i].address += shift;
  t->startClientZonePtr_m += shift;
  t->freeClientZonePtr_m += shift;
  masterPtrTable_m = t;
  renewCrc();
  std::uint32_t flag = bottom;
  // The table's new offset is published in common-area flag 297.
  prozone_com_area(297, PROZONE_WRITE, &flag);
}
