// The archive writer: the bytes it produces for small trees.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "migrator/tarCtxt.h"
#include "migrator/tarUtils.h"
#include "unit/migrator/tar_test_support.h"
#include "unprivileged.h"

namespace {

using tt::makeDirs;
using tt::writeFile;

// A header as read back from an archive: its name up to the first NUL in the 100-byte field, the
// typeflag byte, and the size field's value.
struct Member {
  std::string name;
  char type;
  long size;
};

// The headers of an archive in order; the end record stops the walk.
std::vector<Member> members(const std::string& archive) {
  std::vector<Member> out;
  std::size_t pos = 0;
  // The walk stops at the first record whose first mode byte is NUL, as in the end record.
  while (pos + 512 <= archive.size() && archive[pos + 100] != '\0') {
    const char* h = archive.data() + pos;
    long size = C_tarUtils::convertFromOctal(13, h + 124);
    out.push_back({std::string(h, strnlen(h, 100)), h[156], size});
    // Directories skip no data; a 700-byte file advances 512 + 1024 bytes.
    pos += 512 + (h[156] == '5' ? 0 : (size + 511) / 512 * 512);
  }
  return out;
}

std::vector<std::string> names(const std::string& archive) {
  std::vector<std::string> out;
  for (const Member& m : members(archive)) out.push_back(m.name);
  return out;
}

class TarWriter : public tt::TarTest {};

// The base itself gets no header, so an empty base yields only the end record.
TEST_F(TarWriter, EmptyBaseGivesOneEndRecord) {
  makeDirs("T");
  EXPECT_EQ(std::string(512, '\0'), archiveOf("T"));
}

TEST_F(TarWriter, FileDataFillsWholeRecordsPaddedWithNul) {
  struct Case {
    std::size_t size;
    std::size_t dataRecords;
  } cases[] = {{0, 0}, {1, 1}, {512, 1}, {513, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    std::filesystem::remove_all("T");
    makeDirs("T");
    std::string bytes(c.size, '\0');
    // Letters rather than NUL make the data distinguishable from its padding.
    for (std::size_t i = 0; i < c.size; ++i) bytes[i] = static_cast<char>('A' + i % 26);
    writeFile("T/f", bytes);
    std::string archive = archiveOf("T");
    // One header, the data records and a single end record.
    ASSERT_EQ(512 * (2 + c.dataRecords), archive.size());
    EXPECT_EQ(bytes, archive.substr(512, c.size));
    EXPECT_EQ(std::string(c.dataRecords * 512 - c.size, '\0'), archive.substr(512 + c.size, c.dataRecords * 512 - c.size));
    EXPECT_EQ(std::string(512, '\0'), archive.substr(archive.size() - 512));
  }
}

TEST_F(TarWriter, RegularFileHeaderLayout) {
  makeDirs("T");
  writeFile("T/f", "hello");
  ASSERT_EQ(0, chmod("T/f", 0644));
  struct stat st;
  ASSERT_EQ(0, stat("T/f", &st));
  std::string h = archiveOf("T").substr(0, 512);

  EXPECT_EQ(std::string("f\0", 2), h.substr(0, 2));
  // The mode includes the regular-file type bits, written as six digits, a blank and a NUL.
  EXPECT_EQ(std::string("100644 \0", 8), h.substr(100, 8));
  EXPECT_EQ(static_cast<long>(st.st_uid), C_tarUtils::convertFromOctal(8, h.data() + 108));
  EXPECT_EQ(static_cast<long>(st.st_gid), C_tarUtils::convertFromOctal(8, h.data() + 116));
  // The size is right-aligned with leading blanks and ends in a blank.
  EXPECT_EQ(std::string(10, ' ') + "5 ", h.substr(124, 12));
  EXPECT_EQ(static_cast<long>(st.st_mtim.tv_sec), C_tarUtils::convertFromOctal(13, h.data() + 136));
  // A regular file gets typeflag NUL rather than '0'.
  EXPECT_EQ('\0', h[156]);
  // Link name, magic and prefix are all left as NUL.
  EXPECT_EQ(std::string(355, '\0'), h.substr(157));

  // Six positions of right-aligned octal, NUL, blank; the sum is taken
  // with the field as eight blanks.
  std::string chk = h.substr(148, 8);
  EXPECT_EQ('\0', chk[6]);
  EXPECT_EQ(' ', chk[7]);
  EXPECT_NE(' ', chk[5]);
  long sum = 0;
  for (int i = 0; i < 512; ++i) sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(h[i]);
  EXPECT_EQ(sum, C_tarUtils::convertFromOctal(8, chk.data()));
  char digits[16];
  std::snprintf(digits, sizeof digits, "%lo", sum);
  // The digits are right-aligned with leading blanks: a sum of 05432 would read as two blanks then
  // "5432".
  EXPECT_EQ(std::string(6 - std::strlen(digits), ' ') + digits, chk.substr(0, 6));
}

// Files of the base come before its subdirectories, and a directory header has a trailing slash,
// mode " 40755 " and size 0.
TEST_F(TarWriter, DirectoryHeaderThenItsEntriesAfterTheBaseFiles) {
  makeDirs("T/a");
  ASSERT_EQ(0, chmod("T/a", 0755));
  writeFile("T/a/x", "x");
  writeFile("T/z", "z");
  std::string archive = archiveOf("T");
  std::vector<Member> m = members(archive);
  ASSERT_EQ(3u, m.size());
  EXPECT_EQ("z", m[0].name);
  EXPECT_EQ("a/", m[1].name);
  EXPECT_EQ('5', m[1].type);
  EXPECT_EQ(std::string(" 40755 \0", 8), archive.substr(512 * 2 + 100, 8));
  EXPECT_EQ(std::string(10, ' ') + "0 ", archive.substr(512 * 2 + 124, 12));
  EXPECT_EQ("a/x", m[2].name);
}

// Each directory's files follow its header, and "a/c/" is taken only after "b/" is done.
TEST_F(TarWriter, DirectoriesAreVisitedBreadthFirst) {
  for (const char* d : {"T/a/c", "T/b"}) makeDirs(d);
  for (const char* f : {"T/f", "T/a/f", "T/b/f", "T/a/c/f"}) writeFile(f, f);
  std::vector<std::string> expected = {"f", "a/", "a/f", "b/", "b/f", "a/c/", "a/c/f"};
  EXPECT_EQ(expected, names(archiveOf("T")));
}

// 50 directories plus 50 files in "d7" give 100 headers; only their presence is checked, not their
// order.
TEST_F(TarWriter, NoLimitOnDirectoriesOrFiles) {
  for (int i = 0; i < 50; ++i) makeDirs("T/d" + std::to_string(i));
  for (int i = 0; i < 50; ++i) writeFile("T/d7/f" + std::to_string(i), std::to_string(i));
  std::vector<std::string> got = names(archiveOf("T"));
  EXPECT_EQ(100u, got.size());
  for (int i = 0; i < 50; ++i) {
    EXPECT_NE(got.end(), std::find(got.begin(), got.end(), "d" + std::to_string(i) + "/"));
    EXPECT_NE(got.end(), std::find(got.begin(), got.end(), "d7/f" + std::to_string(i)));
  }
}

// The link to "..", the file link and the FIFO are left out, each with a warning naming its path
// below the base as given.
TEST_F(TarWriter, LinksAndFifosAreSkippedWithAWarning) {
  makeDirs("T/sub");
  writeFile("T/f", "f");
  ASSERT_EQ(0, symlink("..", "T/sub/up"));
  ASSERT_EQ(0, symlink("f", "T/lf"));
  ASSERT_EQ(0, mkfifo("T/fifo", 0644));
  std::vector<std::string> expected = {"f", "sub/"};
  EXPECT_EQ(expected, names(archiveOf("T")));
  std::string log = trace();
  for (const char* p : {"T/sub/up", "T/lf", "T/fifo"}) {
    EXPECT_NE(std::string::npos,
              log.find(std::string("WARNING - C_tarCtxt: ") + p + " skipped (not a regular file or directory)"))
        << p;
  }
}

// A read shorter than the buffer ends the loop, even when it returns 0; the pieces together must
// equal tarDirect's output, and reading again gives 0.
TEST_F(TarWriter, ReadTarGivesTheSameBytesForAnyBufferSize) {
  makeDirs("T/a");
  writeFile("T/a/x", std::string(1300, 'x'));
  writeFile("T/y", std::string(700, 'y'));
  std::string whole = archiveOf("T");
  for (int size : {1, 100, 511, 512, 700, 1024, 5000}) {
    SCOPED_TRACE(size);
    C_tarCtxt ctxt("T");
    ASSERT_EQ(0, ctxt.startTar());
    std::string got;
    std::vector<char> buf(static_cast<std::size_t>(size));
    int n;
    do {
      n = ctxt.readTar(buf.data(), size);
      ASSERT_GE(n, 0);
      got.append(buf.data(), static_cast<std::size_t>(n));
    } while (n == size);
    EXPECT_EQ(whole, got);
    EXPECT_EQ(0, ctxt.readTar(buf.data(), size));
  }
}

// Reading before startTar gives -16.
TEST_F(TarWriter, ReadTarBeforeStartIsRefused) {
  C_tarCtxt ctxt("T");
  char buf[512];
  EXPECT_EQ(-16, ctxt.readTar(buf, sizeof buf));
}

// A path is refused rather than cut; the archive name is left as it was.
TEST_F(TarWriter, OverlongEntryPathFailsAndLeavesTheTargetAlone) {
  // The limit is on the whole entry path: 99 characters pass, 100 fail; 98 d's, a slash and "x"
  // make 100.
  struct Case {
    std::string path;  // below T
    int result;
  } cases[] = {
      {std::string(99, 'f'), 0},
      {std::string(100, 'f'), -6},
      {"d/" + std::string(97, 'f'), 0},
      {"d/" + std::string(98, 'f'), -6},
      {std::string(98, 'd') + "/x", -6},  // the directory's own name "ddd.../" has 99 characters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::filesystem::remove_all("T");
    makeDirs("T/" + std::filesystem::path(c.path).parent_path().string());
    writeFile("T/" + c.path, "data");
    // The previous archive must survive a failed run unchanged.
    writeFile("old.tar", "previous");
    C_tarCtxt ctxt("T");
    EXPECT_EQ(c.result, ctxt.tarDirect("old.tar"));
    if (c.result != 0) {
      EXPECT_EQ("previous", tt::readFile("old.tar"));
      EXPECT_NE(std::string::npos, trace().find("error to write tar header of file "));
    }
    int entries = 0;
    // Counts names in the test directory that begin with ".tar", which must be none after success
    // or failure.
    for (const auto& e : std::filesystem::directory_iterator(".")) entries += e.path().filename().string().find(".tar") == 0;
    EXPECT_EQ(0, entries) << "temporary file left";
  }
}

TEST_F(TarWriter, NoArchiveIsLeftOnFailure) {
  makeDirs("T");
  // A 120-character name cannot fit, so no new.tar may appear.
  writeFile("T/" + std::string(120, 'f'), "x");
  C_tarCtxt ctxt("T");
  EXPECT_EQ(-6, ctxt.tarDirect("new.tar"));
  EXPECT_FALSE(tt::exists("new.tar"));
}

TEST_F(TarWriter, ArchiveInAMissingDirectoryIsNotCreated) {
  makeDirs("T");
  C_tarCtxt ctxt("T");
  // The missing directory is not created, and the call gives -4.
  EXPECT_EQ(-4, ctxt.tarDirect("missing/out.tar"));
  EXPECT_FALSE(tt::exists("missing"));
  EXPECT_NE(std::string::npos, trace().find("ERROR - C_tarCtxt::Creation of missing/out.tar failed"));
}

TEST_F(TarWriter, MissingBaseDirectoryFailsToStart) {
  C_tarCtxt ctxt("nothing");
  // A missing base gives -2 before any archive file is created.
  EXPECT_EQ(-2, ctxt.tarDirect("out.tar"));
  EXPECT_FALSE(tt::exists("out.tar"));
}

TEST_F(TarWriter, UnreadableFileFailsTheArchive) {
  makeDirs("T");
  writeFile("T/secret", "s");
  // Mode 0 makes the file unreadable once permission checks apply, which runUnprivileged is used
  // for.
  ASSERT_EQ(0, chmod("T/secret", 0));
  EXPECT_TRUE(testsupport::runUnprivileged([] {
    C_tarCtxt ctxt("T");
    EXPECT_EQ(-2, ctxt.tarDirect("out.tar"));
  }));
  EXPECT_FALSE(tt::exists("out.tar"));
  // The file is named relative to the base, with error -13.
  EXPECT_NE(std::string::npos,
            trace().find("ERROR - C_tarCtxt::copyFileRecToOutBuf: Cannot open file secret, error = -13"));
}

// An archive replaces an old one as every replaced file is: its mode, owner
// and group kept, refused where its user may not write it.
TEST_F(TarWriter, ReplacedArchiveKeepsModeAndOwnerOrIsRefused) {
  makeDirs("T");
  writeFile("T/f", "f");
  writeFile("old.tar", "previous");
  ASSERT_EQ(0, chmod("old.tar", 0600));
  // Only root can hand the file to another owner, which is what shows the owner kept; otherwise it
  // stays the caller's.
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(0, ::chown("old.tar", 65534, 65534));
  }
  {
    C_tarCtxt ctxt("T");
    ASSERT_EQ(0, ctxt.tarDirect("old.tar"));
  }
  struct stat st;
  ASSERT_EQ(0, ::stat("old.tar", &st));
  EXPECT_EQ(0600u, st.st_mode & 07777);
  EXPECT_EQ(root ? 65534u : ::geteuid(), st.st_uid);
  writeFile("old.tar", "previous");
  // A read-only archive must be refused for a user without write access, leaving its content.
  ASSERT_EQ(0, chmod("old.tar", 0444));
  EXPECT_TRUE(testsupport::runUnprivileged([] {
    C_tarCtxt ctxt("T");
    EXPECT_EQ(-4, ctxt.tarDirect("old.tar"));
  }));
  EXPECT_EQ("previous", tt::readFile("old.tar"));
  EXPECT_NE(std::string::npos, trace().find("ERROR - C_tarCtxt::Creation of old.tar failed"));
}

// The archive being written inside the base is not added to itself.
TEST_F(TarWriter, ArchiveInsideTheBaseDoesNotTakeItselfIn) {
  makeDirs("T");
  writeFile("T/f", "f");
  C_tarCtxt ctxt("T");
  ASSERT_EQ(0, ctxt.tarDirect("T/self.tar"));
  std::vector<std::string> expected = {"f"};
  EXPECT_EQ(expected, names(tt::readFile("T/self.tar")));
}

TEST_F(TarWriter, OwnerIdsOverSixDigitsAreWrittenAsZero) {
  T_tarEntryStat st = {};
  // 0x8000 is the regular-file type bit.
  st.mode = 0x8000 | 0644;
  st.uid = 01000000;
  st.gid = 0777777;
  char h[512];
  ASSERT_TRUE(C_tarHdr::createHdrForFile("f", &st, h));
  // 01000000 needs seven octal digits, so the uid is written as 0, while 0777777 still fits and is
  // kept.
  EXPECT_EQ(0, C_tarUtils::convertFromOctal(8, h + 108));
  EXPECT_EQ(0777777, C_tarUtils::convertFromOctal(8, h + 116));
}

TEST_F(TarWriter, SizesFromEightGibibytesAreRefused) {
  T_tarEntryStat st = {};
  st.mode = 0x8000 | 0644;
  char h[512];
  // 077777777777 is the largest value in eleven octal digits and is written followed by a blank.
  st.size = 077777777777ULL;
  EXPECT_TRUE(C_tarHdr::createHdrForFile("f", &st, h));
  EXPECT_EQ(std::string("77777777777 "), std::string(h + 124, 12));
  // 8 << 30 is 0100000000000, which needs twelve digits and is refused.
  st.size = 8ULL << 30;
  EXPECT_FALSE(C_tarHdr::createHdrForFile("f", &st, h));
}

}  // namespace
