// The WXModem receiver against any sender: the input's first byte chooses
// the target, the file "in" of a fresh node root or a stretch of host memory
// of (byte / 2) * 50 bytes (0 to 6350, mostly not a whole number of blocks);
// the rest is what the peer sends. Nothing is written outside the memory (the
// sanitizer sees its heap block end with it), and a file transfer leaves
// nothing in the root but the file it received.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz_support.h"
#include "nodefs/WXModem.h"

namespace {

void checkRoot(const std::string& root) {
  for (const auto& entry : std::filesystem::directory_iterator(root))
    if (entry.path().filename() != "in") std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  fz::setUp();
  const std::string root = fz::freshNodeRoot();
  fz::lineFrom(data + 1, size - 1);
  if (data[0] % 2 == 0) {
    wxm_rcv_file("in", 0, 0);
    checkRoot(root);
    fz::endInput();
    return 0;
  }
  const std::size_t room = static_cast<std::size_t>(data[0] / 2) * 50;
  // A heap block of the room's size exactly.
  void* memory = std::malloc(room == 0 ? 1 : room);
  wxm_rcv_file(nullptr, reinterpret_cast<std::uintptr_t>(memory), room);
  std::free(memory);
  return 0;
}
