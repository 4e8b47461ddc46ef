/*
 * Hands out a file's characters from 4096-byte blocks; the end or a failed read returns 0, and
 * only the first failure is kept.
 */
#include "debug/dml/DmLexReader.h"

#include "platform/fsapi/File.h"
#include "platform/fshost/fs_error_text.h"

namespace {

constexpr unsigned blockSize = 4096;

}  // namespace

// The last block stays in memory, so stepping back never needs the file.
char CDmLexReader_File::getChar() {
  if (next_m == block_m.size()) {
    char buffer[blockSize];
    const int got = file_m->read(buffer, blockSize);
    if (got <= 0) {
      if (got < 0 && failure_m == 0) failure_m = fsIoFailure(got);
      atEnd_m = true;
      return 0;
    }
    // After a refill, index 0 holds the previous block's last character, so unGetChar can still
    // step back across the block edge.
    const std::size_t keep = block_m.empty() ? 0 : 1;
    block_m.erase(0, block_m.size() - keep);
    block_m.append(buffer, static_cast<std::size_t>(got));
    next_m = keep;
  }
  atEnd_m = false;
  return block_m[next_m++];
}

void CDmLexReader_File::unGetChar() {
  if (atEnd_m || next_m == 0) return;
  --next_m;
}
