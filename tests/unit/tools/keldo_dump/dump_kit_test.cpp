// The dump kit on bytes made here: cut and damaged table files are refused or
// dumped without reading past them, "config" values, text quoting, and the
// scratch clean-up that never follows a link.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "keldo_dump/dump_container.h"
#include "keldo_dump/dump_table.h"
#include "test_files.h"
#include "unprivileged.h"

namespace {

void put(std::string& b, std::size_t at, std::uint32_t v, int width) {
  for (int i = 0; i < width; ++i) b[at + i] = static_cast<char>(v >> (8 * (width - 1 - i)));
}

struct Desc {
  const char* name;
  std::uint32_t type, length, offset;
};

// Table "T": identity, a ulong at 4, a char at 8, a 6-byte string at 9, the
// sum at 16; slot 0 used, slot 1 free, slot 2 used.
std::string tableFile() {
  const Desc descs[] = {{"__oi__", 6, 4, 0}, {"a", 6, 4, 4}, {"c", 1, 1, 8}, {"s", 8, 6, 9}, {"__sc__", 6, 4, 16}};
  const std::uint32_t first = 48 + 32 * 5, recordLen = 20;
  std::string b(first + 3 * recordLen, '\0');
  put(b, 4, first, 4);
  put(b, 8, 0xBEAFBEAF, 4);
  b.replace(16, 1, "T");
  put(b, 32, recordLen, 4);
  put(b, 36, 3, 4);
  for (std::size_t i = 0; i < 5; ++i) {
    const std::size_t at = 48 + 32 * i;
    b.replace(at + 4, std::string(descs[i].name).size(), descs[i].name);
    put(b, at + 12, descs[i].type, 4);
    put(b, at + 16, descs[i].length, 4);
    put(b, at + 28, descs[i].offset, 2);
  }
  b.replace(first + recordLen, recordLen, recordLen, '\xFF');
  put(b, first + 4, 300, 4);
  b[first + 8] = '\x9C';
  b.replace(first + 9, 6, "abcdef");
  put(b, first + 2 * recordLen + 4, 1, 4);
  return b;
}

const char tableText[] =
    "table T max=3 reclen=20 first=208 records=2\n"
    "fields a:UL c:CH s:S6\n"
    "rec 0 a=300 c=-100 s=\"abcdef\"\n"
    "rec 2 a=1 c=0 s=\"\"\n";

// The bytes in a heap block of their exact size, so a sanitizer sees a read
// past them.
bool dump(const std::string& bytes, std::string& text, std::string& error) {
  std::unique_ptr<unsigned char[]> exact(new unsigned char[bytes.size()]);
  std::copy(bytes.begin(), bytes.end(), exact.get());
  return kd_dumpTable(exact.get(), bytes.size(), text, error);
}

TEST(DumpKit, TableFile) {
  std::string text, error;
  ASSERT_TRUE(dump(tableFile(), text, error)) << error;
  EXPECT_EQ(tableText, text);
}

// Every length: refused while the descriptors are cut, then dumped with the
// whole slots the bytes hold.
TEST(DumpKit, EveryCutIsRefusedOrDumpsTheWholeSlots) {
  const std::string file = tableFile();
  for (std::size_t n = 0; n <= file.size(); ++n) {
    std::string text, error;
    const bool ok = dump(file.substr(0, n), text, error);
    EXPECT_EQ(n >= 208, ok) << n << ": " << error;
    if (!ok) {
      EXPECT_TRUE(text.empty());
      EXPECT_FALSE(error.empty());
    } else {
      const std::size_t used = n >= 268 ? 2 : n >= 228 ? 1 : 0;
      EXPECT_NE(std::string::npos, text.find("records=" + std::to_string(used) + "\n")) << n;
    }
  }
}

// Any single header or descriptor byte set to 0x00 or 0xFF: a dump or a
// reason, never a read past the file.
TEST(DumpKit, DamagedHeaderBytesAreSurvived) {
  const std::string file = tableFile();
  int refused = 0;
  for (std::size_t at = 0; at < 208; ++at) {
    for (char value : {'\0', '\xFF'}) {
      std::string damaged = file, text, error;
      damaged[at] = value;
      if (!dump(damaged, text, error)) ++refused;
    }
  }
  EXPECT_GT(refused, 0);
}

TEST(DumpKit, ConfigValues) {
  const std::string config = "name=N1\r\nversion=A3.500\r\nversionX=9\r\nshelf=\r\nnt=x=y";
  const struct {
    const char* key;
    const char* value;
  } cases[] = {{"name", "N1"}, {"version", "A3.500"}, {"shelf", ""}, {"nt", "x=y"}, {"format", ""}, {"vers", ""}};
  for (const auto& c : cases) EXPECT_EQ(c.value, kd_configValue(config, c.key)) << c.key;
}

TEST(DumpKit, QuotedTexts) {
  const struct {
    std::string bytes, text;
  } cases[] = {{"", "\"\""},
               {"a b~", "\"a b~\""},
               {"\"\\", "\"\\\"\\\\\""},
               {std::string("\x00\x1f\x7f\x80\xff", 5), "\"\\x00\\x1f\\x7f\\x80\\xff\""}};
  for (const auto& c : cases)
    EXPECT_EQ(c.text, kd_quoteText(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size()));
}

bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

void writeFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  ASSERT_GE(fd, 0) << path;
  ::close(fd);
}

// A link to a directory outside goes, what it points to stays; a directory
// without permissions goes too, removed by its owner, whom its mode stops.
TEST(DumpKit, RemoveTreeNeverFollowsALink) {
  testsupport::ScratchDir work;
  const std::string outside = work.path() + "/outside", scratch = "scratch";
  ASSERT_EQ(0, ::mkdir(outside.c_str(), 0777));
  writeFile(outside + "/keep");
  ASSERT_EQ(0, ::mkdir(scratch.c_str(), 0777));
  ASSERT_EQ(0, ::mkdir((scratch + "/dm").c_str(), 0777));
  writeFile(scratch + "/dm/T");
  ASSERT_EQ(0, ::symlink(outside.c_str(), (scratch + "/dm/link").c_str()));
  ASSERT_EQ(0, ::symlink((outside + "/keep").c_str(), (scratch + "/filelink").c_str()));
  ASSERT_EQ(0, ::mkdir((scratch + "/locked").c_str(), 0777));
  writeFile(scratch + "/locked/f");
  ASSERT_EQ(0, ::chmod((scratch + "/locked").c_str(), 0));
  EXPECT_TRUE(testsupport::runUnprivileged([&] { EXPECT_EQ(0, kd_removeTree(scratch)); }));
  EXPECT_FALSE(exists(scratch));
  EXPECT_TRUE(exists(outside + "/keep"));
}

TEST(DumpKit, ScratchBelowTmpdir) {
  std::string base, scratch;
  ASSERT_EQ(0, kd_makeScratchDir(base));
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old != nullptr ? old : "";
  ::setenv("TMPDIR", base.c_str(), 1);
  const int made = kd_makeScratchDir(scratch);
  old != nullptr ? ::setenv("TMPDIR", saved.c_str(), 1) : ::unsetenv("TMPDIR");
  ASSERT_EQ(0, made);
  EXPECT_EQ(base + "/", scratch.substr(0, base.size() + 1));
  EXPECT_EQ(0, kd_removeTree(base));
}

}  // namespace
