// A hop's copy of a container links its files: whatever a hop writes through
// one container's names never changes the other's files, and the table files
// a database keeps open for reading follow their names and close with it.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "datamngt/api/Database.h"
#include "datamngt/api/Extent.h"
#include "datamngt/core/Controller.h"
#include "datamngt/core/FileTable.h"
#include "datamngt/core/TableFilePool.h"
#include "db_test_database.h"
#include "db_test_records.h"
#include "db_test_support.h"
#include "migrator/MigrFSProxy.h"
#include "migrator/tarCtxt.h"
#include "migrator/tarUtils.h"
#include "platform/fsapi/fsapi.h"
#include "platform/fshost/fs_host.h"

namespace {

namespace fs = std::filesystem;

typedef std::map<std::string, std::string> Tree;

// Every regular file below dir with its bytes.
Tree snapshot(const std::string& dir) {
  Tree tree;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) tree[fs::relative(entry.path(), dir).string()] = dbt::readFile(entry.path().string());
  }
  return tree;
}

std::size_t openDescriptors() {
  std::size_t n = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) n += entry.path().empty() ? 0 : 1;
  return n;
}

void doubleB(const void* oldValue, void* newValue) {
  std::uint32_t v = 0;
  std::memcpy(&v, oldValue, 4);
  v *= 2;
  std::memcpy(newValue, &v, 4);
}

class Links : public ::testing::Test {
 protected:
  void SetUp() override {
    dbt::captureReports();
    dbt::makeFixture("config errlog=true version=A3.300\ntable TESTTBL id=0x0400 max=10\nfield a uchar 1\nfield b ulong 4\n"
                     "field c short 2\nfield s string 6\nrecord 0 a=1 b=10\nrecord 1 crash a=2\nrecord 2 a=3 b=30\n"
                     "record 3 a=4 b=40\nend\n",
                     from);
    dbt::writeFile(from + "/profile", "cde profile");
    ASSERT_EQ(1, MigrFSProxy::instance()->createDir(to));
    ASSERT_EQ(0, MigrFSProxy::instance()->copyDir(from, to));
    ASSERT_EQ(snapshot(from), snapshot(to));
  }
  void TearDown() override { dbt::stopCapture(); }

  // Runs body on an engine over the table of container.
  static void onTable(const std::string& container, const std::function<void(dbt::Engine&, CFileTable&)>& body) {
    dbt::Engine engine(container);
    CFileTable* table = dbt::openTable(engine.controller(), container + "/dm/TESTTBL");
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(table->getAccess(false));
    body(engine, *table);
  }

  dbt::TempDir dir;
  std::string from = dir.path() + "/from";
  std::string to = dir.path() + "/to";
};

struct WriterCase {
  const char* what;
  bool throughFrom;  // else through "to"
  std::function<void(const std::string& container)> write;
};

