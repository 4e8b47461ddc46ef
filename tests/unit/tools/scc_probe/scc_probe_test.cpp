/*
 * Runs the scc_probe binary named by SCC_PROBE in a forked child whose working directory is a
 * fresh scratch "work" folder, with its standard output and error captured to files beside that
 * folder. The tests check what it does with pseudo-terminal links such as tty1_ext, an existing
 * sccb file, standard input as device 0, and bad arguments. The fixture makes the scratch folder
 * and clears VUVEVE_PSEUDO_0 before and after each test. A test starts a Probe, talks to it
 * through openLink, writeAll and readBytes, sends "q" to end an echo, then reaps it with finish().
 * Every wait goes through pollUntil, so a hung probe fails the test instead of stalling it.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "test_files.h"

namespace {

namespace fs = std::filesystem;

// Polls every 10 ms until done, giving up after about 30 s: a guard against
// a hang, never a measure.
bool pollUntil(const std::function<bool()>& done) {
  // 3000 polls of 10 ms each come to about 30 s.
  for (int polls = 3000; polls > 0; --polls) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // One last look after the final sleep, so a condition met during that sleep still counts.
  return done();
}

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// One run of the probe: its standard output and error go to files beside
// (not inside) the working directory.
struct Probe {
  pid_t pid = -1;
  fs::path out, err;
  int status = -1;

  std::string stdoutText() const { return readAll(out); }
  std::string stderrText() const { return readAll(err); }

  // Waits for the text on standard error; false when it never came.
  bool awaitStderr(const std::string& text) const {
    return pollUntil([&] { return stderrText().find(text) != std::string::npos; });
  }
  // The exit status, or -1 after killing a probe that did not end.
  int finish() {
    int raw = 0;
    // WNOHANG makes waitpid answer 0 while the child still runs, so any nonzero answer ends the
    // poll.
    if (!pollUntil([&] { return waitpid(pid, &raw, WNOHANG) != 0; })) {
      // The kill is followed by a blocking wait, which reaps the child so it does not linger.
      kill(pid, SIGKILL);
      waitpid(pid, &raw, 0);
      return status = -1;
    }
    // A probe ended by a signal also reports -1, the same as one killed after the timeout.
    return status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
};

class SccProbe : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = testsupport::makeScratchDir("sccprobe");
    ASSERT_FALSE(base_.empty());
    work_ = base_ / "work";
    fs::create_directory(work_);
    unsetenv("VUVEVE_PSEUDO_0");
  }
  void TearDown() override {
    unsetenv("VUVEVE_PSEUDO_0");
    testsupport::removeScratchDir(base_.string());
  }
  Probe start(const std::vector<std::string>& args, int stdinFd = -1) {
    Probe p;
    p.out = base_ / ("out" + std::to_string(runs_));
    // runs_ is bumped only here, so both files of one run share a number: out0 and err0, then out1
    // and err1.
    p.err = base_ / ("err" + std::to_string(runs_++));
    p.pid = fork();
    if (p.pid == 0) {
      // The child exits with 120 or 121, never a status the tests expect (0, 1, 2), so a setup
      // failure cannot pass as a probe result.
      if (chdir(work_.c_str()) != 0) _exit(120);
      const int out = open(p.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = open(p.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(out, 1);
      dup2(err, 2);
      if (stdinFd >= 0) {
        // A new session detaches the child from the test's controlling terminal before the
        // pseudo-terminal slave becomes its standard input.
        setsid();
        dup2(stdinFd, 0);
      }
      std::vector<char*> argv;
      // execv needs mutable char pointers, so the path and argument copies live in local strings
      // whose buffers outlast the call.
      std::string probe = SCC_PROBE;
      argv.push_back(&probe[0]);
      std::vector<std::string> copies = args;
      for (std::string& a : copies) argv.push_back(&a[0]);
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(121);
    }
    return p;
  }
  // Opens the link the probe makes, raw, once it is there.
  static int openLink(const fs::path& link) {
    int fd = -1;
    pollUntil([&] {
      std::error_code ec;
      // The link is opened only once the probe has made it; O_NOCTTY keeps the pseudo terminal
      // from becoming the test's controlling terminal.
      if (fs::is_symlink(link, ec)) fd = open(link.c_str(), O_RDWR | O_NOCTTY);
      return fd >= 0;
    });
    if (fd >= 0) {
      termios t;
      tcgetattr(fd, &t);
      // Raw mode on the test's end keeps its line discipline from translating or echoing the
      // random bytes written through it.
      cfmakeraw(&t);
      tcsetattr(fd, TCSANOW, &t);
    }
    return fd;
  }
  // Reads n bytes, giving up after about 30 s without any.
  static std::string readBytes(int fd, std::size_t n) {
    std::string got;
    // Only empty 50 ms polls count against the limit (600 of them, about 30 s). The result may be
    // shorter than n, and because each read takes up to 4096 bytes it can also be longer.
    for (int idlePolls = 600; got.size() < n && idlePolls > 0;) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) {
        --idlePolls;
        continue;
      }
      char buf[4096];
      const ssize_t r = read(fd, buf, sizeof buf);
      if (r > 0) got.append(buf, static_cast<std::size_t>(r));
    }
    return got;
  }
  static void writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t w = write(fd, bytes.data() + done, bytes.size() - done);
      if (w > 0) done += static_cast<std::size_t>(w);
    }
  }

  // The probe's output files sit in base_, apart from work_, so a test can require work_ to end
  // empty.
  fs::path base_, work_;
  int runs_ = 0;
};

TEST_F(SccProbe, EchoOverAPseudoTerminalLink) {
  Probe p = start({"echo", "1"});
  const int fd = openLink(work_ / "tty1_ext");
  ASSERT_GE(fd, 0) << p.stderrText();
  // A find result of 0 means the link's target begins with /dev/pts/.
  EXPECT_EQ(0u, fs::read_symlink(work_ / "tty1_ext").string().find("/dev/pts/"));
  writeAll(fd, "hello");
  EXPECT_EQ("hello", readBytes(fd, 5));
  // The fixed seed makes the data repeatable. 'q' is left out because writing it is what ends the
  // echo later in the test.
  std::mt19937 random(42);
  std::string data(5000, '\0');
  for (char& c : data) {
    do c = static_cast<char>(random() & 0xFF);
    while (c == 'q');
  }
  writeAll(fd, data);
  EXPECT_TRUE(readBytes(fd, data.size()) == data);
  writeAll(fd, "q");
  EXPECT_EQ(0, p.finish());
  close(fd);
  EXPECT_EQ(0u, p.stderrText().find("sccb -> /dev/pts/"));
  EXPECT_NE(std::string::npos, p.stdoutText().find("  Total number of SCC devices: 26\n\r"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(work_ / "tty1_ext")));
  EXPECT_TRUE(fs::is_empty(work_));
}

TEST_F(SccProbe, ExistingFileIsWrittenAndNoLinkMade) {
  std::ofstream(work_ / "sccb") << "old contents";
  Probe p = start({"write", "1", "hello"});
  EXPECT_EQ(0, p.finish());
  EXPECT_EQ("sccb -> Existing file/tty\r\n", p.stderrText());
  // Only the start is checked, so whether the rest of "old contents" survives is not tested.
  EXPECT_EQ(0u, readAll(work_ / "sccb").find("hello"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(work_ / "tty1_ext")));
}

// A pseudo-terminal pair whose slave becomes the probe's standard input for device 0; the
// destructor closes both ends.
struct Terminal {
  int master = -1, slave = -1;
  Terminal() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(master);
    unlockpt(master);
    slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  }
  ~Terminal() {
    close(slave);
    close(master);
  }
};

// Compares the four flag words, the control characters and the input speed; other termios members
// are ignored.
bool sameTermios(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 && cfgetispeed(&a) == cfgetispeed(&b);
}

TEST_F(SccProbe, DeviceZeroTakesStandardInputAndGivesItBack) {
  Terminal term;
  ASSERT_GE(term.slave, 0);
  termios before;
  ASSERT_EQ(0, tcgetattr(term.slave, &before));
  // The test first requires canonical mode, so an equal setting afterwards shows the probe put
  // back a non-raw setting.
  ASSERT_NE(0u, before.c_lflag & ICANON);
  Probe p = start({"echo", "0"}, term.slave);
  ASSERT_TRUE(p.awaitStderr("scca -> STDIO\r\n")) << p.stderrText();
  termios during;
  ASSERT_EQ(0, tcgetattr(term.slave, &during));
  EXPECT_EQ(0u, during.c_lflag & (ICANON | ECHO));
  EXPECT_NE(0u, during.c_lflag & ISIG);
  writeAll(term.master, "ab");
  // Echo is off on the slave, so the "ab" read back on the master comes from the probe itself.
  EXPECT_EQ("ab", readBytes(term.master, 2));
  writeAll(term.master, "q");
  EXPECT_EQ(0, p.finish());
  termios after;
  ASSERT_EQ(0, tcgetattr(term.slave, &after));
  EXPECT_TRUE(sameTermios(before, after));
  EXPECT_TRUE(fs::is_empty(work_));
}

TEST_F(SccProbe, DeviceZeroWithThePseudoVariableMakesALink) {
  // It is set before the fork, so the child inherits it; TearDown clears it again.
  setenv("VUVEVE_PSEUDO_0", "1", 1);
  Terminal term;
  Probe p = start({"echo", "0"}, term.slave);
  const int fd = openLink(work_ / "tty0_ext");
  ASSERT_GE(fd, 0) << p.stderrText();
  writeAll(fd, "q");
  EXPECT_EQ(0, p.finish());
  close(fd);
  EXPECT_EQ(0u, p.stderrText().find("scca -> /dev/pts/"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(work_ / "tty0_ext")));
}

TEST_F(SccProbe, ALinkNameHeldByAFileIsLeftAlone) {
  std::ofstream(work_ / "tty2_ext") << "mine";
  Probe p = start({"write", "2", "x"});
  EXPECT_EQ(1, p.finish());
  EXPECT_NE(std::string::npos, p.stderrText().find("src/sccunix/sccunix : tty2_ext"));
  EXPECT_NE(std::string::npos, p.stderrText().find("scc_open failed 0x13004"));
  EXPECT_EQ("mine", readAll(work_ / "tty2_ext"));
}

TEST_F(SccProbe, AnOldSymbolicLinkIsReplacedNeverFollowed) {
  std::ofstream(work_ / "victim") << "keep";
  fs::create_symlink("victim", work_ / "tty2_ext");
  Probe p = start({"echo", "2"});
  // Waits until the probe has replaced the old link; the result is not checked here, and
  // openLink's assertion catches a probe that never did.
  pollUntil([&] { return fs::read_symlink(work_ / "tty2_ext") != "victim"; });
  const int fd = openLink(work_ / "tty2_ext");
  ASSERT_GE(fd, 0);
  EXPECT_EQ(0u, fs::read_symlink(work_ / "tty2_ext").string().find("/dev/pts/"));
  writeAll(fd, "q");
  EXPECT_EQ(0, p.finish());
  close(fd);
  EXPECT_FALSE(fs::exists(fs::symlink_status(work_ / "tty2_ext")));
  // The old link's target keeps its bytes, so the probe did not write through the link.
  EXPECT_EQ("keep", readAll(work_ / "victim"));
}

TEST_F(SccProbe, BadArgumentsAreRefused) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"echo"}, {"echo", "26"}, {"echo", "x"}, {"write", "1"}, {"read", "1"}}) {
    Probe p = start(args);
    EXPECT_EQ(2, p.finish());
    EXPECT_EQ(0u, p.stderrText().find("usage: scc_probe"));
  }
}

}  // namespace
