/*
 * Holds every ProzoneClient in one process-wide singly linked list, kept in plain file-level
 * variables and capped at maxNbrOfClients. ProzoneClientListHandler objects carry no state of
 * their own, so every instance works on that same list. A client looks up the address of its
 * existing zone before it is inserted, because the sort order depends on that address. Resizable
 * clients pass zone use and invalidation on to the manager.
 */
#include "memory/prozone/prozone_client.h"

#include <cstring>

#include "memory/prozone/prozone_manager.h"
#include "memory/prozone/prozone_state.h"
#include "memory/prozone/prozone_tempdata.h"
#include "platform/common/dbg_output.h"
#include "platform/common/err_service.h"

namespace {

constexpr char clientFile[] = "src/BSP_PROZONE/ProzoneClient";
// The id is built from "PROZ" at compile time; sortsBefore lets only this client keep an
// address-sorted place while its address is null.
constexpr std::uint32_t idProz = prozone_make_id("PROZ");

// The process-wide list: plain data, so that no static constructor is needed.
ProzoneClient* firstClientPtr = nullptr;
// add checks this count against maxNbrOfClients, and getClient uses it to bound its walk.
std::uint16_t nbrOfClients = 0;

// Whether the new client goes before the current one: by type, then clients
// without address (but "PROZ") last, resizable zones by rising and the
// others by falling address; equal addresses keep the order of arrival.
bool sortsBefore(const ProzoneClient& added, const ProzoneClient& current) {
  // Types are compared first, so the list forms one run per type in rising type order.
  if (added.getType() != current.getType()) return added.getType() < current.getType();
  const auto* a = static_cast<const unsigned char*>(added.prozoneAddress());
  const auto* c = static_cast<const unsigned char*>(current.prozoneAddress());
  // A client without an address (other than "PROZ") never sorts before another, so it lands at the
  // end of its type's run.
  if (a == nullptr && added.getId() != idProz) return false;
  // Any client with an address, and "PROZ" even without one, goes before the first client that has
  // no address.
  if (c == nullptr) return true;
  if (a == nullptr || a == c) return false;
  // Example: resizable clients at 0x100 and 0x200 are kept as 0x100 then 0x200; fixed clients at
  // the same addresses are kept as 0x200 then 0x100.
  return added.getType() == ProzoneClient::resizable ? a < c : a > c;
}

}  // namespace

ProzoneClient::ProzoneClient(std::uint32_t id, std::uint32_t size, ProzoneType type, bool useCapability)
    : id_m(id),
      size_m(prozone::roundUpToWord(size)),
      type_m(type),
      useCapability_m(useCapability),
      prozoneAddress_m(nullptr),
      nextClientPtr_m(nullptr),
      tempProzoneDataToBeMovedPtr_m(nullptr),
      zoneExistedBeforeInit_m(false),
      zoneInitialized_m(false) {
  // The address must be known before add, because sortsBefore places the client by it.
  fetchYourProzoneAddress();
  // On a full list, add returns false before linking, so the client stays out of the list and the
  // error is non-recoverable.
  if (!ProzoneClientListHandler().add(this)) {
    err_printf(0, ERR_CLASS_NON_RECOV, prozone::user, clientFile, __LINE__, "More ProzoneClients than allowed\n");
  }
}

ProzoneClient::~ProzoneClient() {
  // Any destruction is reported as non-recoverable, so a client must outlive the run.
  err_printf(0, ERR_CLASS_NON_RECOV, prozone::user, clientFile, __LINE__, "Not allowed to destruct ProzoneClient \n");
}

void ProzoneClient::fetchYourProzoneAddress() {
  void* address = nullptr;
  // The address is taken only when the lookup returns 0; otherwise it stays null and prepare will
  // allocate a zone.
  if (ProzoneManager().findAddressInExistingProzone(id_m, address) == 0) prozoneAddress_m = address;
}

// The default carries nothing over and returns 0.
int ProzoneClient::resizeMovableZone(void*, std::uint32_t, void*, std::uint32_t) { return 0; }

int ProzoneClient::migrateFixedToMovableZone(void*, void* fromAddress, std::uint32_t fromSize, void* toAddress,
                                             std::uint32_t toSize) {
  // Equal sizes are copied with memmove, which also handles overlapping areas, and return 1;
  // different sizes report a recoverable error and return 0 unless a client overrides this.
  if (fromSize == toSize) {
    std::memmove(toAddress, fromAddress, fromSize);
    return 1;
  }
  err_printf(0, ERR_CLASS_RECOV, prozone::user, clientFile, __LINE__,
             "no migrateFixedToMovableZone implementation by client 0x%x while to size != from size\n", id_m);
  return 0;
}

std::uint32_t ProzoneClient::getSize() { return size_m; }

