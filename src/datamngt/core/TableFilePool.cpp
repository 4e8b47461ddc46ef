#include "datamngt/core/TableFilePool.h"

#include <algorithm>
#include <utility>

CDmFile* CTableFilePool::file(const void* owner, const char* name) {
  auto it = std::find_if(files_m.begin(), files_m.end(), [owner](const Entry& e) { return e.owner == owner; });
  if (it == files_m.begin() && it != files_m.end()) return it->file.get();
  if (it != files_m.end()) {
    std::rotate(files_m.begin(), it, it + 1);
    return files_m.front().file.get();
  }
  std::unique_ptr<CDmFile> opened(new CDmFile(name, FS_O_RDONLY));
  if (!opened->isOpen()) return nullptr;
  if (files_m.size() >= maxOpen) files_m.pop_back();
  files_m.insert(files_m.begin(), Entry{owner, std::move(opened)});
  return files_m.front().file.get();
}

void CTableFilePool::close(const void* owner) {
  files_m.erase(std::remove_if(files_m.begin(), files_m.end(), [owner](const Entry& e) { return e.owner == owner; }),
                files_m.end());
}

void CTableFilePool::closeAll() { files_m.clear(); }
