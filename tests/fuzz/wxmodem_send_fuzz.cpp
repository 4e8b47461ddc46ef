// The WXModem sender against any peer: the input's first byte chooses the
// source, a file or a stretch of host memory of (byte / 2) * 5 bytes (0 to
// 635, up to five blocks, mostly ending in a short one); the rest is what the
// peer answers. Every frame sent must be a block of the source, filled up
// with SUB: nothing outside it is ever read (the sanitizer sees the memory's
// heap block end with it) or sent.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "nodefs/WXModem.h"

namespace {

constexpr std::size_t BLOCK = 128;

// The checks are no code under test: libFuzzer need not trace them.
__attribute__((no_sanitize("coverage"))) void checkFrames(const std::string& padded) {
  const std::string& line = fz::lineOutput();
  const std::size_t blocks = padded.size() / BLOCK;
  unsigned char body[BLOCK + 4];
  for (std::size_t at = 0; (at = line.find("\x16\x16\x01", at)) != std::string::npos;) {
    at += 3;
    std::size_t got = 0;
    for (; got < sizeof body && at < line.size(); ++got) {
      unsigned char c = static_cast<unsigned char>(line[at++]);
      if (c == 0x10 && at < line.size()) c = static_cast<unsigned char>(line[at++] - 0x40);
      body[got] = c;
    }
    const std::size_t n = body[0];
    if (got != sizeof body || n < 1 || n > blocks || std::memcmp(body + 2, padded.data() + (n - 1) * BLOCK, BLOCK) != 0)
      std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  fz::setUp();
  fz::freshNodeRoot();
  std::string source(static_cast<std::size_t>(data[0] / 2) * 5, '\0');
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<char>(i * 7 + 0x10);
  fz::lineFrom(data + 1, size - 1);
  if (data[0] % 2 == 0) {
    fz::writeFile("root/source", reinterpret_cast<const std::uint8_t*>(source.data()), source.size());
    wxm_snd_file("source", 0, 0);
  } else {
    // A heap block of the source's size exactly.
    char* memory = static_cast<char*>(std::malloc(source.empty() ? 1 : source.size()));
    std::memcpy(memory, source.data(), source.size());
    wxm_snd_file(nullptr, reinterpret_cast<std::uintptr_t>(memory), source.size());
    std::free(memory);
  }
  std::string padded = source;
  padded.resize((source.size() + BLOCK - 1) / BLOCK * BLOCK, '\x1A');
  checkFrames(padded);
  fz::endInput();
  return 0;
}
