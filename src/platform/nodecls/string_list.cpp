/*
 * Keeps 40 fixed buffers from XAPI general memory, filled in order by add and read in order by
 * getNext; addPtr counts the filled entries and getPtr is the read position, which reset and clear
 * rewind.
 */
#include "platform/nodecls/string_list.h"

#include <cstring>

#include "platform/xapi/xapi_memory.h"

namespace {

void copyEntry(char* dest, const char* src) {
  // strncpy writes no terminator when src has 127 or more characters, so the last byte is set by
  // hand.
  std::strncpy(dest, src, C_StringList::entrySize - 1);
  dest[C_StringList::entrySize - 1] = '\0';
}

}  // namespace

C_StringList::C_StringList() {
  for (char*& entry : ptr) {
    void* mem = nullptr;
    xm_getmem(entrySize, &mem);
    entry = static_cast<char*>(mem);
    // A failed allocation leaves the entry null; add returns -1 on reaching it, so the list holds
    // fewer than 40.
    if (entry != nullptr) entry[0] = '\0';
  }
}

// Delegates so that this copy gets its own buffers before the texts are copied into them.
C_StringList::C_StringList(const C_StringList& other) : C_StringList() { *this = other; }

C_StringList& C_StringList::operator=(const C_StringList& other) {
  if (this == &other) return *this;
  for (int i = 0; i < maxEntries; ++i) {
    if (ptr[i] != nullptr && other.ptr[i] != nullptr) copyEntry(ptr[i], other.ptr[i]);
  }
  addPtr = other.addPtr;
  // The copy is read from its first entry, whatever the source had already read.
  getPtr = 0;
  return *this;
}

C_StringList::~C_StringList() {
  for (char* entry : ptr) {
    if (entry != nullptr) xm_retmem(entry);
  }
}

int C_StringList::add(const char* str) {
  if (addPtr == maxEntries || ptr[addPtr] == nullptr) return -1;
  copyEntry(ptr[addPtr++], str);
  return 0;
}

const char* C_StringList::getNext() { return getPtr < addPtr ? ptr[getPtr++] : nullptr; }

void C_StringList::clear() {
  for (int i = 0; i < addPtr; ++i) ptr[i][0] = '\0';
  addPtr = 0;
  getPtr = 0;
}
