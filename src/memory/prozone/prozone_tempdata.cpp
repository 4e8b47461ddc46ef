/*
 * Keeps the waiting-data list as a singly linked stack whose head and count live at file scope, so
 * every TempProzoneDataListHandler object works on the same list. Each element owns a heap copy of
 * the bytes, made when the element is built. moveOutTempDataPtr hands that copy over and leaves
 * the element owning nothing, so deleting the element afterwards leaves the copy alone.
 */
#include "memory/prozone/prozone_tempdata.h"

#include <cstring>

namespace {

// The process-wide list: plain data, so that no static constructor is needed.
TempProzoneDataListElement* firstElementPtr = nullptr;
std::uint32_t nbrOfElements = 0;

}  // namespace

TempProzoneDataToBeMoved::TempProzoneDataToBeMoved(const void* address, std::uint32_t size)
    : memPtr(new unsigned char[size]), size(size) {
  // For a size of 0 the copy is skipped, so address is not read; new[] still gives an empty block.
  if (size != 0) std::memcpy(memPtr, address, size);
}

TempProzoneDataToBeMoved::~TempProzoneDataToBeMoved() { delete[] memPtr; }

TempProzoneDataListElement::TempProzoneDataListElement(const void* address, std::uint32_t size,
                                                       std::uint32_t clientId)
    : tempDataPtr(new TempProzoneDataToBeMoved(address, size)), clientId(clientId), nextElement(nullptr) {}

TempProzoneDataListElement::~TempProzoneDataListElement() { delete tempDataPtr; }

TempProzoneDataToBeMoved* TempProzoneDataListElement::moveOutTempDataPtr() {
  TempProzoneDataToBeMoved* data = tempDataPtr;
  tempDataPtr = nullptr;
  return data;
}

void TempProzoneDataListHandler::add(TempProzoneDataListElement* element) {
  // New elements go in front, so findClientInList meets the latest one for an id first.
  element->setNextElement(firstElementPtr);
  firstElementPtr = element;
  ++nbrOfElements;
}

TempProzoneDataListElement* TempProzoneDataListHandler::findClientInList(std::uint32_t clientId) const {
  for (TempProzoneDataListElement* e = firstElementPtr; e != nullptr; e = e->getNextElement()) {
    if (e->getClientId() == clientId) return e;
  }
  return nullptr;
}

void TempProzoneDataListHandler::cleanUp() {
  while (firstElementPtr != nullptr) {
    TempProzoneDataListElement* next = firstElementPtr->getNextElement();
    delete firstElementPtr;
    firstElementPtr = next;
  }
  // The count is reset together with the list; add is the only thing that raises it.
  nbrOfElements = 0;
}

std::uint32_t TempProzoneDataListHandler::count() const { return nbrOfElements; }
