#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/common/os_calls.h"
#include "platform/common/run_stop.h"
#include "platform/common/trc_printer.h"
#include "platform/fshost/fs_target.h"
#include "platform/fsapi/fsapi.h"
#include "platform/log/MigrSweeper.h"
#include "platform/trace/Ostream.h"
#include "platform/trace/OstreamSinks.h"
#include "platform/trace/dbg_dispatch.h"
#include "platform/xapi/xapi_task.h"
#include "test_files.h"
#include "trace_test_support.h"

namespace {

// A name resolved to its place: a final link refused or naming nothing is
// still a place, which the resolution's code tells apart.
[[maybe_unused]] bool resolvedAt(const std::string& name, FsLinks links, FsTarget& target) {
  const int rc = fsResolveTarget(name, links, target);
  return rc == 0 || (rc == FS_ENOTREG && target.resolved());
}

// A sink that keeps every emitted buffer.
class Capture : public Ostream {
 public:
  void printBuffer() override { emitted.emplace_back(_buffer, _currentSize); }
  std::string all() const {
    std::string s;
    for (const std::string& e : emitted) s += e;
    return s;
  }
  std::vector<std::string> emitted;
};

template <typename F>
std::string written(F f) {
  StringStream s;
  f(s);
  return static_cast<const char*>(s);
}

TEST(Ostream, ValuesAndManipulators) {
  const struct {
    std::string got;
    std::string expected;
  } cases[] = {
      {written([](Ostream& s) { s << setw(5) << 42 << 1; }), "   421"},
      {written([](Ostream& s) { s << setfill('0') << setw(4) << 7; }), "0007"},
      {written([](Ostream& s) { s << setfill('*') << setw(3) << 7; }), "  7"},
      {written([](Ostream& s) { s << hex << 255; }), "ff"},
      {written([](Ostream& s) { s << hex << uppercase << 255 << nouppercase << " " << 171; }), "FF ab"},
      {written([](Ostream& s) { s << hex << 255 << dec << " " << 255; }), "ff 255"},
      {written([](Ostream& s) { s << oct << 8; }), "10"},
      {written([](Ostream& s) { s << reinterpret_cast<void*>(0x7f0000001000); }), "7f0000001000"},
      {written([](Ostream& s) { s << setw(4) << "" << 7; }), "   7"},
      {written([](Ostream& s) { s << static_cast<const char*>(nullptr) << "x"; }), "x"},
      {written([](Ostream& s) { s << left << setw(4) << 7 << '|'; }), "7   |"},
      {written([](Ostream& s) { s << -5L << ' ' << 4000000000UL << ' ' << static_cast<short>(-2); }),
       "-5 4000000000 -2"},
      {written([](Ostream& s) { s << static_cast<unsigned short>(65535) << ' ' << 4294967295u; }),
       "65535 4294967295"},
      {written([](Ostream& s) { s << 'c' << static_cast<unsigned char>('d'); }), "cd"},
      {written([](Ostream& s) { s << 0 << ' ' << LONG_MIN << ' ' << LONG_MAX << ' ' << ULONG_MAX; }),
       "0 -9223372036854775808 9223372036854775807 18446744073709551615"},
      {written([](Ostream& s) { s << setfill('0') << setw(3) << 7 << 8 << left << setw(2) << -1 << -2 << "|"; }),
       "0078-1-2|"},
      {written([](Ostream& s) { s << setw(3) << "ab" << "cd"; }), " abcd"},
      {written([](Ostream& s) { s << endl; }), "\n\r"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(Ostream, StateSavedAndRestored) {
  StringStream s;
  Ostream::State state;
  s << hex << setfill('0');
  s.saveState(state);
  s << dec << setfill(' ') << setw(3) << 10;
  s.restoreState(state);
  s << setw(4) << 255;
  EXPECT_STREQ(s, " 1000ff");
}

TEST(Ostream, IndentStartsEachNewLine) {
  Capture s;
  s.increaseIndent(4);
  s << "a" << endl << "b" << endl;
  s.decreaseIndent(10);
  s << "c" << endl;
  EXPECT_EQ(s.emitted, (std::vector<std::string>{"    a\n\r", "    b\n\r", "c\n\r"}));
}

TEST(Ostream, LongTextIsFlushedWholeWithoutIndentInside) {
  Capture s;
  s.increaseIndent(2);
  const std::string text(3000, 'x');
  s << text.c_str() << endl;
  EXPECT_EQ(s.all(), "  " + text + "\n\r");
  EXPECT_EQ(s.emitted.size(), 24u);  // 3004 characters in buffers of 128
}

// Pieces that fill the buffer exactly: the flush in the middle of the line
// puts no blanks into it.
TEST(Ostream, IndentNeverFollowsAFlushInsideALine) {
  Capture s;
  s.increaseIndent(10);
  const std::string head(118, 'h');
  const std::string tail(30, 't');
  s << head.c_str() << tail.c_str() << endl << "next" << endl;
  EXPECT_EQ(s.all(), std::string(10, ' ') + head + tail + "\n\r" + std::string(10, ' ') + "next\n\r");
}

TEST(StringStream, CallerBufferKeepsSizeLessOneThenMarksOverflow) {
  char buffer[16];
  StringStream s(buffer, sizeof buffer);
  s << "abcdefghijklmno";
  EXPECT_STREQ(s, "abcdefghijklmno");
  s << "p";
  EXPECT_STREQ(buffer, "abOSTREAM ERROR");

  char tiny[8];
  std::memset(tiny, 'Z', sizeof tiny);
  StringStream t(tiny, sizeof tiny);
  t << "0123456789";
  EXPECT_STREQ(tiny, "OSTREAM");
  EXPECT_STREQ(t, "OSTREAM");
}

TEST(StringStream, IndentStaysBelowTheCapacity) {
  char buffer[8];
  StringStream s(buffer, sizeof buffer);
  s.increaseIndent(200);
  s << "x";
  EXPECT_STREQ(buffer, "      x");
}

void writeTo(StringStream copy) { copy << "by value"; }

TEST(StringStream, CopyWritesIntoTheCallersBuffer) {
  char buffer[32] = {};
  StringStream s(buffer, sizeof buffer);
  s << "x:";
  writeTo(s);
  EXPECT_STREQ(buffer, "x:by value");  // the copy goes on from the count it was copied with
  EXPECT_EQ(s.length(), 2u);
  EXPECT_STREQ(s, "x:");
}

TEST(Ostream, OtherStreamPrintsItsText) {
  StringStream inner;
  inner << "in" << 1;
  StringStream outer;
  outer << "[" << inner << "]";
  EXPECT_STREQ(outer, "[in1]");
}

TEST(FileStream, KeepsTheWholeNameAndWritesLongTextWhole) {
  tt::TempDir dir;
  const std::string name = std::string(56, 'f') + ".txt";
  ASSERT_EQ(name.size(), 60u);
  FileStream f;
  ASSERT_EQ(f.open(name.c_str()), 0);
  f << "first" << endl;
  ASSERT_EQ(f.close(), 0);
  ASSERT_EQ(f.open(), 0);
  const std::string text(1500, 't');
  f << text.c_str() << endl;
  f.close();
  EXPECT_EQ(tt::readFile(name), "first\n\r" + text + "\n\r");
  EXPECT_EQ(FileStream().open("/nonexistent/dir/x"), -1);
}

// A name as an export resolves it: its final link followed, or refused.
FsTarget targetOf(const char* name, FsLinks links = FsLinks::follow) {
  FsTarget target;
  EXPECT_TRUE(resolvedAt(name, links, target));
  return target;
}

// A FIFO or a directory is not opened.
TEST(FileStream, RefusesFifosAndDirectories) {
  tt::TempDir dir;
  ASSERT_EQ(::mkfifo("fifo", 0666), 0);
  ASSERT_EQ(::mkdir("dir", 0777), 0);
  for (const char* refused : {"fifo", "dir"}) {
    EXPECT_EQ(FileStream().create(targetOf(refused)), FS_ENOTREG) << refused;
    EXPECT_EQ(FileStream().open(refused), -1) << refused;
  }
}

// A write the host refuses is kept as the stream's failure, as is nothing
// for a device that takes everything. The devices are the test's own.
TEST(FileStream, KeepsTheFailureOfItsWrites) {
  tt::TempDir dir;
  if (!testsupport::makeDevice("null", 1, 3) || !testsupport::makeDevice("full", 1, 7))
    GTEST_SKIP() << "devices of the test's own need the superuser";
  for (const char* device : {"null", "full"}) {
    FileStream f;
    ASSERT_EQ(f.create(targetOf(device)), 0) << device;
    f << "text" << endl;
    f.close();
    EXPECT_EQ(f.failure(), std::string(device) == "full" ? -ENOSPC : 0) << device;
  }
}

// A close that fails still lets the descriptor go: the number may be a
// file opened since, which the stream must never close.
TEST(FileStream, ForgetsItsDescriptorOnEveryClose) {
  tt::TempDir dir;
  auto* f = new FileStream;
  ASSERT_EQ(f->open("mine.txt"), 0);
  const int number = f->fd();
  ASSERT_EQ(::close(number), 0);  // gone behind the stream's back
  EXPECT_EQ(f->close(), -1);
  EXPECT_EQ(f->fd(), -1);
  EXPECT_EQ(f->failure(), -EBADF);
  const int other = ::open("other.txt", O_WRONLY | O_CREAT, 0666);
  ASSERT_EQ(other, number);
  delete f;
  EXPECT_NE(::fcntl(other, F_GETFD), -1) << "the stream closed a descriptor it no longer had";
  ::close(other);
}

// A stream of a name of the tool's own opens nothing through a link; a
// whole file at a name given follows it and replaces the file it names.
TEST(FileStream, AnOwnNameRefusesALink) {
  tt::TempDir dir;
  testsupport::writeFile("victim", "kept");
  ASSERT_EQ(::symlink("victim", "own"), 0);
  EXPECT_EQ(FileStream("own", true).open(), -1);
  EXPECT_EQ(FileStream().create(targetOf("own", FsLinks::refuse)), FS_ENOTREG);
  EXPECT_EQ(tt::readFile("victim"), "kept");
  FileStream given;
  EXPECT_EQ(given.create(targetOf("own")), 0);
  given << "new" << endl;
  EXPECT_EQ(tt::readFile("victim"), "kept") << "the old file stays until the close";
  EXPECT_EQ(given.close(), 0);
  EXPECT_EQ(tt::readFile("victim"), "new\n\r");
  struct stat st;
  EXPECT_TRUE(::lstat("own", &st) == 0 && S_ISLNK(st.st_mode));
}

// A whole file takes its name only once complete: discard, or a write that
// failed, keeps the file that stood there whole and leaves no other file.
TEST(FileStream, DiscardKeepsTheOldFile) {
  tt::TempDir dir;
  testsupport::writeFile("made.txt", "old");
  FileStream f;
  ASSERT_EQ(f.create(targetOf("made.txt")), 0);
  f << "partial" << endl;
  f.flush();
  f.discard();
  EXPECT_EQ(tt::readFile("made.txt"), "old");
  ASSERT_EQ(f.create(targetOf("new.txt")), 0);
  f.discard();
  EXPECT_FALSE(tt::fileExists("new.txt"));
  std::size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(".")) entries += entry.path().empty() ? 0 : 1;
  EXPECT_EQ(entries, 1u) << "no temporary stays";
}

// A stream started anew where it was resolved: never by its name again.
TEST(FileStream, OpenAnewStartsANewFileWhereTheStreamWas) {
  tt::TempDir dir;
  FileStream f("trace.txt", true);
  ASSERT_EQ(f.open(), 0);
  f << "old" << endl;
  ASSERT_EQ(f.close(), 0);
  ASSERT_EQ(::link("trace.txt", "copy"), 0);
  ASSERT_EQ(f.openAnew(), 0);
  f << "new" << endl;
  ASSERT_EQ(f.close(), 0);
  EXPECT_EQ(tt::readFile("trace.txt"), "new\n\r");
  EXPECT_EQ(tt::readFile("copy"), "old\n\r");
}

TEST(FileStream, DestructorDoesNotFlush) {
  tt::TempDir dir;
  {
    FileStream f;
    ASSERT_EQ(f.open("out.txt"), 0);
    f << "kept" << endl << "lost";
  }
  EXPECT_EQ(tt::readFile("out.txt"), "kept\n\r");
}

// The same writes to a stream: lines of growing length and indent, some
// longer than the line buffer, well over the gathering buffer in all.
void exportLike(Ostream& s) {
  for (int i = 0; i < 900; ++i) {
    if (i % 7 == 0) s.increaseIndent(3);
    if (i % 11 == 0) s.decreaseIndent(2);
    s << "<line n=\"" << i << "\">" << std::string(static_cast<std::size_t>(i % 300), 'x').c_str() << "</line>";
    if (i % 5 != 0) s << endl;
  }
  s << "end" << endl;
}

TEST(FileStream, GathersWhatItEmitsAndWritesTheSameBytes) {
  tt::TempDir dir;
  Capture expected;
  exportLike(expected);
  ASSERT_GT(expected.all().size(), 2 * FileStream::gatherSize);
  FileStream f;
  ASSERT_EQ(f.open("out.txt"), 0);
  f << "first" << endl;
  EXPECT_EQ(tt::readFile("out.txt"), "");
  f.flush();
  EXPECT_EQ(tt::readFile("out.txt"), "first\n\r");
  exportLike(f);
  // A full gathering buffer is written at once, the rest at close.
  const std::size_t early = tt::readFile("out.txt").size();
  EXPECT_GT(early, FileStream::gatherSize);
  EXPECT_LT(early, expected.all().size());
  ASSERT_EQ(f.close(), 0);
  EXPECT_EQ(tt::readFile("out.txt"), "first\n\r" + expected.all());
}

TEST(FileStream, TheExitSweepWritesEveryOpenStream) {
  tt::TempDir dir;
  auto* closedEarly = new FileStream("c.txt");
  ASSERT_EQ(closedEarly->open(), 0);
  FileStream a;
  FileStream b;
  ASSERT_EQ(a.open("a.txt"), 0);
  ASSERT_EQ(b.open("b.txt"), 0);
  *closedEarly << "c" << endl;
  delete closedEarly;
  a << "a" << endl << "pending";
  b << "b" << endl;
  FileStream::writeAllGathered();
  EXPECT_EQ(tt::readFile("a.txt"), "a\n\r");
  EXPECT_EQ(tt::readFile("b.txt"), "b\n\r");
  EXPECT_EQ(tt::readFile("c.txt"), "c\n\r");
  b.close();
  b << "after close" << endl;
  a << endl;
  FileStream::writeAllGathered();
  EXPECT_EQ(tt::readFile("a.txt"), "a\n\rpending\n\r");
  EXPECT_EQ(tt::readFile("b.txt"), "b\n\r");
}

TEST(FileStreamDeathTest, AStreamOpenAtTheExitSweepIsWritten) {
  tt::TempDir dir;
  EXPECT_EXIT(
      {
        auto* stream = new FileStream;  // still open at the exit, as in a killed session
        if (stream->open("export.txt") != 0) std::_Exit(97);
        *stream << "gathered" << endl << "not ended";
        MigrSweeper::instance()->exitTool(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(tt::readFile("export.txt"), "gathered\n\r");
}

// A stream carries no run policy: with the run asked to stop (in the child
// alone) a trace file still takes its text; the writers the run may stop ask
// at stop points of their own.
TEST(FileStreamDeathTest, AStopRequestLeavesAStreamWriting) {
  tt::TempDir dir;
  EXPECT_EXIT(
      {
        run_stop_request(SIGTERM);
        FileStream stream;
        if (stream.open("trace.txt") != 0) std::_Exit(97);
        stream << "written" << endl;
        std::_Exit(stream.close() == 0 && stream.failure() == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(tt::readFile("trace.txt"), "written\n\r");
}

TEST(DebugStream, GoesToTheConsoleSink) {
  dispatchRegisterDbgOutputCallback(tt::captureSink);
  tt::clearCaptured();
  DebugStream d;
  d << "dbg " << 5 << endl;
  d.printf("%s=%d\n", "v", 3);
  EXPECT_EQ(tt::captured(), "dbg 5\n\rv=3\n");
  NullStream n;
  n << "nothing" << endl;
  EXPECT_EQ(tt::chunks().size(), 2u);
}

TEST(Ostream, BaseSinkAndPrintfReachTheTracePrinter) {
  tt::TempDir dir;
  testsupport::traceToFile();
  trc_init(true);
  Ostream s;
  s << "line" << endl;
  s.printf("%s", "100%d");
  std::string longText(3000, 'p');
  s.printf("%s", longText.c_str());
  trc_init(false);
  EXPECT_EQ(tt::readFile("trc.log"), "line\n\r100%d" + longText.substr(0, 2047));
}

TEST(OstreamManager, DefaultStreamPerTaskOnceCallsAreAllowed) {
  unsigned long before = set_pmd_flag(0);
  EXPECT_EQ(Ostream::getStream(0), &Ostream::pmd_stream);
  Ostream::initManager();
  set_pmd_flag(1);
  EXPECT_EQ(Ostream::getStream(0), &Ostream::pmd_stream);  // ROOT is no XAPI task yet
  ASSERT_EQ(xt_make_xapitask(0), 0u);
  Ostream* mine = Ostream::getStream(0);
  EXPECT_NE(mine, &Ostream::pmd_stream);
  EXPECT_TRUE(mine->getdelchk());
  EXPECT_EQ(Ostream::getStream(0), mine);
  StringStream own;
  EXPECT_EQ(Ostream::setStream(&own, 0), 0u);
  EXPECT_EQ(Ostream::getStream(0), &own);
  Ostream::removeStream(0, nullptr);  // not the manager's: stays
  EXPECT_EQ(Ostream::getStream(0), &own);
  Ostream::setStream(mine, 0);
  set_pmd_flag(before);
}

}  // namespace
