// The engine's archive steps: the input container found and cleaned, the CDE
// archive unpacked without its key material, the output archive written.
#include <string>
#include <vector>

#include "migrator/MigrDmTar.h"
#include "unit/migrator/tar_test_support.h"

namespace {

using tt::dirEntry;
using tt::endRecord;
using tt::exists;
using tt::fileEntry;
using tt::longNameEntry;
using tt::paxEntry;
using tt::paxRecord;
using tt::readFile;
using tt::writeFile;

class DmTar : public tt::TarTest {};

TEST_F(DmTar, TheContainerIsTheParentOfTheFirstDmFound) {
  writeFile("in.tar", dirEntry("a/") + dirEntry("a/b/") + dirEntry("a/b/dm/") +
                          fileEntry("a/b/dm/BU_EOT_CHECKSUM_FILE", "sum") + fileEntry("a/b/dm/T", "t") +
                          fileEntry("a/b/config", "version=A3.300") + endRecord());
  MigrDmTar tar;
  std::string container;
  ASSERT_EQ(0, tar.extractFromTar("in.tar", "base", container));
  EXPECT_EQ("base/a/b", container);
  EXPECT_FALSE(exists("base/a/b/dm/BU_EOT_CHECKSUM_FILE"));
  EXPECT_EQ("t", readFile("base/a/b/dm/T"));
}

TEST_F(DmTar, InputsThatHoldNoContainerFail) {
  const struct {
    const char* title;
    std::string bytes;
  } cases[] = {
      {"no dm", dirEntry("x/") + fileEntry("x/config", "v") + endRecord()},
      {"dm a file", fileEntry("dm", "v") + endRecord()},
      {"name leaving the base", dirEntry("dm/") + fileEntry("../evil", "e") + endRecord()},
      {"cut inside a file", dirEntry("dm/") + fileEntry("dm/T", std::string(2000, 'x')).substr(0, 1024)},
      {"random bytes", std::string(2048, '\x5a')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    writeFile("in.tar", c.bytes);
    MigrDmTar tar;
    std::string container;
    EXPECT_EQ(1, tar.extractFromTar("in.tar", "base", container));
    EXPECT_FALSE(exists("evil"));
  }
}

// Names whose base name begins with "key" never reach the disk; everything
// around them arrives whole, so the filter walked the same records as the
// reader.
TEST_F(DmTar, KeyEntriesAreLeftOutOfTheCdeArchive) {
  const std::string longName = std::string(120, 'd') + "/key_long";
  const std::string archive =
      fileEntry("CDMG0001.txt", "mg") + fileEntry("key1", std::string(700, 'k')) + dirEntry("sub/") +
      fileEntry("sub/keyA", "k") + fileEntry("sub/monkey", "m") + longNameEntry(longName) +
      fileEntry("ignored", std::string(600, 'k')) + paxEntry(paxRecord("path", "key2") + paxRecord("size", "1500")) +
      fileEntry("pax", std::string(1500, 'k')) + dirEntry("keys/") + fileEntry("CDT10001.txt", "dt") + endRecord();
  writeFile("cde.tar", archive);
  MigrDmTar tar;
  ASSERT_EQ(0, tar.extractFromTarFile("cde.tar", "cde"));
  EXPECT_EQ(
      "d sub\n"
      "f CDMG0001.txt 2 " + std::to_string(std::hash<std::string>()("mg")) + "\n"
      "f CDT10001.txt 2 " + std::to_string(std::hash<std::string>()("dt")) + "\n"
      "f sub/monkey 1 " + std::to_string(std::hash<std::string>()("m")) + "\n",
      tt::treeListing("cde"));
}

TEST_F(DmTar, ACdeArchiveCutInsideAKeyEntryFails) {
  writeFile("cde.tar", fileEntry("CDMG0001.txt", "mg") + fileEntry("key1", std::string(2000, 'k')).substr(0, 1024));
  MigrDmTar tar;
  EXPECT_EQ(1, tar.extractFromTarFile("cde.tar", "cde"));
  EXPECT_FALSE(exists("cde/key1"));
}

TEST_F(DmTar, RefusedCdeArchivesFail) {
  const std::string cases[] = {
      fileEntry("../evil", "e") + endRecord(),
      std::string(1024, '\x33'),
  };
  for (const std::string& bytes : cases) {
    writeFile("cde.tar", bytes);
    MigrDmTar tar;
    EXPECT_EQ(1, tar.extractFromTarFile("cde.tar", "cde"));
    EXPECT_FALSE(exists("evil"));
  }
  MigrDmTar tar;
  EXPECT_EQ(1, tar.extractFromTarFile("missing.tar", "cde"));
}

TEST_F(DmTar, TheOutputArchiveIsWholeOrAbsent) {
  tt::makeDirs("c/dm");
  writeFile("c/config", "version=A3.500");
  writeFile("c/dm/T", "t");
  MigrDmTar tar;
  ASSERT_EQ(0, tar.createDmTar("out.tar", "c"));
  std::string container;
  ASSERT_EQ(0, tar.extractFromTar("out.tar", "back", container));
  EXPECT_EQ(tt::treeListing("c"), tt::treeListing("back"));
  EXPECT_EQ(1, tar.createDmTar("nodir/out.tar", "c"));
  EXPECT_FALSE(exists("nodir"));
  EXPECT_EQ(1, tar.createDmTar("out2.tar", "missing"));
  EXPECT_FALSE(exists("out2.tar"));
}

}  // namespace
