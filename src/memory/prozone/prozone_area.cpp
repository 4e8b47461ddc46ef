/*
 * Gives each client of an area a zone in that area's allocator, matched to its size. stateOf sorts
 * each client into notExist, sizeNotEqual or sizeEqual, and prepare then allocates, resizes or
 * flags the zone as already there. The fixed-size area also builds clients for fixed areas that
 * have none, and hands each resizable client either its data from the waiting list or its old
 * fixed area's data. The resizable area marks the zones that no client asks for.
 */
#include "memory/prozone/prozone_area.h"

#include "memory/prozone/prozone_manager.h"
#include "memory/prozone/prozone_state.h"
#include "memory/prozone/prozone_tempdata.h"
#include "platform/common/err_service.h"
#include "platform/common/trc_printer.h"

namespace {

constexpr char areaFile[] = "src/BSP_PROZONE/ProzoneArea";
constexpr char fixedAreaFile[] = "src/BSP_PROZONE/ProzoneFixedSizeArea";

}  // namespace

ProzoneArea::ProzoneState ProzoneArea::stateOf(ProzoneClient& client) {
  const std::uint32_t id = client.getId();
  if (!prozAllocatorPtr_m->existsInYourAreaById(id)) return notExist;
  // A client that already holds an address keeps it; only a null address is filled from the
  // allocator, so later steps see the zone.
  if (client.prozoneAddress() == nullptr) client.setProzoneAddress(prozAllocatorPtr_m->getAddressInProzone(id));
  // The client's size is rounded again here because getSize is virtual and an override may return
  // a size that is not rounded to a word.
  return prozone::roundUpToWord(client.getSize()) == prozAllocatorPtr_m->getSizeInProzone(id) ? sizeEqual : sizeNotEqual;
}

void ProzoneArea::prepare() {
  trc_printf(ProzoneManager::traceFlowId(), "PROZ: prepare %d\r\n", static_cast<int>(prozType_m));
  // With no allocator, prepare reports a recoverable error and returns, and no client of this type
  // gets a zone.
  if (prozAllocatorPtr_m == nullptr) {
    err_printf(0, ERR_CLASS_RECOV, prozone::user, areaFile, __LINE__,
               "No allocator found. Prepare won't do anything.\n");
    return;
  }
  ProzoneClientListHandler list;
  // The list is sorted by type, so getNextClientOfType stops at the first client of another type
  // and the walk covers exactly this area's clients.
  for (ProzoneClient* c = list.getFirstClientOfType(prozType_m); c != nullptr; c = list.getNextClientOfType(c)) {
    const ProzoneState state = stateOf(*c);
    trc_printf(ProzoneManager::traceFlowId(), "PROZ: prepare id %lx prozoneState %d\r\n",
               static_cast<unsigned long>(c->getId()), static_cast<int>(state));
    switch (state) {
      case notExist:
        // The zone must exist before restoreTempProzoneDataIfNeeded runs, since that step fills
        // it; the fixed allocator's version does nothing.
        prozAllocatorPtr_m->allocateZone(*c);
        prozAllocatorPtr_m->restoreTempProzoneDataIfNeeded(*c);
        break;
      case sizeNotEqual: prozAllocatorPtr_m->resizeZone(*c); break;
      case sizeEqual:
        // setZoneExistedBeforeInit(true) also sets the client's initialised flag.
        if (prozAllocatorPtr_m->isZoneInUse(*c)) c->setZoneExistedBeforeInit(true);
        break;
    }
  }
}

void ProzoneArea::cleanUpZonesMarkedForDeletion() {
  if (prozAllocatorPtr_m == nullptr) {
    err_printf(0, ERR_CLASS_RECOV, prozone::user, areaFile, __LINE__,
               "No allocator found. CleanUpUnusedZones won't do anything.\n");
    return;
  }
  prozAllocatorPtr_m->cleanUpZonesMarkedForDeletion();
}

void ProzoneFixedSizeArea::constructMissingClients() {
  ProzoneClientListHandler list;
  std::uint32_t id = 0;
  std::uint32_t size = 0;
  // The walk starts at the allocator's first real index (3 for the fixed allocator) and ends when
  // getClientInfo returns false.
  for (std::uint32_t i = fixed_m->getFirstRealClientIndex(); fixed_m->getClientInfo(i, id, size); ++i) {
    // The new client joins the process-wide list in its constructor and stays there for the run,
    // as a fixed-size client without capability.
    if (!list.clientExists(id)) new ProzoneClient(id, size, ProzoneClient::fixedSize, false);
  }
}

void ProzoneFixedSizeArea::recoverFromFixedArea() {
  ProzoneClientListHandler list;
  TempProzoneDataListHandler waiting;
  for (ProzoneClient* c = list.getFirstClientOfType(ProzoneClient::resizable); c != nullptr;
       c = list.getNextClientOfType(c)) {
    // Data already on the waiting list takes precedence: it is moved to the client, and the old
    // fixed area is not looked at.
    if (TempProzoneDataListElement* e = waiting.findClientInList(c->getId())) {
      c->setTempProzoneDataToBeMovedPtr(e->moveOutTempDataPtr());
      continue;
    }
    if (!fixed_m->existsInYourAreaById(c->getId())) continue;
    std::uint32_t size = 0;
    void* address = nullptr;
    // If prozone_get_info fails, the error is reported and the fixed area stays unmarked, so this
    // client gets no carried data.
    if (prozone_get_info(c->getId(), &size, &address) != 0) {
      err_printf(0, ERR_CLASS_RECOV, prozone::user, fixedAreaFile, __LINE__, "inconsistent prozone state\n");
      continue;
    }
    c->setTempProzoneDataToBeMovedPtr(new TempProzoneDataToBeMoved(address, size));
    // The old area is marked for deletion and the client's address is cleared, so prepare treats
    // it as notExist and allocates a movable zone.
    fixed_m->markZoneForDeletion(c->getId());
    c->setProzoneAddress(nullptr);
  }
}

void ProzoneResizableArea::markUnusedZonesForDeletion() {
  ProzoneClientListHandler list;
  std::uint32_t id = 0;
  std::uint32_t size = 0;
  for (std::uint32_t i = 0; resizable_m->getClientInfo(i, id, size); ++i) {
    ProzoneClient* c = list.getClient(id);
    // A single client with waiting data makes the whole table marked and ends the walk, so no
    // later entry is judged one by one.
    if (c != nullptr && c->getTempProzoneDataToBeMovedPtr() != nullptr) {
      resizable_m->markAllZonesForDeletion();
      return;
    }
    // A zone whose id no client has, or whose client asks for size 0, is marked by its table
    // index.
    if (c == nullptr || c->getSize() == 0) resizable_m->markZoneForDeletionAt(i);
  }
}
