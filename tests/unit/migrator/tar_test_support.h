// Helpers of the tar tests. Each test runs in a fresh temporary directory
// (its working directory) with umask 022 and tracing on, so that the tar
// module's messages can be read back from "trc.log".
#ifndef KELDO_TESTS_UNIT_MIGRATOR_TAR_TEST_SUPPORT_H
#define KELDO_TESTS_UNIT_MIGRATOR_TAR_TEST_SUPPORT_H

#include <gtest/gtest.h>
#include <sys/types.h>

#include <filesystem>
#include <string>

namespace tt {

// One hand-made header with a correct checksum: V7 fields, the typeflag,
// and for ustar the magic "ustar\0" and the prefix field.
struct Hdr {
  std::string name;
  char type = '0';
  unsigned long long size = 0;
  unsigned mode = 0644;
  std::string linkName;
  std::string magic;   // "" none, "ustar" POSIX, "gnu" GNU's "ustar  \0"
  std::string prefix;  // ustar prefix field
  std::string sizeField;  // when set, the 12 bytes of the size field as given
  bool signedSum = false;  // checksum summed over signed bytes
};
std::string header(const Hdr& h);
// The data of an entry padded to whole records.
std::string data(const std::string& bytes);
// A header and its data.
std::string entry(const Hdr& h, const std::string& bytes);
std::string fileEntry(const std::string& name, const std::string& bytes);
std::string dirEntry(const std::string& name);
std::string endRecord();
// A pax 'x' header with its records, and a GNU long-name ('L') or long
// link-name ('K') header.
std::string paxEntry(const std::string& records);
std::string paxRecord(const std::string& key, const std::string& value);
std::string longNameEntry(const std::string& name, char type = 'L');

void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);
bool exists(const std::string& path);  // without following a final link
mode_t modeOf(const std::string& path);
void makeDirs(const std::string& path);
// Every file and directory below root, as "d path" and "f path bytes-hash", sorted.
std::string treeListing(const std::string& root);

class TarTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Everything the tar module traced since the test started.
  static std::string trace();
  // The archive of dir written by tarDirect (the test fails when the result is not 0).
  static std::string archiveOf(const std::string& dir);
  // untarDirect of an archive held in bytes into dir.
  static int unpack(const std::string& bytes, const std::string& dir);

  std::filesystem::path dir_;
  std::filesystem::path old_;
  mode_t oldMask_ = 0;
};

}  // namespace tt

#endif
