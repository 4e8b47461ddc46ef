// An area of the class layer: the clients of one kind and the zone
// allocator that serves them. Preparing an area gives every client of its
// kind a zone of the size it asks for.
#ifndef KELDO_MEMORY_PROZONE_PROZONE_AREA_H
#define KELDO_MEMORY_PROZONE_PROZONE_AREA_H

#include "memory/prozone/prozone_allocator.h"
#include "memory/prozone/prozone_client.h"

class ProzoneArea {
 public:
  enum ProzoneState { notExist = 0, sizeNotEqual = 1, sizeEqual = 2 };

  ProzoneArea(ProzoneAllocator* allocator, ProzoneClient::ProzoneType type)
      : prozAllocatorPtr_m(allocator), prozType_m(type) {}
  virtual ~ProzoneArea() = default;
  ProzoneArea(const ProzoneArea&) = delete;
  ProzoneArea& operator=(const ProzoneArea&) = delete;

  virtual void cleanUpZonesMarkedForDeletion();
  virtual void prepare();

 protected:
  ProzoneAllocator* prozAllocatorPtr_m;
  ProzoneClient::ProzoneType prozType_m;

 private:
  ProzoneState stateOf(ProzoneClient& client);
};

class ProzoneFixedSizeArea : public ProzoneArea {
 public:
  explicit ProzoneFixedSizeArea(ProzoneFixedSizeAllocator* allocator)
      : ProzoneArea(allocator, ProzoneClient::fixedSize), fixed_m(allocator) {}
  // A client for every fixed area that has none.
  void constructMissingClients();
  // Resizable clients take the data waiting for them, or their old fixed area's.
  void recoverFromFixedArea();

 private:
  ProzoneFixedSizeAllocator* fixed_m;
};

class ProzoneClearOnResizeArea : public ProzoneArea {
 public:
  explicit ProzoneClearOnResizeArea(ProzoneAllocator* allocator)
      : ProzoneArea(allocator, ProzoneClient::clearOnResize) {}
};

class ProzoneResizableArea : public ProzoneArea {
 public:
  explicit ProzoneResizableArea(ProzoneResizableAllocator* allocator)
      : ProzoneArea(allocator, ProzoneClient::resizable), resizable_m(allocator) {}
  // Marks the zones no client asks for; all of them when a client has waiting data.
  void markUnusedZonesForDeletion();

 private:
  ProzoneResizableAllocator* resizable_m;
};

#endif
