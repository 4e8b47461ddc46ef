/*
 * Runs the serial-channel layer declared in scc.h against plain files. Each device is set up with
 * scc_init, opened in polled, delegated or buffered mode with scc_open, then read, written,
 * controlled and closed, and each case checks the numeric result code the layer returns. The
 * Serial fixture moves the process into a fresh scratch directory so that endpoint files such as
 * "sccd" are created and found there. Its TearDown closes every device whose scc_data entry is
 * still open. stderrOf and captureDbg collect what the layer prints to stderr and through the
 * debug vprintf hook, so cases can compare it as text.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/board/scc.h"
#include "platform/common/dbg_output.h"
#include "test_files.h"

namespace {

// Standard error of a body, read back from a file.
template <class Body>
std::string stderrOf(Body body) {
  // Flushing before the swap keeps text buffered earlier from landing in the capture file.
  std::fflush(stderr);
  // A duplicate of descriptor 2 is kept so that the later dup2 can put the original standard error
  // back.
  const int saved = dup(2);
  std::string name = testsupport::scratchBase() + "/scc_stderr_XXXXXX";
  // mkstemp rewrites the trailing XXXXXX in place, which is why name.data() is passed; name then
  // holds the real path used for reading and unlinking.
  const int fd = mkstemp(name.data());
  dup2(fd, 2);
  body();
  // This flush pushes what body wrote through stderr into the file before descriptor 2 is
  // restored.
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  // The file is opened again by name, so the whole capture is read from its start whatever offset
  // fd was left at.
  std::ifstream in(name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  close(fd);
  unlink(name.c_str());
  return text.str();
}

// Collects every message formatted by captureDbg; a case clears it before installing the hook.
std::string dbgText;
int captureDbg(const char* format, va_list args) {
  char text[512];
  const int n = std::vsnprintf(text, sizeof text, format, args);
  dbgText += text;
  return n;
}

// Buffered opens need both callbacks, since clearing p_ready_callback gives 0x13030. The reads in
// ReadsAndWritesWithoutRoom that set wait run with this stub, which reports false for every wait.
bool waitFails(int, scc_direction, std::uint32_t) { return false; }
void readyNothing(int, scc_direction) {}

// Each case works in a fresh directory, where "scc<letter>" files stand in
// for the devices' endpoints.
class Serial : public ::testing::Test {
 protected:
  // The working directory changes for the whole case so that relative endpoint names resolve
  // inside the scratch directory; old_ keeps the path for TearDown.
  void SetUp() override {
    dir_ = testsupport::makeScratchDir("scc");
    ASSERT_FALSE(dir_.empty());
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  // Devices are closed before leaving the directory, so no device stays open into the next case.
  void TearDown() override {
    for (int dev = 0; dev < SCC_DEVICES; ++dev) {
      if (scc_data[dev].open) scc_close(dev, nullptr);
    }
    std::filesystem::current_path(old_);
    testsupport::removeScratchDir(dir_);
  }
  // ASSERT_EQ inside this helper returns only from the helper, not from the calling case.
  static void init(int dev, bool intr = true) {
    scc_init_data_type data{};
    data.intr = intr;
    data.intr_num = SIGIO;
    ASSERT_EQ(0u, scc_init(dev, &data));
  }
  // A buffered open with rings of the given sizes.
  scc_open_data_type buffered(std::uint32_t rx = 16, std::uint32_t tx = 16) {
    // Both rings point into the fixture's 64-byte arrays. ResultCodesOfOpenAndClose passes 15 and
    // 16 to get 0x13032.
    scc_open_data_type o{};
    o.mode = SCC_MODE_BUF;
    o.p_rx_buf = rx_;
    o.rx_buf_size = rx;
    o.p_tx_buf = tx_;
    o.tx_buf_size = tx;
    o.p_wait_callback = waitFails;
    o.p_ready_callback = readyNothing;
    return o;
  }
  // Creates or truncates the file and writes text, giving an existing endpoint with that content.
  static void touch(const char* name, const std::string& text = "") { std::ofstream(name, std::ios::binary) << text; }
  static std::string contents(const char* name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Backing storage for the rx and tx rings that buffered() hands to scc_open.
  unsigned char rx_[64] = {}, tx_[64] = {};
  std::string dir_;
  std::filesystem::path old_;
};

TEST_F(Serial, ResultCodesOfOpenAndClose) {
  scc_init_data_type data{};
  // Device numbers 26 and -1 both give 0x13001; 26 is the device count that print_scc_stats
  // reports.
  EXPECT_EQ(0x13001u, scc_init(26, &data));
  EXPECT_EQ(0x13001u, scc_init(-1, &data));
  scc_open_data_type poll{};
  poll.mode = SCC_MODE_POLL;
  EXPECT_EQ(0x13001u, scc_open(26, &poll));
  init(20);
  // After scc_term, device 20 gives 0x13003 for both open and close.
  ASSERT_EQ(0u, scc_term(20, nullptr));
  EXPECT_EQ(0x13003u, scc_open(20, &poll));
  EXPECT_EQ(0x13003u, scc_close(20, nullptr));
  init(2);
  // Closing a device that was initialised but never opened gives 0x13005; a second open of an open
  // device gives 0x13004.
  EXPECT_EQ(0x13005u, scc_close(2, nullptr));
  ASSERT_EQ(0u, scc_open(2, &poll));
  EXPECT_EQ(0x13004u, scc_open(2, &poll));
  ASSERT_EQ(0u, scc_close(2, nullptr));
  scc_open_data_type other = poll;
  other.mode = SCC_MODE_DELEGATE;
  // SCC_MODE_DELEGATE is refused with 0x13028, the same code scc_ctrl gives for SET_SIG and
  // LOOPBACK.
  EXPECT_EQ(0x13028u, scc_open(2, &other));
  init(3, false);
  scc_open_data_type o = buffered();
  // A device initialised with intr false cannot be opened buffered: 0x13006.
  EXPECT_EQ(0x13006u, scc_open(3, &o));
  init(3);
  o.p_ready_callback = nullptr;
  EXPECT_EQ(0x13030u, scc_open(3, &o));
  o = buffered();
  o.p_tx_buf = nullptr;
  EXPECT_EQ(0x13031u, scc_open(3, &o));
  o = buffered(15, 16);
  EXPECT_EQ(0x13032u, scc_open(3, &o));
  // None of the failed opens may leave state behind: the device stays closed, has no master
  // descriptor, and no tty3_ext file appears.
  EXPECT_FALSE(scc_data[3].open);
  EXPECT_EQ(-1, scc_data[3].master_fd);
  EXPECT_FALSE(std::filesystem::exists("tty3_ext"));
}

TEST_F(Serial, ExistingFileIsTheEndpoint) {
  // Endpoint names end in a letter counted from a. Device 3 gives 'a'+3, "sccd", as 0 gives scca
  // and 4 gives scce elsewhere in this file.
  touch("sccd");
  init(3);
  scc_open_data_type o = buffered();
  // The open reports on stderr which endpoint it chose. With the file already present it uses that
  // file, and the device is marked FT_SLAVE.
  std::string err = stderrOf([&] { ASSERT_EQ(0u, scc_open(3, &o)); });
  EXPECT_EQ("sccd -> Existing file/tty\r\n", err);
  EXPECT_EQ(FT_SLAVE, scc_data[3].filetype);
  unsigned char text[] = "hello";
  scc_write_data_type wd{};
  wd.p_buf = text;
  wd.n_byte = 5;
  EXPECT_EQ(0u, scc_write(3, &wd));
  EXPECT_EQ("hello", contents("sccd"));
  // A zero-length write is refused with 0x13033, the code a read larger than its ring also gets.
  wd.n_byte = 0;
  EXPECT_EQ(0x13033u, scc_write(3, &wd));
  EXPECT_EQ(0u, scc_close(3, nullptr));
  EXPECT_FALSE(std::filesystem::exists("tty3_ext"));
}

TEST_F(Serial, ReadsAndWritesWithoutRoom) {
  touch("scce");
  init(4);
  scc_open_data_type o = buffered(16, 16);
  stderrOf([&] { ASSERT_EQ(0u, scc_open(4, &o)); });
  unsigned char buf[100] = {};
  scc_read_data_type rd{};
  rd.p_buf = buf;
  // 17 bytes exceed the 16-byte rx ring (0x13033). 4 bytes from the empty ring give 0x13036 and
  // set n_byte to 0.
  rd.n_byte = 17;
  EXPECT_EQ(0x13033u, scc_read(4, &rd));
  rd.n_byte = 4;
  EXPECT_EQ(0x13036u, scc_read(4, &rd));
  EXPECT_EQ(0, rd.n_byte);
  // With wait set and a timeout of 1, the same empty read gives 0x13034 instead.
  rd.n_byte = 4;
  rd.wait = true;
  rd.timeout = 1;
  EXPECT_EQ(0x13034u, scc_read(4, &rd));
  scc_write_data_type wd{};
  wd.p_buf = buf;
  // Writing 100 bytes through a 16-byte tx ring stores only 16. The call returns 0x13037, sets
  // n_byte to 16, and the file grows by 16 bytes.
  wd.n_byte = 100;
  EXPECT_EQ(0x13037u, scc_write(4, &wd));
  EXPECT_EQ(16, wd.n_byte);
  EXPECT_EQ(16u, contents("scce").size());
  // What the file holds comes back through the ring.
  ASSERT_EQ(0u, scc_close(4, nullptr));
  // The device is initialised again before it is reopened. The file's three bytes then come back
  // from an 8-byte read, with n_byte set to 3.
  touch("scce", "abc");
  init(4);
  stderrOf([&] { ASSERT_EQ(0u, scc_open(4, &o)); });
  rd = scc_read_data_type{};
  rd.p_buf = buf;
  rd.n_byte = 8;
  EXPECT_EQ(0u, scc_read(4, &rd));
  EXPECT_EQ(3, rd.n_byte);
  EXPECT_EQ("abc", std::string(reinterpret_cast<char*>(buf), 3));
}

TEST_F(Serial, Controls) {
  init(0);
  init(1);
  scc_ctrl_data_type c{};
  c.ctrl = SCC_CTRL_GET_SIG;
  c.signal = SCC_SIGNAL_DCD;
  // Before any open, GET_SIG for DCD reads 1 on device 0 and 0 on device 1.
  EXPECT_EQ(0u, scc_ctrl(0, &c));
  EXPECT_EQ(1u, c.signal_status);
  EXPECT_EQ(0u, scc_ctrl(1, &c));
  EXPECT_EQ(0u, c.signal_status);
  c.ctrl = SCC_CTRL_SET_SIG;
  EXPECT_EQ(0x13028u, scc_ctrl(1, &c));
  EXPECT_EQ(0x13001u, scc_ctrl(30, &c));
  // CONFIG and GET_CONFIG are checked on an open device, so device 1 is opened on sccb first.
  touch("sccb");
  scc_open_data_type o = buffered();
  stderrOf([&] { ASSERT_EQ(0u, scc_open(1, &o)); });
  c.ctrl = SCC_CTRL_CONFIG;
  c.config.baud_rate = 9600;
  EXPECT_EQ(0u, scc_ctrl(1, &c));
  // c is cleared so the 9600 read back cannot be the value left over from the CONFIG call.
  c = scc_ctrl_data_type{};
  c.ctrl = SCC_CTRL_GET_CONFIG;
  EXPECT_EQ(0u, scc_ctrl(1, &c));
  EXPECT_EQ(9600u, c.config.baud_rate);
  c.ctrl = SCC_CTRL_TX_FLUSH;
  EXPECT_EQ(0u, scc_ctrl(1, &c));
  c.ctrl = SCC_CTRL_LOOPBACK;
  EXPECT_EQ(0x13028u, scc_ctrl(1, &c));
}

TEST_F(Serial, EventRegistry) {
  init(0);
  auto cb = [](int, ioev_kind, void*) {};
  std::uint32_t rc = 0;
  // Descriptor 256 is refused with "Too many fds" and result 1, while 200 is accepted silently.
  // Registering 200 again gives "fd already in use" and 1.
  EXPECT_EQ("Too many fds\r\n", stderrOf([&] { rc = sccunix_register_io_event(256, cb, nullptr, true, true, true); }));
  EXPECT_EQ(1u, rc);
  EXPECT_EQ("", stderrOf([&] { rc = sccunix_register_io_event(200, cb, nullptr, false, true, false); }));
  EXPECT_EQ(0u, rc);
  EXPECT_EQ("fd already in use\r\n", stderrOf([&] { rc = sccunix_register_io_event(200, cb, nullptr, true, true, true); }));
  EXPECT_EQ(1u, rc);
  EXPECT_EQ("", stderrOf([&] { rc = sccunix_release_io_event(200); }));
  EXPECT_EQ(0u, rc);
  // Releasing 300 reports out of range. A second release of 200 reports "fd not open" and returns
  // 0x13005, the code for closing an unopened device.
  EXPECT_EQ("fd out of range\r\n", stderrOf([&] { sccunix_release_io_event(300); }));
  EXPECT_EQ("fd not open\r\n", stderrOf([&] { rc = sccunix_release_io_event(200); }));
  EXPECT_EQ(0x13005u, rc);
}

TEST_F(Serial, Statistics) {
  touch("scca", "xy");
  // VUVEVE_PSEUDO_0 is set only around device 0's init and open, and is removed after the
  // statistics are printed.
  setenv("VUVEVE_PSEUDO_0", "1", 1);
  init(0);
  scc_open_data_type o = buffered();
  stderrOf([&] { ASSERT_EQ(0u, scc_open(0, &o)); });
  unsigned char buf[4];
  scc_read_data_type rd{};
  rd.p_buf = buf;
  rd.n_byte = 4;
  // The read's result is not checked; the case looks only at the statistics printed afterwards.
  scc_read(0, &rd);
  dbgText.clear();
  // print_scc_stats writes through the debug vprintf hook. The previous hook is saved and put back
  // so that later output is not captured.
  dbg_vprintf_type before = dbg_set_vprintf(captureDbg);
  print_scc_stats();
  dbg_set_vprintf(before);
  unsetenv("VUVEVE_PSEUDO_0");
  // The report must begin with the do_scc_read heading for device 0, with the same "\n\r" line
  // ends the rows use. The other rows may appear anywhere.
  EXPECT_EQ(0u, dbgText.find("SCC statistics for do_scc_read:\n\r  Device number:            \t0"));
  for (const char* row : {"  Buffer full             :", "  (Unix socket) read error:", "  No wakeup               :",
                          "  No callback             :", "  Total number of SCC devices: 26\n\r"}) {
    EXPECT_NE(std::string::npos, dbgText.find(row)) << row;
  }
}

}  // namespace
