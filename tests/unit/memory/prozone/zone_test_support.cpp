/*
 * Provides shared helpers for the zone tests: a scratch directory that deletes itself, whole-file
 * reads, little-endian words taken from those bytes, zone start-up and a regex for an error
 * record. TempDir owns its path from construction to destruction, and names() lists what the tests
 * left in it. startZone builds the CRC table with mk_crc32_table first, and only then calls
 * prozone_init on the given file.
 */
#include "unit/memory/prozone/zone_test_support.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "memory/prozone/prozone.h"
#include "platform/common/crc.h"
#include "test_files.h"

namespace zone_test {

namespace {

// This is the polynomial that startZone passes to mk_crc32_table, together with crc32_hw.
constexpr std::uint32_t crc32Poly = 0x04C11DB7;

}  // namespace

TempDir::TempDir() : path_m(testsupport::makeScratchDir("memsetup_")) {}

TempDir::~TempDir() {
  // An empty path is skipped, so nothing is removed for a directory that was never made.
  if (!path_m.empty()) testsupport::removeScratchDir(path_m);
}

std::vector<std::string> TempDir::names() const {
  std::vector<std::string> all;
  // A directory that cannot be opened gives an empty list. "." and ".." are dropped, and the sort
  // makes the result independent of readdir's order.
  if (DIR* dir = opendir(path_m.c_str())) {
    while (dirent* e = readdir(dir)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") all.push_back(name);
    }
    closedir(dir);
  }
  std::sort(all.begin(), all.end());
  return all;
}

std::vector<unsigned char> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // The file is read byte for byte in binary mode. A missing file gives an empty vector.
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::uint32_t wordAt(const std::vector<unsigned char>& bytes, std::size_t offset) {
  // A read past the end gives this fixed word instead of reading out of range. For example, with 6
  // bytes and offset 3, 3+4 > 6 returns it. Bytes 78 56 34 12 give 0x12345678.
  if (offset + 4 > bytes.size()) return 0xDEADBEEF;
  return std::uint32_t(bytes[offset]) | std::uint32_t(bytes[offset + 1]) << 8 | std::uint32_t(bytes[offset + 2]) << 16 |
         std::uint32_t(bytes[offset + 3]) << 24;
}

void startZone(const std::string& path) {
  mk_crc32_table(crc32Poly, crc32_hw);
  prozone_init(0, 256, 32, 0, path.c_str());
}

std::string recordPattern(std::uint32_t number, const char* user) {
  // Each ".*" lets any text stand between the fields. For example, (7, "memm") gives "ERROR
  // RECORD.*error type *:7.*user name *:memm".
  return "ERROR RECORD.*error type *:" + std::to_string(number) + ".*user name *:" + user;
}

}  // namespace zone_test
