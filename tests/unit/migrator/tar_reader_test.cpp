// The archive reader on hand-made archives and on the writer's own.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "migrator/tarCtxt.h"
#include "migrator/tarUntarCtxt.h"
#include "unit/migrator/tar_test_support.h"
#include "unprivileged.h"

namespace {

using tt::dirEntry;
using tt::endRecord;
using tt::entry;
using tt::fileEntry;
using tt::Hdr;
using tt::header;
using tt::makeDirs;
using tt::writeFile;

class TarReader : public tt::TarTest {};

// One table row: the archive bytes unpacked into "B", the return code expected from unpack, files
// that must then hold the given bytes, and paths (relative to the test directory, so "B/c" or an
// outside "evil") that lstat must not find.
struct ReadCase {
  const char* title;
  std::string archive;
  int result;
  std::vector<std::pair<std::string, std::string>> files;  // path below B, content
  std::vector<std::string> absent;                         // paths below the test directory
};

// Sets only the name, typeflag, link name and stated size; mode stays 0644 and there is no magic,
// so the caller appends any data records itself, as header() writes none.
Hdr typed(const std::string& name, char type, const std::string& link = "", unsigned long long size = 0) {
  Hdr h;
  h.name = name;
  h.type = type;
  h.linkName = link;
  h.size = size;
  return h;
}

// The given text goes into the 12-byte size field as it stands, bypassing the octal size, so the
// reader can be fed a base-256 or non-octal size.
Hdr withSizeField(const std::string& name, const std::string& field) {
  Hdr h;
  h.name = name;
  h.sizeField = field;
  return h;
}

// Offset 148 is the first checksum byte, which header() fills with a zero-padded octal digit; '1'
// becomes '2' and any other digit becomes '1', so the stored sum is still octal but always differs
// from the true one.
std::string corrupt(std::string rec) {
  rec[148] = rec[148] == '1' ? '2' : '1';
  return rec;
}

// Byte 0xE9 has its high bit set, so it adds -23 to a signed sum and 233 to an unsigned one; the
// reader must accept the signed form.
TEST_F(TarReader, HandMadeArchives) {
  Hdr signedName = typed(std::string("caf\xE9"), '0', "", 3);
  signedName.signedSum = true;
  // With magic "ustar" the prefix "pre/fix" is joined before the name; the copy that gets the GNU
  // magic keeps the same prefix bytes, which the reader must ignore.
  Hdr ustarPrefix = typed("name", '0', "", 2);
  ustarPrefix.magic = "ustar";
  ustarPrefix.prefix = "pre/fix";
  Hdr gnuNoPrefix = ustarPrefix;
  gnuNoPrefix.magic = "gnu";
  // Typeflag 'S' marks a sparse entry, which the table expects to be refused with -7.
  Hdr sparse = typed("s", 'S', "", 1);
  // 600 bytes of data take two 512-byte records (1024 bytes), so a cut after the first record
  // still leaves the entry short.
  std::string big(600, 'b');
  // A regular typeflag but a trailing slash: the table expects a directory "e" that can then hold
  // "e/f".
  Hdr slashDir = typed("e/", '0');
  slashDir.mode = 0755;
  std::string globalRecords = tt::paxRecord("path", "zz");

  // Worked sizes: 512 + 100 bytes is the header plus 100 of the 600 data bytes; 1024 is the header
  // plus the first data record; 4 * 512 counts the header, one data record and two end records, so
  // the zeros fill up to 10240 bytes before 100 stray bytes; (1 << 20) + 1 is one byte past 1 MiB;
  // a long name of 900 bytes cut at 1024 leaves only 512 of its 1024 payload bytes.
  std::vector<ReadCase> cases = {
      {"plain files and directories", dirEntry("d/") + fileEntry("d/f", "one") + fileEntry("g", big) + endRecord(), 0,
       {{"d/f", "one"}, {"g", big}}, {}},
      {"checksum over signed bytes", entry(signedName, "abc") + endRecord(), 0, {{"caf\xE9", "abc"}}, {}},
      {"wrong checksum in the third header",
       fileEntry("a", "1") + fileEntry("b", "2") + corrupt(header(typed("c", '0', "", 1))) + tt::data("3"), -7,
       {{"a", "1"}, {"b", "2"}}, {"B/c"}},
      {"dot-dot name", fileEntry("../evil", "x"), -7, {}, {"evil"}},
      {"dot-dot inside a name", fileEntry("a/../../evil", "x"), -7, {}, {"evil", "B/a"}},
      {"empty name", fileEntry("", "x"), -7, {}, {}},
      {"a file naming the base itself", fileEntry(".", "x"), -7, {}, {}},
      {"absolute name", fileEntry("/abs/x", "x") + endRecord(), 0, {{"abs/x", "x"}}, {"/abs/x"}},
      {"leading dot components", dirEntry("./") + fileEntry("./a/./b", "ab") + endRecord(), 0, {{"a/b", "ab"}}, {}},
      {"cut inside a file's data", fileEntry("f", big).substr(0, 512 + 100), -9, {}, {}},
      {"cut at a record boundary inside data", fileEntry("f", big).substr(0, 1024), -9, {}, {}},
      {"no end record", fileEntry("f", "x"), 0, {{"f", "x"}}, {}},
      {"zero padding and a trailing partial record",
       fileEntry("f", "x") + endRecord() + endRecord() + std::string(10240 - 4 * 512, '\0') + std::string(100, 'z'), 0,
       {{"f", "x"}}, {}},
      {"base-256 size", header(withSizeField("f", std::string("\x80\0\0\0\0\0\0\0\0\0\0\x01", 12))), -7, {}, {"B/f"}},
      {"garbage size", header(withSizeField("f", "12x4")), -7, {}, {"B/f"}},
      {"symbolic link entry", header(typed("l", '2', "target", 0)) + endRecord(), 0, {{"l", ""}}, {"B/target"}},
      {"hard link to an earlier file", fileEntry("f", "same") + header(typed("h", '1', "./f")) + endRecord(), 0,
       {{"f", "same"}, {"h", "same"}}, {}},
      {"hard link to nothing", header(typed("h", '1', "f")), -4, {}, {"B/h"}},
      {"hard link with data records", fileEntry("f", "x") + entry(typed("h", '1', "f", 600), big) + fileEntry("g", "y"), 0,
       {{"h", "x"}, {"g", "y"}}, {}},
      {"GNU sparse entry", entry(sparse, "z"), -7, {}, {"B/s"}},
      {"multi-volume entry", entry(typed("m", 'M', "", 1), "z"), -7, {}, {"B/m"}},
      {"unknown type extracted as a file", entry(typed("u", 'Q', "", 2), "uu") + endRecord(), 0, {{"u", "uu"}}, {}},
      {"name ending in a slash is a directory", header(slashDir) + fileEntry("e/f", "f"), 0, {{"e/f", "f"}}, {}},
      {"ustar prefix", entry(ustarPrefix, "pf") + endRecord(), 0, {{"pre/fix/name", "pf"}}, {"B/name"}},
      {"GNU magic has no prefix", entry(gnuNoPrefix, "pf") + endRecord(), 0, {{"name", "pf"}}, {"B/pre"}},
      {"GNU long name", tt::longNameEntry(std::string(150, 'n')) + fileEntry("short", "ln") + endRecord(), 0,
       {{std::string(150, 'n'), "ln"}}, {"B/short", "B/././@LongLink"}},
      {"GNU long link name",
       tt::longNameEntry(std::string(120, 'k')) + fileEntry("x", "kk") + tt::longNameEntry(std::string(120, 'k'), 'K') +
           header(typed("h", '1', "wrong")) + endRecord(),
       0, {{std::string(120, 'k'), "kk"}, {"h", "kk"}}, {"B/x"}},
      {"pax path, linkpath and size",
       tt::paxEntry(tt::paxRecord("path", "long/" + std::string(120, 'p')) + tt::paxRecord("mtime", "1.5")) +
           fileEntry("cut", "px") + tt::paxEntry(tt::paxRecord("linkpath", "long/" + std::string(120, 'p'))) +
           header(typed("hl", '1', "wrong")) + tt::paxEntry(tt::paxRecord("size", "3")) +
           entry(withSizeField("sz", std::string("\x80\0\0\0\0\0\0\0\0\0\0\x01", 12)), "abc") + endRecord(),
       0, {{"long/" + std::string(120, 'p'), "px"}, {"hl", "px"}, {"sz", "abc"}}, {"B/cut", "B/PaxHeaders"}},
      {"pax global header ignored",
       entry(typed("g", 'g', "", globalRecords.size()), globalRecords) + fileEntry("f", "g") + endRecord(), 0,
       {{"f", "g"}}, {"B/zz", "B/g"}},
      {"malformed pax record", tt::paxEntry("5 path=x\n") + fileEntry("f", "x"), -7, {}, {"B/f"}},
      {"pax record without equals", tt::paxEntry("8 pathx\n") + fileEntry("f", "x"), -7, {}, {"B/f"}},
      {"extended header over 1 MiB", header(typed("L", 'L', "", (1 << 20) + 1)), -7, {}, {}},
      {"archive ends after a long-name header", tt::longNameEntry("abc"), -9, {}, {"B/abc"}},
      {"archive ends after a pax header", tt::paxEntry(tt::paxRecord("path", "p")) + endRecord(), -9, {}, {"B/p"}},
      {"archive ends inside a long-name payload", tt::longNameEntry(std::string(900, 'q')).substr(0, 1024), -9, {}, {}},
  };
  // Each case writes its archive to "in.tar" and unpacks it into a fresh "B"; removing "B" first
  // keeps one case's output from satisfying the next case's checks.
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.title);
    std::filesystem::remove_all("B");
    EXPECT_EQ(c.result, unpack(c.archive, "B"));
    for (const auto& f : c.files) EXPECT_EQ(f.second, tt::readFile("B/" + f.first)) << f.first;
    // exists() uses lstat, so a dangling link at one of these paths also fails the case.
    for (const std::string& p : c.absent) EXPECT_FALSE(tt::exists(p)) << p;
  }
}

