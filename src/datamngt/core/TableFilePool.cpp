/*
 * Keeps read-only table files open per owner, in a vector ordered by last use, and serves record
 * reads from a read-ahead buffer per file. file() and readAhead() both bring the owner's entry to
 * the front through toFront. file() opens a new entry when none exists and drops the last one when
 * the pool is full. readFrom refills the buffer and keeps its tail when the next read continues
 * where it ended.
 */
#include "datamngt/core/TableFilePool.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/fshost/fs_heads.h"
#include "platform/fshost/fs_links.h"

bool CTableFilePool::toFront(const void* owner) {
  if (!files_m.empty() && files_m.front().owner == owner) return true;
  auto it = std::find_if(files_m.begin(), files_m.end(), [owner](const Entry& e) { return e.owner == owner; });
  if (it == files_m.end()) return false;
  // rotate moves the found entry to the front and shifts the ones before it back by one, keeping
  // their order.
  std::rotate(files_m.begin(), it, it + 1);
  return true;
}

CDmFile* CTableFilePool::file(const void* owner, const char* name) {
  if (toFront(owner)) {
    // The caller may move the file, so its position is marked unknown and the next refill seeks
    // instead of trusting it.
    files_m.front().position = -1;
    return files_m.front().file.get();
  }
  std::unique_ptr<CDmFile> opened(new CDmFile(name, FS_O_RDONLY));
  if (!opened->isOpen()) return nullptr;
  // The back entry is the least recently used; destroying it closes its file through the
  // unique_ptr.
  if (files_m.size() >= maxOpen) files_m.pop_back();
  files_m.insert(files_m.begin(), Entry{owner, std::move(opened), {}, 0, 0, 0, -1});
  return files_m.front().file.get();
}

bool CTableFilePool::readAhead(const void* owner, long offset, char* dst, unsigned len) {
  if (!toFront(owner)) return false;
  Entry& e = files_m.front();
  const auto have = [&e, offset, len] {
    return offset >= e.aheadAt && offset + static_cast<long>(len) <= e.aheadAt + static_cast<long>(e.ahead.size());
  };
  // A change counted by the file layer since the buffer was filled discards the buffer, even when
  // the bytes asked for lie inside it.
  if (e.aheadChanges != fsChangeCount() || !have()) {
    readFrom(e, offset, len);
    if (!have()) return false;
  }
  std::memcpy(dst, e.ahead.data() + (offset - e.aheadAt), len);
  return true;
}

void CTableFilePool::readFrom(Entry& e, long offset, unsigned len) {
  const long end = e.aheadAt + static_cast<long>(e.ahead.size());
  const bool unchanged = e.aheadChanges == fsChangeCount();
  // A record that starts in what was read and runs past its end: the walk
  // goes on, and the bytes already read stay.
  const bool follows = unchanged && !e.ahead.empty() && offset >= e.aheadAt && offset <= end;
  e.window = follows ? std::min(2 * e.window, maxAheadBytes) : aheadBytes;
  // Bytes are kept only when the file stands right after the buffer. For example, with a buffer of
  // 16384 bytes at 0 and a record at 16300: 84 bytes move to the front, the window doubles to
  // 32768, and 32684 bytes are read from 16384.
  const std::size_t keep = follows && e.position == end ? static_cast<std::size_t>(end - offset) : 0;
  if (keep != 0) std::memmove(e.ahead.data(), e.ahead.data() + (offset - e.aheadAt), keep);
  e.ahead.resize(std::max<std::size_t>(std::max(e.window, len), keep));
  const long from = offset + static_cast<long>(keep);
  // When the pool itself left the file at from, the seek is skipped.
  const bool placed = unchanged && e.position == from;
  const int n = placed || e.file->seek(from, FsFile::begin) == from
                    ? e.file->read(e.ahead.data() + keep, static_cast<unsigned>(e.ahead.size() - keep))
                    : -1;
  // A short read leaves only the kept bytes plus what arrived. A failed seek or read (n = -1)
  // marks the position unknown.
  e.ahead.resize(keep + (n > 0 ? static_cast<std::size_t>(n) : 0));
  e.position = n >= 0 ? from + n : -1;
  e.aheadAt = offset;
  e.aheadChanges = fsChangeCount();
}

void CTableFilePool::close(const void* owner) {
  files_m.erase(std::remove_if(files_m.begin(), files_m.end(), [owner](const Entry& e) { return e.owner == owner; }),
                files_m.end());
}

void CTableFilePool::closeAll() { files_m.clear(); }
