/*
 * Keeps the zone's process-wide state behind ProzoneManager objects that hold nothing of their
 * own. The first construction builds the fixed-size allocator over the master-pointer table and
 * the resizable allocator at an offset kept in the common area; when that offset reads 0, the
 * table is placed at the zone's bottom. earlyInit grows the resizable part and asks the memory
 * manager's hooks to queue carried-over buffers. When anything was found or changed, it backs up
 * the fixed zones and frees "MMM1" and beyond. init later reconciles the fixed, clear-on-resize
 * and resizable zones, then empties the waiting list. reset deletes both allocators, so the next
 * construction builds them anew.
 */
#include "memory/prozone/prozone_manager.h"

#include <initializer_list>

#include "exec/kword.h"
#include "memory/prozone/prozone_area.h"
#include "memory/prozone/prozone_state.h"
#include "memory/prozone/prozone_tempdata.h"
#include "platform/common/trc_printer.h"

namespace {

// Common-area flag that holds the resizable table's offset from the zone base; 0 there means no
// table has been placed yet.
constexpr std::uint32_t wholeTableFlag = 297;
constexpr std::uint32_t tracePriority = 150;
// The first zone id that clearMMM1ZoneAndBeyond marks for deletion.
constexpr std::uint32_t idMMM1 = prozone_make_id("MMM1");

// The process-wide state: plain data, so that no static constructor is needed.
ProzoneFixedSizeAllocator* fixedSizeAllocatorPtr_m = nullptr;
ProzoneResizableAllocator* resizableAllocatorPtr_m = nullptr;
// Set only at the end of init and cleared by reset; prozone_manager_init_done reads it without a
// manager object.
bool initDone_m = false;
// Keeps trc_register to one call per process, even when init runs again after reset.
bool traceRegistered_m = false;
std::uint32_t traceFlowId_m = 0;
// Both pointers stay null until prozone_set_memmngt_hooks runs, and every use checks its own
// pointer first.
ProzoneMemMngtHooks hooks_g = {nullptr, nullptr};

// The buffers of other node applications that outlive a rebuild of the zone:
// the name, the word that holds the allocator's address and the one that
// holds the data block's, the client that takes them.
struct CopyOutRow {
  const char* name;
  std::uint32_t allocatorWord;
  std::uint32_t dataWord;
  std::uint32_t clientId;
};
// Every row of this table is tried, and their results are or-ed.
const CopyOutRow copyOutRows[] = {
    {"DHCPrelayRefArea", 1, 2, prozone_make_id("DHCS")},
    {"DhcpIwlAlgRefArea", 1, 2, prozone_make_id("DHCA")},
    {"DHCPv6SessionRefArea", 0, 1, prozone_make_id("DHC6")},
    {"vMACRefArea", 1, 2, prozone_make_id("VMAC")},
};
// Tried after copyOutRows; the first row that reports data ends the scan with 1, so the rows after
// it are not asked.
const CopyOutRow ifxRows[] = {
    {"IFXvMACRefArea", 1, 2, prozone_make_id("VMAC")},
    {"IFXvMACRefExt", 1, 2, prozone_make_id("VMAC")},
};

int recoverRow(ProzoneManager& manager, const CopyOutRow& row) {
  // Word positions become byte positions: with a 4-byte kword, words 1 and 2 give byte positions 4
  // and 8.
  const resetSafeMemDataAttributes attributes(row.name, row.allocatorWord * sizeof(kword),
                                              row.dataWord * sizeof(kword));
  return manager.recoverDataFromMemmngt(attributes, row.clientId);
}

}  // namespace

void prozone_set_memmngt_hooks(const ProzoneMemMngtHooks& hooks) { hooks_g = hooks; }

bool prozone_rs_area_length(std::uint32_t id, std::uint32_t& length) {
  // Short-circuits, so a missing hook answers false without touching length.
  return hooks_g.rsAreaLength != nullptr && hooks_g.rsAreaLength(id, length);
}

ProzoneManager::ProzoneManager() {
  // Only the first construction after start or reset builds an allocator; later managers reuse the
  // same ones.
  if (fixedSizeAllocatorPtr_m == nullptr) {
    fixedSizeAllocatorPtr_m = new ProzoneFixedSizeAllocator(static_cast<T_master_pointer*>(getMasterPtrTableAddress()),
                                                            getMasterPtrTableNrOfEntries());
  }
  if (resizableAllocatorPtr_m == nullptr) {
    std::uint32_t table = 0;
    prozone_com_area(wholeTableFlag, PROZONE_READ, &table);
    // A 0 offset means no table exists yet; clear is then passed to the allocator as true, and
    // only for this freshly placed table.
    const bool clear = table == 0;
    if (clear) {
      table = prozone::offsetOf(getProzoneBottomAddress());
      // The offset is written back so that later constructions, and a later rebuild after reset,
      // find the same table.
      prozone_com_area(wholeTableFlag, PROZONE_WRITE, &table);
    }
    resizableAllocatorPtr_m = new ProzoneResizableAllocator(prozone::pointerAt(table), clear);
  }
}