TEST_F(Links, AWriteThroughOneContainerLeavesTheOther) {
  const WriterCase cases[] = {
      {"table write-back", false,
       [](const std::string& c) {
         onTable(c, [](dbt::Engine& engine, CFileTable& t) {
           dbt::RecordImage r(t);
           r.id(0x04000000).set("a", 7).set("b", 70);
           ASSERT_TRUE(t.putRecord(0, r.data()));
           engine.flush();
         });
       }},
      {"header rewrite", false,
       [](const std::string& c) { onTable(c, [](dbt::Engine&, CFileTable& t) { ASSERT_TRUE(t.setMaxNbrRec(20)); }); }},
      {"scan repair through from", true,
       [](const std::string& c) {
         dbt::Engine engine(c);
         CFileTable* t = dbt::openTable(engine.controller(), c + "/dm/TESTTBL");
         ASSERT_NE(t, nullptr);
         ASSERT_TRUE(t->getAccess(true));  // frees the crashed slot on disk
       }},
      {"field migration", false,
       [](const std::string& c) {
         onTable(c, [](dbt::Engine&, CFileTable& t) { ASSERT_TRUE(t.migrateField("b", doubleB)); });
       }},
      {"config stamping", false,
       [](const std::string& c) { d_Database::setDatabaseVersion(c.c_str(), "A3.400", "stamped"); }},
      {"table delete", false,
       [](const std::string& c) { onTable(c, [](dbt::Engine&, CFileTable& t) { EXPECT_EQ(1, t.deleteStorage(false)); }); }},
      {"rename", false,
       [](const std::string& c) { onTable(c, [](dbt::Engine&, CFileTable& t) { ASSERT_TRUE(t.rename("NEWTBL")); }); }},
      {"CDE profile", false,
       [](const std::string& c) { EXPECT_EQ(0, MigrFSProxy::instance()->writeFile(c + "/profile", "CDE")); }},
      {"file made again", false,
       [](const std::string& c) { EXPECT_GE(MigrFSProxy::instance()->createFile(c + "/profile"), 0); }},
      {"tar copy over a file", false,
       [](const std::string& c) {
         dbt::writeFile("other", "other bytes");
         C_tarUtils::copyFile("other", (c + "/profile").c_str());
       }},
      {"archive temporary", false,
       [](const std::string& c) {
         C_tarCtxt tar(c.c_str());
         EXPECT_EQ(0, tar.tarDirect("out.tar"));
       }},
  };
  for (const WriterCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string& written = c.throughFrom ? from : to;
    const std::string& other = c.throughFrom ? to : from;
    const Tree before = snapshot(other);
    const Tree writtenBefore = snapshot(written);
    c.write(written);
    EXPECT_EQ(before, snapshot(other));
    if (std::string(c.what) != "archive temporary") {
      EXPECT_NE(writtenBefore, snapshot(written));
    }
    // The next case starts from equal trees again.
    MigrFSProxy::instance()->deleteDir(to);
    MigrFSProxy::instance()->deleteDir(from);
    SetUp();
  }
}

// A record read after a write through another descriptor of the same name
// comes from the new file.
TEST_F(Links, APooledFileFollowsItsName) {
  const std::string fromBytes = dbt::readFile(from + "/dm/TESTTBL");
  dbt::Engine engine(to);
  CFileTable* t = dbt::openTable(engine.controller(), to + "/dm/TESTTBL");
  ASSERT_NE(t, nullptr);
  ASSERT_TRUE(t->getAccess(false));
  dbt::RecordImage r(*t);
  ASSERT_TRUE(t->getRecord(0, r.data()));
  EXPECT_EQ(10u, r.get("b"));
  EXPECT_EQ(1u, engine.controller().getTableFiles().openCount());
  // Slot 2's bytes written over slot 3 through a descriptor of its own: the link breaks.
  const std::string file = dbt::readFile(to + "/dm/TESTTBL");
  const std::string slot2 = file.substr(240 + 2 * 24, 24);
  const int fd = FSopen(t->getFileName(), FS_O_RDWR, 0);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(240 + 3 * 24, FSlseek(fd, 240 + 3 * 24, 0));
  EXPECT_EQ(24, FSwrite(fd, slot2.data(), 24));
  EXPECT_EQ(1, FSclose(fd));
  ASSERT_TRUE(t->getRecord(3, r.data()));
  EXPECT_EQ(30u, r.get("b"));
  EXPECT_EQ(fromBytes, dbt::readFile(from + "/dm/TESTTBL"));
}