// trace() returns the whole log since the test began, so each find can also match lines written by
// earlier unpack calls in this test.
TEST_F(TarReader, ErrorLinesOfRefusedEntries) {
  EXPECT_EQ(-7, unpack(fileEntry("../evil", "x"), "B"));
  std::string log = trace();
  std::size_t unsafe = log.find("ERROR - C_tarHdr::createFileForHdr: unsafe entry name ../evil");
  std::size_t failure = log.find("ERROR - C_untarCtxt::processRecordBuffer: HEADER_FAILURE");
  ASSERT_NE(std::string::npos, unsafe);
  ASSERT_NE(std::string::npos, failure);
  // The entry's own error must come before the buffer-level HEADER_FAILURE that follows it.
  EXPECT_LT(unsafe, failure);

  // 1024 bytes keep the header and only the first of the two data records, and the error names the
  // entry that was cut.
  EXPECT_EQ(-9, unpack(fileEntry("cut", std::string(600, 'c')).substr(0, 1024), "B"));
  EXPECT_NE(std::string::npos, trace().find("ERROR - C_untarCtxt::untarDirect: archive ends inside cut"));

  // A symbolic-link entry is extracted as a plain file with a warning, and a missing end record is
  // no error.
  EXPECT_EQ(0, unpack(header(typed("l", '2', "t")), "B"));
  EXPECT_NE(std::string::npos,
            trace().find("WARNING - C_tarHdr::processHeader: l has unknown file type, Extract as normal file"));

  // The link target was never extracted, so there is nothing to copy from.
  EXPECT_EQ(-4, unpack(header(typed("h", '1', "nowhere")), "B"));
  EXPECT_NE(std::string::npos, trace().find("ERROR - C_tarHdr::createFileForHdr: cannot copy link target nowhere"));
}

