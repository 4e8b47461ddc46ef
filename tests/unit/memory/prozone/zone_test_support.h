// What the zone's tests and the memory set-up's tests share: a scratch
// directory, the zone file's bytes as the disk holds them, and the pattern of
// an ERROR RECORD on standard error.
#ifndef KELDO_TESTS_UNIT_MEMORY_PROZONE_ZONE_TEST_SUPPORT_H
#define KELDO_TESTS_UNIT_MEMORY_PROZONE_ZONE_TEST_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zone_test {

// A new directory under TMPDIR (testsupport::makeScratchDir), removed with
// all it holds when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_m; }
  std::string file(const std::string& name) const { return path_m + "/" + name; }
  // The names in the directory, sorted.
  std::vector<std::string> names() const;

 private:
  std::string path_m;
};

std::vector<unsigned char> readFile(const std::string& path);
// A little-endian word of bytes at offset.
std::uint32_t wordAt(const std::vector<unsigned char>& bytes, std::size_t offset);

// The CRC-32 table as hardware_init builds it, then a new zone backed by path.
void startZone(const std::string& path);

// An ERROR RECORD of the early log on standard error with this number and user.
std::string recordPattern(std::uint32_t number, const char* user);

}  // namespace zone_test

#endif
