// The reset-safe zone's class layer, its clients: software declares the zone
// it wants (an id, a size, a kind) as a client object; the manager
// (prozone_manager.h) reconciles the zone with the clients at start. Clients
// are never destroyed: they stay in the process-wide list for the whole run.
#ifndef KELDO_MEMORY_PROZONE_PROZONE_CLIENT_H
#define KELDO_MEMORY_PROZONE_PROZONE_CLIENT_H

#include <cstdint>

class TempProzoneDataToBeMoved;

class ProzoneClient {
 public:
  enum ProzoneType { fixedSize = 0, clearOnResize = 1, resizable = 2 };
  static constexpr std::uint32_t clientIdStrLength = 4;

  // Takes the address of an existing zone of this id (none: null) and joins
  // the list; a full list is a non-recoverable error.
  ProzoneClient(std::uint32_t id, std::uint32_t size, ProzoneType type, bool useCapability);
  // Reports the destruction as a non-recoverable error: clients live for the run.
  virtual ~ProzoneClient();
  ProzoneClient(const ProzoneClient&) = delete;
  ProzoneClient& operator=(const ProzoneClient&) = delete;

  // The zone of this client changed size: carry the data over. 0: nothing carried.
  virtual int resizeMovableZone(void* fromAddress, std::uint32_t fromSize, void* toAddress, std::uint32_t toSize);
  // Data of a fixed area waits for the new movable zone: 1 when it was taken over.
  virtual int migrateFixedToMovableZone(void* origAddress, void* fromAddress, std::uint32_t fromSize,
                                        void* toAddress, std::uint32_t toSize);
  virtual std::uint32_t getSize();
  virtual void* getProzoneAddress();
  virtual void* getProzPhysicalAddrBase();
  virtual bool zoneExistedBeforeInit();
  virtual void invalidateZone();

  std::uint32_t getId() const { return id_m; }
  ProzoneType getType() const { return type_m; }
  void setType(ProzoneType type) { type_m = type; }
  bool getUseCapability() const { return useCapability_m; }
  void setProzoneAddress(void* address) { prozoneAddress_m = address; }
  // The address as it stands, without the checks of getProzoneAddress.
  void* prozoneAddress() const { return prozoneAddress_m; }
  ProzoneClient* getNextClient() const { return nextClientPtr_m; }
  void setNextClient(ProzoneClient* next) { nextClientPtr_m = next; }
  TempProzoneDataToBeMoved* getTempProzoneDataToBeMovedPtr() const { return tempProzoneDataToBeMovedPtr_m; }
  void setTempProzoneDataToBeMovedPtr(TempProzoneDataToBeMoved* data) { tempProzoneDataToBeMovedPtr_m = data; }
  bool isZoneInitialized() const { return zoneInitialized_m; }
  void setZoneInitialized();
  void setZoneExistedBeforeInit(bool value);

  static void printHeader();
  void printMe() const;
  static const char* typeToString(ProzoneType type);

 private:
  void fetchYourProzoneAddress();

  std::uint32_t id_m;
  std::uint32_t size_m;
  ProzoneType type_m;
  bool useCapability_m;
  void* prozoneAddress_m;
  ProzoneClient* nextClientPtr_m;
  TempProzoneDataToBeMoved* tempProzoneDataToBeMovedPtr_m;
  bool zoneExistedBeforeInit_m;
  bool zoneInitialized_m;
};

// The process-wide list of clients, kept in the order the manager serves
// them: by type, then by address.
class ProzoneClientListHandler {
 public:
  static constexpr std::uint16_t maxNbrOfClients = 99;

  // false when the list is full.
  bool add(ProzoneClient* client);
  bool clientExists(std::uint32_t id) const { return getClient(id) != nullptr; }
  ProzoneClient* getClient(std::uint32_t id) const;
  ProzoneClient* getFirstClient() const;
  ProzoneClient* getNextClient(const ProzoneClient* client) const { return client->getNextClient(); }
  ProzoneClient* getFirstClientOfType(ProzoneClient::ProzoneType type) const;
  // The next client when it has the same type, else null.
  ProzoneClient* getNextClientOfType(const ProzoneClient* client) const;
  std::uint16_t count() const;
  // Forgets every client (the objects stay where they are).
  static void reset();
  void printMe() const;
};

#endif