// A hard-link entry is written as an independent copy: the inode differs while the content
// matches.
TEST_F(TarReader, HardLinkBecomesACopy) {
  ASSERT_EQ(0, unpack(fileEntry("d/f", "same") + header(typed("d/h", '1', "d/f")), "B"));
  struct stat a, b;
  ASSERT_EQ(0, stat("B/d/f", &a));
  ASSERT_EQ(0, stat("B/d/h", &b));
  EXPECT_NE(a.st_ino, b.st_ino);
  EXPECT_EQ("same", tt::readFile("B/d/h"));
}

// The 513-byte file spans two data records, and "T/empty" checks that an empty directory survives;
// treeListing compares paths, kinds, sizes and content hashes.
TEST_F(TarReader, RoundTripOfTheWritersArchive) {
  for (const char* d : {"T/a/c", "T/b", "T/empty"}) makeDirs(d);
  writeFile("T/f", std::string(513, '\x01'));
  writeFile("T/zero", "");
  writeFile("T/a/c/deep", "deep");
  ASSERT_EQ(0, chmod("T/f", 0755));
  std::string archive = archiveOf("T");
  ASSERT_EQ(0, unpack(archive, "B"));
  EXPECT_EQ(tt::treeListing("T"), tt::treeListing("B"));
  // Files never come out executable, whatever the header says.
  EXPECT_EQ(0644u, tt::modeOf("B/f"));
  EXPECT_EQ(0644u, tt::modeOf("B/zero"));
}

