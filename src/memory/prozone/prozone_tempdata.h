// Data waiting to move into a zone while the class layer rebuilds the
// reset-safe zone: copies on the heap, listed by the id of the client that
// will take them. The list lives from the manager's earlyInit to the end of
// its init.
#ifndef KELDO_MEMORY_PROZONE_PROZONE_TEMPDATA_H
#define KELDO_MEMORY_PROZONE_PROZONE_TEMPDATA_H

#include <cstdint>

class TempProzoneDataToBeMoved {
 public:
  // Copies size bytes from address into a new heap block.
  TempProzoneDataToBeMoved(const void* address, std::uint32_t size);
  ~TempProzoneDataToBeMoved();
  TempProzoneDataToBeMoved(const TempProzoneDataToBeMoved&) = delete;
  TempProzoneDataToBeMoved& operator=(const TempProzoneDataToBeMoved&) = delete;
  void* getMemPtr() const { return memPtr; }
  std::uint32_t getSize() const { return size; }

 private:
  unsigned char* memPtr;
  std::uint32_t size;
};

class TempProzoneDataListElement {
 public:
  TempProzoneDataListElement(const void* address, std::uint32_t size, std::uint32_t clientId);
  ~TempProzoneDataListElement();
  TempProzoneDataListElement(const TempProzoneDataListElement&) = delete;
  TempProzoneDataListElement& operator=(const TempProzoneDataListElement&) = delete;
  // Hands the waiting data over; the element no longer owns it.
  TempProzoneDataToBeMoved* moveOutTempDataPtr();
  TempProzoneDataToBeMoved* getTempDataPtr() const { return tempDataPtr; }
  std::uint32_t getClientId() const { return clientId; }
  TempProzoneDataListElement* getNextElement() const { return nextElement; }
  void setNextElement(TempProzoneDataListElement* next) { nextElement = next; }

 private:
  TempProzoneDataToBeMoved* tempDataPtr;
  std::uint32_t clientId;
  TempProzoneDataListElement* nextElement;
};

// The process-wide list of waiting data.
class TempProzoneDataListHandler {
 public:
  // Puts the element first; the list owns it.
  void add(TempProzoneDataListElement* element);
  // The first element with that id (the one added last), or null.
  TempProzoneDataListElement* findClientInList(std::uint32_t clientId) const;
  // Deletes every element.
  void cleanUp();
  std::uint32_t count() const;
};

#endif