void ProzoneManager::init() {
  if (!traceRegistered_m) {
    trc_register("PROZ", tracePriority, &traceFlowId_m);
    traceRegistered_m = true;
  }
  // Both allocators are dereferenced without a null check, so a manager must have been constructed
  // first.
  trc_printf(traceFlowId_m, "PROZ: ProzoneManager::init called\r\n");
  ProzoneFixedSizeArea fixedArea(fixedSizeAllocatorPtr_m);
  fixedSizeAllocatorPtr_m->findFirstFreeClientIndex();
  fixedArea.constructMissingClients();
  fixedArea.recoverFromFixedArea();
  fixedArea.cleanUpZonesMarkedForDeletion();
  fixedArea.prepare();
  ProzoneClearOnResizeArea(fixedSizeAllocatorPtr_m).prepare();
  ProzoneResizableArea resizableArea(resizableAllocatorPtr_m);
  resizableArea.markUnusedZonesForDeletion();
  unsigned char* lowestFixed = nullptr;
  // Overlap is tested after unused resizable zones are marked and before they are cleaned up, so
  // zones that reach into the fixed area go in the same pass.
  if (isFixedSizeMemoryOverlappingResizableMem(lowestFixed)) {
    resizableAllocatorPtr_m->markOverlappingZonesForDeletion(lowestFixed);
  }
  resizableArea.cleanUpZonesMarkedForDeletion();
  resizableArea.prepare();
  // Any waiting data still listed is deleted here; after init the list is empty.
  TempProzoneDataListHandler().cleanUp();
  initDone_m = true;
}

int ProzoneManager::earlyInit() {
  resizableAllocatorPtr_m->resizeTotalProzone();
  const int found = copyOutDHCPandVMACdataFromResetSafeMemory();
  // Returns 0 only when no buffer was recovered and hasChangedMMMprozoneData gives 0.
  if (found == 0 && fixedSizeAllocatorPtr_m->hasChangedMMMprozoneData() == 0) return 0;
  // The backup is taken while the zones still hold their data, before "MMM1" and beyond are freed.
  fixedSizeAllocatorPtr_m->backupToBeRecoveredZones();
  clearMMM1ZoneAndBeyond();
  return 1;
}

bool ProzoneManager::initDone() const { return initDone_m; }

void ProzoneManager::reset() {
  // Deleting null does nothing, so reset may run twice or before any construction.
  delete fixedSizeAllocatorPtr_m;
  delete resizableAllocatorPtr_m;
  fixedSizeAllocatorPtr_m = nullptr;
  resizableAllocatorPtr_m = nullptr;
  initDone_m = false;
}

int ProzoneManager::findAddressInExistingProzone(std::uint32_t id, void*& address) {
  // Resizable zones are searched first, so an id known to both allocators resolves to its
  // resizable zone.
  for (ProzoneAllocator* allocator : {static_cast<ProzoneAllocator*>(resizableAllocatorPtr_m),
                                      static_cast<ProzoneAllocator*>(fixedSizeAllocatorPtr_m)}) {
    if (allocator->existsInYourAreaById(id)) {
      address = allocator->getAddressInProzone(id);
      return 0;
    }
  }
  return 1;
}

std::uint32_t ProzoneManager::getFreeMemorySize() {
  const unsigned char* fixedEnd = fixedSizeAllocatorPtr_m->getLastAddressInUse();
  // One word is added so free space starts past the resizable part's last word: a fixed end at
  // offset 1000 and a resizable last address at 900 give 1000 - 904 = 96 bytes.
  const unsigned char* resizableEnd = resizableAllocatorPtr_m->getLastAddressInUse() + prozone::wordSize;
  // Zones that reach into each other leave nothing free.
  return fixedEnd > resizableEnd ? static_cast<std::uint32_t>(fixedEnd - resizableEnd) : 0;
}

void ProzoneManager::notifyClientUsesZone(const ProzoneClient& client) {
  // Does nothing while no manager has built the resizable allocator.
  if (resizableAllocatorPtr_m != nullptr) resizableAllocatorPtr_m->notifyClientUsesZone(client);
}

void ProzoneManager::invalidateZone(const ProzoneClient& client) {
  if (resizableAllocatorPtr_m != nullptr) resizableAllocatorPtr_m->invalidateZone(client);
}

bool ProzoneManager::isFixedSizeMemoryOverlappingResizableMem(unsigned char*& lowestFixedAddress) {
  lowestFixedAddress = fixedSizeAllocatorPtr_m->getLastAddressInUse();
  // >= makes equal addresses count as overlap as well.
  return resizableAllocatorPtr_m->getLastAddressInUse() >= lowestFixedAddress;
}

void ProzoneManager::clearMMM1ZoneAndBeyond() {
  fixedSizeAllocatorPtr_m->markZoneForDeletion(idMMM1);
  fixedSizeAllocatorPtr_m->cleanUpZonesMarkedForDeletion();
}

int ProzoneManager::recoverDataFromMemmngt(const resetSafeMemDataAttributes& attributes, std::uint32_t clientId) {
  // Without a hook the result is 0, which the copy-out treats as nothing found.
  return hooks_g.recoverData != nullptr ? hooks_g.recoverData(attributes, clientId) : 0;
}

int ProzoneManager::copyOutDHCPandVMACdataFromResetSafeMemory() {
  int found = 0;
  for (const CopyOutRow& row : copyOutRows) found |= recoverRow(*this, row);
  for (const CopyOutRow& row : ifxRows) {
    if (recoverRow(*this, row) != 0) return 1;
  }
  return found;
}

ProzoneFixedSizeAllocator* ProzoneManager::fixedSizeAllocator() const { return fixedSizeAllocatorPtr_m; }
ProzoneResizableAllocator* ProzoneManager::resizableAllocator() const { return resizableAllocatorPtr_m; }
std::uint32_t ProzoneManager::traceFlowId() { return traceFlowId_m; }

bool prozone_manager_init_done() { return initDone_m; }