// The directory entry's 0750 is applied, while the base "x/y/B" and its missing parent "x/y" are
// created with 0777 less the 022 umask.
TEST_F(TarReader, DirectoriesTakeTheirHeaderModeAndTheBaseIsCreated) {
  Hdr d = typed("d/", '5');
  d.mode = 0750;
  ASSERT_EQ(0, unpack(header(d) + fileEntry("p/q/f", "f"), "x/y/B"));
  EXPECT_EQ(0750u, tt::modeOf("x/y/B/d"));
  EXPECT_EQ(0755u, tt::modeOf("x/y/B"));
  EXPECT_EQ(0755u, tt::modeOf("x/y"));  // 0777 less the umask
  // "p/q" has no entry of its own; it is created for the file below it with the same 0755.
  EXPECT_EQ(0755u, tt::modeOf("x/y/B/p/q"));
  EXPECT_EQ("f", tt::readFile("x/y/B/p/q/f"));
}

// Links below the base lead outside it; entries whose path passes through or names such a link
// fail with -4, and neither the target directory nor the target file changes.
TEST_F(TarReader, NothingIsWrittenThroughALinkBelowTheBase) {
  makeDirs("outside");
  writeFile("outfile", "keep");
  makeDirs("B");
  ASSERT_EQ(0, symlink("../outside", "B/l"));
  ASSERT_EQ(0, symlink("../outfile", "B/f"));

  EXPECT_EQ(-4, unpack(fileEntry("l/x", "x"), "B"));
  EXPECT_EQ(-4, unpack(dirEntry("l/sub/"), "B"));
  EXPECT_TRUE(std::filesystem::is_empty("outside"));

  EXPECT_EQ(-4, unpack(fileEntry("f", "changed"), "B"));
  EXPECT_EQ("keep", tt::readFile("outfile"));
  EXPECT_TRUE(std::filesystem::is_symlink("B/f"));
}

// Unlike links below the base, a base path that is itself a link is followed, so the file lands in
// "real".
TEST_F(TarReader, BaseGivenAsALinkIsFollowed) {
  makeDirs("real");
  ASSERT_EQ(0, symlink("real", "B"));
  ASSERT_EQ(0, unpack(fileEntry("f", "f"), "B"));
  EXPECT_EQ("f", tt::readFile("real/f"));
}

// A regular file where a directory is needed fails both the directory entry and the file below it
// with -4, and the file keeps its bytes.
TEST_F(TarReader, FileWhereTheArchiveHasADirectory) {
  makeDirs("B");
  writeFile("B/d", "file");
  EXPECT_EQ(-4, unpack(dirEntry("d/"), "B"));
  EXPECT_EQ(-4, unpack(fileEntry("d/f", "x"), "B"));
  EXPECT_EQ("file", tt::readFile("B/d"));
  EXPECT_EQ(0, unpack(dirEntry("e/") + dirEntry("e/"), "B"));  // an existing directory is fine
}

