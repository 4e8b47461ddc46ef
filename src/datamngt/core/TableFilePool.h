// The table files a database keeps open for reading between calls: a table
// read record by record (cache misses of a walk, the consistency checks, the
// rules' copies) opens its file once, not once per record. The pool is
// bounded; beyond the bound the least recently used file is closed first. A
// table's file is closed when the table is dropped, renamed or deleted and
// after its cached records are written back, and every file at database
// close. A write through another descriptor that gives the file a new inode
// (the break of a hard link) moves the pooled descriptor with it: the file
// layer does that for every descriptor opened by the same name.
//
// Records are read ahead: a read that misses takes aheadBytes from its
// offset on, and the next ones come from there while no file changed
// through the file layer since (fsChangeCount). A miss at a record that
// starts in what the last read brought (a walk through the table) keeps
// those bytes and reads on from there: twice the last amount, up to
// maxAheadBytes, without a seek while the pool alone moved the file.
#ifndef KELDO_DATAMNGT_CORE_TABLEFILEPOOL_H
#define KELDO_DATAMNGT_CORE_TABLEFILEPOOL_H

#include <cstddef>
#include <memory>
#include <vector>

#include "datamngt/core/DmFile.h"

class CTableFilePool {
 public:
  static constexpr std::size_t maxOpen = 64;
  static constexpr unsigned aheadBytes = 16 * 1024;
  static constexpr unsigned maxAheadBytes = 64 * 1024;

  CTableFilePool() = default;
  CTableFilePool(const CTableFilePool&) = delete;
  CTableFilePool& operator=(const CTableFilePool&) = delete;

  // The open read-only file of owner's table file name: from the pool, or
  // opened as CDmFile(name, option) opens, with its reports; null when that
  // open failed. The caller may move the file.
  [[nodiscard]] CDmFile* file(const void* owner, const char* name);
  // The len bytes at offset of owner's pooled file, from what was read
  // ahead; false when owner has no file in the pool or the file ends first
  // (nothing copied then).
  [[nodiscard]] bool readAhead(const void* owner, long offset, char* dst, unsigned len);
  void close(const void* owner);
  void closeAll();
  [[nodiscard]] std::size_t openCount() const { return files_m.size(); }

 private:
  struct Entry {
    const void* owner;
    std::unique_ptr<CDmFile> file;
    std::vector<char> ahead;
    long aheadAt;
    unsigned long aheadChanges;  // fsChangeCount when read
    unsigned window;             // bytes the last miss asked for
    long position;               // where the file stands, -1 unknown
  };
  // Whether owner has a file in the pool, which then comes first.
  [[nodiscard]] bool toFront(const void* owner);
  // What was read ahead replaced by what lies at offset on (len at least).
  static void readFrom(Entry& e, long offset, unsigned len);

  std::vector<Entry> files_m;  // most recently used first
};

#endif
