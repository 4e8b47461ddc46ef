#include <vector>

#include "datamngt/core/DmFile.h"
#include "datamngt/core/FileTable.h"
#include "platform/fshost/fs_heads.h"
#include "platform/fshost/fs_links.h"

// A hop opens its databases three times and its copy links their files: the
// headers and descriptors are read once while nothing writes the files.
int CFileTable::readHeadBlock(CDmFile& file, const char* name, std::vector<unsigned char>& block) {
  char* bytes = reinterpret_cast<char*>(block.data());
  const auto asked = static_cast<unsigned>(block.size());
  const int kept = fsKeptHead(name, bytes, asked);
  if (kept >= 0) return kept;
  const unsigned long changes = fsChangeCount();
  int error = 0;
  if (!file.open(name, FS_O_RDONLY, error)) return noHeadBlock;
  const int got = file.read(bytes, asked);
  if (got > 0) fsKeepHead(file.descriptor(), changes, bytes, asked, static_cast<unsigned>(got));
  return got;
}

namespace {

// Never destroyed: a table may still open while the process ends.
std::vector<unsigned char>& sharedHeadBlock() {
  static auto* const bytes = new std::vector<unsigned char>();
  return *bytes;
}
bool sharedHeadBlockHeld = false;

}  // namespace

CFileTable::CHeadBlock::CHeadBlock(std::size_t size) : bytes_m(&own_m) {
  if (!sharedHeadBlockHeld) {
    sharedHeadBlockHeld = true;
    bytes_m = &sharedHeadBlock();
  }
  bytes_m->resize(size);
}

CFileTable::CHeadBlock::~CHeadBlock() {
  if (bytes_m != &own_m) sharedHeadBlockHeld = false;
}