// A directory or a missing path given as the archive yields -5 and a closed context; "B" is never
// created in either case.
TEST_F(TarReader, MissingOrDirectoryArchiveLeavesAClosedContext) {
  makeDirs("adir");
  for (const char* archive : {"adir", "missing.tar"}) {
    SCOPED_TRACE(archive);
    C_untarCtxt ctxt("B");
    EXPECT_EQ(-5, ctxt.untarDirect(archive));
    EXPECT_EQ(untarClosed_e, ctxt.state());
    EXPECT_NE(std::string::npos, trace().find(std::string("ERROR - C_untarCtxt::untarDirect: not a valid file ") + archive));
  }
  EXPECT_FALSE(tt::exists("B"));
}

// "locked" has no write bit, so creating "locked/sub" fails inside runUnprivileged; the traced
// path ends in a slash because the base name is stored with one.
TEST_F(TarReader, BaseThatCannotBeCreatedFails) {
  makeDirs("locked");
  ASSERT_EQ(0, chmod("locked", 0555));
  writeFile("in.tar", fileEntry("f", "x"));
  EXPECT_TRUE(testsupport::runUnprivileged([] {
    C_untarCtxt ctxt("locked/sub/B");
    EXPECT_EQ(-5, ctxt.untarDirect("in.tar"));
  }));
  EXPECT_NE(std::string::npos, trace().find("ERROR - C_untarCtxt::startUntar: error -13 in creating locked/sub/B/"));
  chmod("locked", 0755);
}

// An existing regular file as the base gives -1, not the -5 of a base that cannot be created, and
// the context ends closed.
TEST_F(TarReader, BaseThatIsAFileFails) {
  writeFile("B", "file");
  writeFile("in.tar", fileEntry("f", "x"));
  C_untarCtxt ctxt("B");
  EXPECT_EQ(-1, ctxt.untarDirect("in.tar"));
  EXPECT_EQ(untarClosed_e, ctxt.state());
}

// The archive is 4096 bytes (header, three data records for 1500 bytes, a directory header, a
// header and record for "b", an end record), so pieces of 1, 7 and 1000 bytes split headers and
// data at many offsets.
TEST_F(TarReader, WriteUntarTakesPiecesOfAnySize) {
  std::string archive = fileEntry("a", std::string(1500, 'a')) + dirEntry("d/") + fileEntry("d/b", "b") + endRecord();
  for (int piece : {1, 7, 512, 1000}) {
    SCOPED_TRACE(piece);
    std::filesystem::remove_all("B");
    C_untarCtxt ctxt("B");
    ASSERT_EQ(0, ctxt.startUntar());
    for (std::size_t pos = 0; pos < archive.size(); pos += static_cast<std::size_t>(piece)) {
      std::string part = archive.substr(pos, static_cast<std::size_t>(piece));
      // Every call must report the whole piece consumed, whatever the piece size.
      ASSERT_EQ(static_cast<int>(part.size()), ctxt.writeUntar(part.data(), static_cast<int>(part.size())));
    }
    // After the end record the context is in untarEnded1_e before finishUntar is called.
    EXPECT_EQ(untarEnded1_e, ctxt.state());
    ctxt.finishUntar();
    EXPECT_EQ(std::string(1500, 'a'), tt::readFile("B/a"));
    EXPECT_EQ("b", tt::readFile("B/d/b"));
  }
}

// writeUntar gives -17 both before startUntar and after finishUntar.
TEST_F(TarReader, WriteUntarOutsideAStartedContextIsRefused) {
  C_untarCtxt ctxt("B");
  char rec[512] = {};
  EXPECT_EQ(-17, ctxt.writeUntar(rec, sizeof rec));
  ctxt.finishUntar();
  EXPECT_EQ(-17, ctxt.writeUntar(rec, sizeof rec));
}

// Trailing slashes collapse to one, one is added when missing, "/" stays as it is, and an empty
// name becomes "./".
TEST_F(TarReader, BaseDirectoryNameKeepsOneSlash) {
  struct Case {
    const char* given;
    const char* base;
  } cases[] = {{"B", "B/"}, {"B///", "B/"}, {"/", "/"}, {"", "./"}, {"a/b/", "a/b/"}};
  for (const Case& c : cases) {
    C_untarCtxt ctxt(c.given);
    EXPECT_EQ(c.base, ctxt.baseDirName()) << c.given;
    ctxt.finishUntar();
  }
}

}  // namespace