// Records walked one by one keep one file open; nothing stays open after the
// database is closed.
TEST_F(Links, DatabaseCloseClosesEveryTableFile) {
  // A first open and close: the directories the file layer holds for the
  // process's own names stay open, once.
  {
    d_Database first;
    dbt::openDb(first, to, d_Database::readOnly);
    first.close();
  }
  const std::size_t before = openDescriptors();
  d_Database db;
  dbt::openDb(db, to, d_Database::readOnly);
  std::uint32_t seen = 0;
  {
    d_Extent<dbt::TestTbl> extent(&db);
    for (d_Ref<dbt::TestTbl> o = extent.getFirst(); o.isValid(); o = extent.getNext()) ++seen;
  }
  EXPECT_EQ(3u, seen);
  db.close();
  EXPECT_EQ(before, openDescriptors());
}

// The pool keeps at most maxOpen files, the least recently used one closed
// first; a file read ahead serves the next records without a read.
TEST_F(Links, ThePoolIsBoundedLeastRecentlyUsedFirst) {
  const std::size_t before = openDescriptors();
  const std::size_t n = CTableFilePool::maxOpen + 1;
  std::vector<int> owners(n);
  {
    CTableFilePool pool;
    for (std::size_t i = 0; i < n; ++i) {
      const std::string name = "f" + std::to_string(i);
      dbt::writeFile(name, "file " + std::to_string(i));
      if (i == 2) {
        EXPECT_NE(nullptr, pool.file(&owners[0], "f0"));  // f0 used again: f1 is the oldest
      }
      ASSERT_NE(nullptr, pool.file(&owners[i], name.c_str()));
    }
    EXPECT_EQ(CTableFilePool::maxOpen, pool.openCount());
    char text[6] = {};
    EXPECT_TRUE(pool.readAhead(&owners[0], 0, text, 6));
    EXPECT_EQ(std::string("file 0"), std::string(text, 6));
    EXPECT_FALSE(pool.readAhead(&owners[1], 0, text, 6));
    EXPECT_FALSE(pool.readAhead(&owners[0], 2, text, 6));  // past the end
    pool.close(&owners[2]);
    EXPECT_EQ(CTableFilePool::maxOpen - 1, pool.openCount());
  }
  EXPECT_EQ(before, openDescriptors());
}

// A walk of records that straddle the ends of what was read ahead gets every
// record's own bytes, forwards, then back to the start and forwards again
// after the caller moved the file itself.
TEST_F(Links, AWalkReadAheadGetsEveryRecordAcrossTheWindows) {
  constexpr unsigned len = 240, records = 3000;
  std::string bytes(std::size_t(len) * records, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  dbt::writeFile("walk", bytes);
  int owner = 0;
  CTableFilePool pool;
  ASSERT_NE(nullptr, pool.file(&owner, "walk"));
  const auto walk = [&](unsigned from, unsigned to) {
    for (unsigned r = from; r < to; ++r) {
      char record[len];
      ASSERT_TRUE(pool.readAhead(&owner, long(r) * len, record, len)) << r;
      ASSERT_EQ(0, std::memcmp(record, bytes.data() + std::size_t(r) * len, len)) << r;
    }
  };
  walk(0, records);
  walk(0, 100);
  CDmFile* file = pool.file(&owner, "walk");
  ASSERT_NE(nullptr, file);
  ASSERT_EQ(5, file->seek(5, FsFile::begin));
  walk(1000, records);
  char record[len];
  EXPECT_FALSE(pool.readAhead(&owner, long(records) * len - 10, record, len));  // past the end
}

// On a file system where linking fails the copy moves the bytes.
TEST_F(Links, WhereLinkingFailsTheBytesAreCopied) {
  auto* saved = fsHostLinkFile;
  fsHostLinkFile = [](const FsTarget&, const FsTarget&) { return -1; };
  MigrFSProxy::instance()->deleteDir(to);
  EXPECT_EQ(1, MigrFSProxy::instance()->createDir(to));
  EXPECT_EQ(0, MigrFSProxy::instance()->copyDir(from, to));
  fsHostLinkFile = saved;
  EXPECT_EQ(snapshot(from), snapshot(to));
  EXPECT_EQ(1u, fs::hard_link_count(to + "/dm/TESTTBL"));
}

}  // namespace
