// What needs XAPI memory (the caller's C_StringList): the writer's explicit
// list and the "utar" commands. Runs inside the node with XAPI started.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "migrator/tarCmd.h"
#include "migrator/tarCtxt.h"
#include "platform/common/dbg_output.h"
#include "platform/nodecls/string_list.h"
#include "unit/migrator/tar_test_support.h"

namespace {

using tt::makeDirs;
using tt::writeFile;

std::vector<std::string> names(const std::string& archive) {
  std::vector<std::string> out;
  for (std::size_t pos = 0; pos + 512 <= archive.size() && archive[pos + 100] != '\0';) {
    const char* h = archive.data() + pos;
    out.emplace_back(h, strnlen(h, 100));
    long size = std::strtol(std::string(h + 124, 12).c_str(), nullptr, 8);
    pos += 512 + (h[156] == '5' ? 0 : (size + 511) / 512 * 512);
  }
  return out;
}

std::string printed;
int capture(const char* format, va_list args) {
  char text[512];
  int n = std::vsnprintf(text, sizeof text, format, args);
  printed += text;
  return n;
}

class TarNode : public tt::TarTest {
 protected:
  void SetUp() override {
    tt::TarTest::SetUp();
    for (const char* d : {"T/a/c", "T/b"}) makeDirs(d);
    for (const char* f : {"T/f", "T/g", "T/a/x", "T/a/c/y", "T/b/z"}) writeFile(f, f);
  }
};

TEST_F(TarNode, ExplicitListArchivesListedEntriesOnly) {
  C_StringList list;
  for (const char* e : {"g", "./a/", "nothing", "f"}) list.add(e);
  {
    C_tarCtxt ctxt("T", list);
    ASSERT_EQ(0, ctxt.tarDirect("l.tar"));
  }
  std::vector<std::string> expected = {"a/", "a/x", "a/c/", "a/c/y", "g", "f"};
  EXPECT_EQ(expected, names(tt::readFile("l.tar")));
  EXPECT_NE(std::string::npos, trace().find("WARNING - C_tarCtxt::processList : File T/nothing does not exist"));
  EXPECT_STREQ("g", list.getNext()) << "the caller's list is rewound";
}

TEST_F(TarNode, ExplicitListOfFilesOnly) {
  C_StringList list;
  list.add("b/z");
  list.add("f");
  C_tarCtxt ctxt("T", list);
  ASSERT_EQ(0, ctxt.tarDirect("l.tar"));
  std::vector<std::string> expected = {"b/z", "f"};
  EXPECT_EQ(expected, names(tt::readFile("l.tar")));
}

TEST_F(TarNode, ExplicitListWithNothingThatExistsTakesTheWholeBase) {
  C_StringList list;
  list.add("nothing");
  C_tarCtxt ctxt("T", list);
  ASSERT_EQ(0, ctxt.tarDirect("l.tar"));
  EXPECT_EQ(names(archiveOf("T")), names(tt::readFile("l.tar")));
}

TEST_F(TarNode, UtarCommandsPackAndUnpack) {
  dbg_vprintf_type old = dbg_set_vprintf(capture);
  printed.clear();
  char tarLine[] = "utar tar c.tar T b f";
  int index = 2;
  EXPECT_NE(0u, tarUntarCmd(tarLine, &index, const_cast<char*>("tar")));
  char untarLine[] = "utar untar c.tar X";
  index = 2;
  EXPECT_NE(0u, tarUntarCmd(untarLine, &index, const_cast<char*>("untar")));
  char other[] = "utar list";
  index = 2;
  EXPECT_EQ(0u, tarUntarCmd(other, &index, const_cast<char*>("list")));
  dbg_set_vprintf(old);

  EXPECT_EQ("T/b/z", tt::readFile("X/b/z"));
  EXPECT_EQ("T/f", tt::readFile("X/f"));
  EXPECT_FALSE(tt::exists("X/a"));
  EXPECT_NE(std::string::npos, printed.find("Result of tar operation = 0"));
  EXPECT_NE(std::string::npos, printed.find("Result of untar operation = 0"));
}

}  // namespace
