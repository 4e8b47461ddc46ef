// The table files a database keeps open for reading between calls: a table
// read record by record (cache misses of a walk, the consistency checks, the
// rules' copies) opens its file once, not once per record. The pool is
// bounded; beyond the bound the least recently used file is closed first. A
// table's file is closed when the table is dropped, renamed or deleted and
// after its cached records are written back, and every file at database
// close. A write through another descriptor that gives the file a new inode
// (the break of a hard link) moves the pooled descriptor with it: the file
// layer does that for every descriptor opened by the same name.
#ifndef KELDO_DATAMNGT_CORE_TABLEFILEPOOL_H
#define KELDO_DATAMNGT_CORE_TABLEFILEPOOL_H

#include <cstddef>
#include <memory>
#include <vector>

#include "datamngt/core/DmFile.h"

class CTableFilePool {
 public:
  static constexpr std::size_t maxOpen = 64;

  CTableFilePool() = default;
  CTableFilePool(const CTableFilePool&) = delete;
  CTableFilePool& operator=(const CTableFilePool&) = delete;

  // The open read-only file of owner's table file name: from the pool, or
  // opened as CDmFile(name, option) opens, with its reports; null when that
  // open failed.
  CDmFile* file(const void* owner, const char* name);
  void close(const void* owner);
  void closeAll();
  std::size_t openCount() const { return files_m.size(); }

 private:
  struct Entry {
    const void* owner;
    std::unique_ptr<CDmFile> file;
  };
  std::vector<Entry> files_m;  // most recently used first
};

#endif
