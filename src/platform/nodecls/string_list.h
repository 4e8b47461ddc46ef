// A fixed list of up to 40 short strings (127 characters each), read back in
// the order added.
#ifndef KELDO_PLATFORM_NODECLS_STRING_LIST_H
#define KELDO_PLATFORM_NODECLS_STRING_LIST_H

class C_StringList {
 public:
  static constexpr int maxEntries = 40;
  static constexpr int entrySize = 128;  // 127 characters and the terminator

  // The 40 buffers come from XAPI general memory.
  C_StringList();
  C_StringList(const C_StringList& other);
  C_StringList& operator=(const C_StringList& other);
  ~C_StringList();

  // -1 when the list is full; a longer string keeps its first 127 characters.
  int add(const char* str);
  // The next entry in the order added; null when all have been read.
  const char* getNext();
  void reset() { getPtr = 0; }
  void clear();

 private:
  char* ptr[maxEntries];
  int addPtr = 0;  // number of entries
  int getPtr = 0;  // read position
};

#endif
