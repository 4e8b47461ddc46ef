// The engine's archive steps: the input container found and cleaned, the CDE
// archive unpacked without its key material, the output archive written.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "migrator/MigrDmTar.h"
#include "platform/fshost/fs_codes.h"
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

tt::Hdr linkTo(const std::string& name, const std::string& target) {
  tt::Hdr h;
  h.name = name;
  h.type = '1';
  h.linkName = target;
  return h;
}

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

// The input must prove it is whole, and each path below the base must fit
// the name field of the archive the container will be packed into (99
// characters, a directory's with its '/'), refused at its header.
TEST_F(DmTar, InputsThatCouldNotBePackedAgainOrAreCutFailWithTheReason) {
  const std::string head = dirEntry("dm/") + fileEntry("config", "version=A3.300");
  const std::string fits = "dm/" + std::string(96, 'f');
  const std::string deep = [] {
    std::string p;
    for (int i = 0; i < 1000; ++i) p += "d/";
    return p;
  }();
  const struct {
    const char* title;
    std::string bytes;
    int result;
    std::string failure;
  } cases[] = {
      {"whole", head + endRecord(), 0, ""},
      {"trailing zero records", head + endRecord() + endRecord() + endRecord(), 0, ""},
      {"no end record", head, 1, "archive truncated"},
      {"an entry after the end record", head + endRecord() + fileEntry("late", "l"), 1, "archive truncated"},
      {"cut inside a file", head + fileEntry("dm/T", std::string(2000, 'x')).substr(0, 1024), 1,
       "archive truncated"},
      {"99 characters", head + longNameEntry(fits) + fileEntry("x", "f") + endRecord(), 0, ""},
      {"100 characters", head + longNameEntry(fits + "g") + fileEntry("x", "f") + endRecord(), 1,
       "path longer than the 99 characters an archive name holds: " + fits + "g"},
      {"a directory of 99", head + longNameEntry(fits + "/") + dirEntry("x/") + endRecord(), 1,
       "path longer than the 99 characters an archive name holds: " + fits + "/"},
      {"deep", head + longNameEntry("dm/" + deep) + dirEntry("x/") + endRecord(), 1,
       "path longer than the 99 characters an archive name holds: dm/" + deep},
      // Nothing below the base is deeper than an archive's name field holds,
      // also beside the container.
      {"long beside the container",
       dirEntry("c/dm/") + longNameEntry(std::string(150, 'o')) + fileEntry("x", "o") + endRecord(), 1,
       "path longer than the 99 characters an archive name holds: " + std::string(150, 'o')},
      {"first entry too long", longNameEntry(std::string(100, 'p')) + fileEntry("x", "p") + head + endRecord(), 1,
       "path longer than the 99 characters an archive name holds: " + std::string(100, 'p')},
      {"unsafe", head + fileEntry("../evil", "e") + endRecord(), 1,
       "../evil: unsafe name (empty, or leaving the directory through \"..\")"},
      {"hard link to nothing", head + tt::header(linkTo("dm/L", "nowhere")) + endRecord(), 1,
       "dm/L: hard link to nowhere, no file the archive gave before"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    std::filesystem::remove_all("base");
    writeFile("in.tar", c.bytes);
    MigrDmTar tar;
    std::string container;
    EXPECT_EQ(c.result, tar.extractFromTar("in.tar", "base", container));
    EXPECT_EQ(c.failure, tar.failure());
  }
}

TEST_F(DmTar, PathsCountFromTheBase) {
  const std::string name = "sub/dm/" + std::string(92, 'f');
  writeFile("in.tar", dirEntry("sub/dm/") + longNameEntry(name) + fileEntry("x", "f") + endRecord());
  MigrDmTar tar;
  std::string container;
  EXPECT_EQ(0, tar.extractFromTar("in.tar", "base", container));
  EXPECT_EQ("base/sub", container);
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

// The names of every entry read, left out or not, for the caller to know what
// the archive held; an archive without its end record is not whole.
TEST_F(DmTar, TheCdeArchiveNamesItsEntriesAndMustEnd) {
  const std::string entries = fileEntry("CDMG0001.txt", "mg") + fileEntry("key1", "k") + dirEntry("sub/") +
                              paxEntry(paxRecord("path", "sub/key2")) + fileEntry("x", "k");
  writeFile("cde.tar", entries + endRecord());
  MigrDmTar tar;
  std::vector<std::string> names{"stale"};
  ASSERT_EQ(0, tar.extractFromTarFile("cde.tar", "cde", &names));
  EXPECT_EQ((std::vector<std::string>{"CDMG0001.txt", "key1", "sub/", "sub/key2"}), names);
  writeFile("cut.tar", entries);
  EXPECT_EQ(1, tar.extractFromTarFile("cut.tar", "cde2", &names));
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

// An unpack that failed says whose doing it was: the reader's refusals (an
// entry leaving the directory or over a FIFO, a damaged, cut or missing
// archive) give no host code, for the CDE step only logs them; a call the
// host refused (a write beyond the file-size limit, an open with no
// descriptor left) gives the host's code, named in the failure.
TEST_F(DmTar, TheCdeUnpackTellsTheHostsFailuresFromItsRefusals) {
  const std::string profile = fileEntry("CDMG0001.txt", std::string(700, 'm')) + endRecord();
  const struct {
    const char* title;
    std::string bytes;
    bool fifo;  // a FIFO at the entry's name
  } refusals[] = {
      {"leaving the directory", fileEntry("../evil", "e") + endRecord(), false},
      {"damaged", std::string(1024, '\x33'), false},
      {"cut", fileEntry("CDMG0001.txt", "mg"), false},
      {"over a FIFO", profile, true},
  };
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.title);
    std::filesystem::remove_all("cde");
    tt::makeDirs("cde");
    if (c.fifo) {
      ASSERT_EQ(0, ::mkfifo("cde/CDMG0001.txt", 0600));
    }
    writeFile("cde.tar", c.bytes);
    MigrDmTar tar;
    EXPECT_EQ(1, tar.extractFromTarFile("cde.tar", "cde"));
    EXPECT_EQ(0, tar.failureCode()) << tar.failure();
  }
  MigrDmTar tar;
  EXPECT_EQ(1, tar.extractFromTarFile("missing.tar", "cde"));
  EXPECT_EQ(0, tar.failureCode()) << tar.failure();

  std::filesystem::remove_all("cde");
  writeFile("cde.tar", profile);
  rlimit own{};
  ASSERT_EQ(0, ::getrlimit(RLIMIT_FSIZE, &own));
  const sighandler_t ownSignal = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = own;
  small.rlim_cur = 512;
  ASSERT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &small));
  const int written = tar.extractFromTarFile("cde.tar", "cde");
  ::setrlimit(RLIMIT_FSIZE, &own);
  ::signal(SIGXFSZ, ownSignal);
  EXPECT_EQ(1, written);
  EXPECT_EQ(-EFBIG, tar.failureCode());
  EXPECT_EQ("CDMG0001.txt: File too large", tar.failure());

  ASSERT_EQ(0, ::getrlimit(RLIMIT_NOFILE, &own));
  const int lowestFree = ::dup(0);
  ASSERT_LE(0, lowestFree);
  ::close(lowestFree);
  rlimit none = own;
  none.rlim_cur = static_cast<rlim_t>(lowestFree);
  ASSERT_EQ(0, ::setrlimit(RLIMIT_NOFILE, &none));
  const int opened = tar.extractFromTarFile("cde.tar", "cde");
  ::setrlimit(RLIMIT_NOFILE, &own);
  EXPECT_EQ(1, opened);
  EXPECT_EQ(FS_EMFILE, tar.failureCode());
  EXPECT_NE(std::string::npos, tar.failure().find("Too many open files")) << tar.failure();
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
