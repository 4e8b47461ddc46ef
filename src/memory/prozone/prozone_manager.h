// The class layer's manager: an empty object over the process-wide state
// (the two zone allocators, whether init has run). Any code that needs the
// manager constructs one; the first construction builds the zone allocators
// and places the resizable table (common-area flag 297).
//
// The manager sits below the memory manager, whose reset-safe memory holds
// data that must survive a rebuild of the zone; the memory set-up installs
// the hooks that reach it (prozone_set_memmngt_hooks).
#ifndef KELDO_MEMORY_PROZONE_PROZONE_MANAGER_H
#define KELDO_MEMORY_PROZONE_PROZONE_MANAGER_H

#include <cstdint>

#include "memory/prozone/prozone_allocator.h"

// A named buffer of the memory manager's reset-safe memory and the word
// positions (in bytes) of its allocator's and its data block's addresses.
class resetSafeMemDataAttributes {
 public:
  resetSafeMemDataAttributes(const char* name, std::uint32_t allocatorBytePosition, std::uint32_t ctxtBytePosition)
      : rsName_m(name), allocatorBytePosition_m(allocatorBytePosition), ctxtBytePosition_m(ctxtBytePosition) {}
  const char* getRsName() const { return rsName_m; }
  std::uint32_t getAllocatorBytePosition() const { return allocatorBytePosition_m; }
  std::uint32_t getCtxtBytePosition() const { return ctxtBytePosition_m; }

 private:
  const char* rsName_m;
  std::uint32_t allocatorBytePosition_m;
  std::uint32_t ctxtBytePosition_m;
};

struct ProzoneMemMngtHooks {
  // Copies the buffer out and queues it for the client: 1 when queued.
  int (*recoverData)(const resetSafeMemDataAttributes& attributes, std::uint32_t clientId);
  // Whether the ordinary reset-safe memory has an area of this name, and its length.
  bool (*rsAreaLength)(std::uint32_t id, std::uint32_t& length);
};
// Without hooks no data is found and no area is known.
void prozone_set_memmngt_hooks(const ProzoneMemMngtHooks& hooks);
// Through the installed hook; false without one.
bool prozone_rs_area_length(std::uint32_t id, std::uint32_t& length);

class ProzoneManager {
 public:
  ProzoneManager();

  // Reconciles the zone with the clients: fixed, clear-on-resize, then
  // resizable zones; then the waiting data is dropped and init is done.
  void init();
  // Moves the resizable table into place; when data was found to carry over
  // or the memory manager's areas changed, backs the fixed areas up and
  // frees "MMM1" and beyond: 1, else 0.
  int earlyInit();
  bool initDone() const;
  // Deletes both zone allocators and forgets init (for tests).
  static void reset();

  // 0 with the zone's address, 1 when no zone has the id.
  int findAddressInExistingProzone(std::uint32_t id, void*& address);
  std::uint32_t getFreeMemorySize();
  void notifyClientUsesZone(const ProzoneClient& client);
  void invalidateZone(const ProzoneClient& client);
  bool isFixedSizeMemoryOverlappingResizableMem(unsigned char*& lowestFixedAddress);
  void clearMMM1ZoneAndBeyond();
  int recoverDataFromMemmngt(const resetSafeMemDataAttributes& attributes, std::uint32_t clientId);
  int copyOutDHCPandVMACdataFromResetSafeMemory();

  ProzoneFixedSizeAllocator* fixedSizeAllocator() const;
  ProzoneResizableAllocator* resizableAllocator() const;
  // The trace flow "PROZ" (0 before init).
  static std::uint32_t traceFlowId();
};

#endif