void* ProzoneClient::getProzoneAddress() {
  // Before the manager's init is done, a null address or zero size passes without a check; after
  // it, either one is a non-recoverable error.
  if (ProzoneManager().initDone() && (size_m == 0 || prozoneAddress_m == nullptr)) {
    err_printf(0, ERR_CLASS_NON_RECOV, prozone::user, clientFile, __LINE__,
               "ProzoneClient with size = 0 has no valid address\n");
  }
  return prozoneAddress_m;
}

void* ProzoneClient::getProzPhysicalAddrBase() {
  // A null address is reported, but the conversion below still runs on it.
  if (prozoneAddress_m == nullptr) {
    char id[clientIdStrLength + 1];
    prozone_id_to_str(id_m, id);
    err_printf(0, ERR_CLASS_NON_RECOV, prozone::user, clientFile, __LINE__,
               "Calling getProzPhysicalAddrBase on invalid pointer for client %s", id);
  }
  return prozone_virtual_to_physical(prozoneAddress_m);
}

bool ProzoneClient::zoneExistedBeforeInit() {
  // Reading this flag is not free of side effects: for a resizable client it tells the manager
  // that the zone is in use.
  if (type_m == resizable) ProzoneManager().notifyClientUsesZone(*this);
  return zoneExistedBeforeInit_m;
}

void ProzoneClient::invalidateZone() {
  if (type_m == resizable) ProzoneManager().invalidateZone(*this);
  zoneInitialized_m = false;
}

void ProzoneClient::setZoneInitialized() {
  if (type_m == resizable) ProzoneManager().notifyClientUsesZone(*this);
  zoneInitialized_m = true;
}

void ProzoneClient::setZoneExistedBeforeInit(bool value) {
  // Both flags are set together, so a zone that already existed also counts as initialised.
  zoneExistedBeforeInit_m = value;
  zoneInitialized_m = value;
}

void ProzoneClient::printHeader() { dbg_printf("Name  Address    Size (hex)     Type    CapFlag Recov\r\n"); }

void ProzoneClient::printMe() const {
  char id[clientIdStrLength + 1];
  prozone_id_to_str(id_m, id);
  dbg_printf("%4s 0x%08lx  %8lx  %13s    %s     %s\r\n", id, reinterpret_cast<unsigned long>(prozoneAddress_m),
             static_cast<unsigned long>(size_m), typeToString(type_m), useCapability_m ? "Y" : "N",
             zoneExistedBeforeInit_m ? "Y" : "N");
}

const char* ProzoneClient::typeToString(ProzoneType type) {
  switch (type) {
    case fixedSize: return "fixedSize";
    case clearOnResize: return "clearOnResize";
    case resizable: return "resizable";
  }
  return "unknown";
}

bool ProzoneClientListHandler::add(ProzoneClient* client) {
  if (nbrOfClients >= maxNbrOfClients) return false;
  ProzoneClient* before = nullptr;
  ProzoneClient* current = firstClientPtr;
  // The walk stops at the first client the new one sorts before; ties return false, so equal
  // clients keep their order of arrival.
  while (current != nullptr && !sortsBefore(*client, *current)) {
    before = current;
    current = current->getNextClient();
  }
  client->setNextClient(current);
  if (before != nullptr) before->setNextClient(client);
  else firstClientPtr = client;
  ++nbrOfClients;
  return true;
}

ProzoneClient* ProzoneClientListHandler::getClient(std::uint32_t id) const {
  ProzoneClient* c = firstClientPtr;
  // The walk is bounded by the count as well as by the end of the list.
  for (std::uint16_t i = 0; c != nullptr && i < nbrOfClients; ++i, c = c->getNextClient()) {
    if (c->getId() == id) return c;
  }
  return nullptr;
}

ProzoneClient* ProzoneClientListHandler::getFirstClient() const { return firstClientPtr; }

ProzoneClient* ProzoneClientListHandler::getFirstClientOfType(ProzoneClient::ProzoneType type) const {
  ProzoneClient* c = firstClientPtr;
  while (c != nullptr && c->getType() != type) c = c->getNextClient();
  return c;
}

ProzoneClient* ProzoneClientListHandler::getNextClientOfType(const ProzoneClient* client) const {
  ProzoneClient* next = client->getNextClient();
  // This relies on the list being sorted by type: the first client of another type ends the run.
  return next != nullptr && next->getType() == client->getType() ? next : nullptr;
}

std::uint16_t ProzoneClientListHandler::count() const { return nbrOfClients; }

void ProzoneClientListHandler::reset() {
  // Only the head and the count are reset; the clients' next pointers stay as they were.
  firstClientPtr = nullptr;
  nbrOfClients = 0;
}

void ProzoneClientListHandler::printMe() const {
  ProzoneClient::printHeader();
  for (const ProzoneClient* c = firstClientPtr; c != nullptr; c = c->getNextClient()) c->printMe();
}
