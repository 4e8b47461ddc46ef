/*
 * Runs the file shell against a scratch directory for tests, with character callbacks standing in
 * for the line. Receive reads the typed keys from Line::input or asks Line::peer, and records
 * every time-out it is called with; send appends everything to Line::output. SetUp brings up the
 * file layer, the process table, the node root and the callbacks before shellInit, then resets the
 * shared Line state so no test sees an earlier one's input. run and type clear the output first,
 * so each returns only what one command or one interpreter session printed.
 */
#include "ShellWorld.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "nodefs/NodeShell.h"
#include "platform/fsapi/fsapi.h"
#include "platform/fshost/fs_host.h"
#include "platform/fshost/fs_path.h"
#include "test_files.h"

namespace shelltest {

// These members are static because the plain callback functions receive no context pointer and can
// reach the line only through them.
std::string Line::input;
std::size_t Line::inputAt = 0;
std::string Line::output;
std::vector<int> Line::timeouts;
Peer Line::peer;

namespace {

// Serves at most one character per call. The time-out is recorded even when no byte is wanted, and
// a set peer takes precedence over the typed input. Once the input is used up every call returns
// 0, which the shell sees as a time-out.
int receiveChars(char* buffer, int timeout, int nbytes, std::uint32_t) {
  Line::timeouts.push_back(timeout);
  if (nbytes < 1) return 0;
  if (Line::peer) return Line::peer(buffer[0], timeout) ? 1 : 0;
  if (Line::inputAt >= Line::input.size()) return 0;
  buffer[0] = Line::input[Line::inputAt++];
  return 1;
}

// Accepts every byte and always reports the full count as sent.
int sendChars(const char* buffer, int nbytes, std::uint32_t) {
  Line::output.append(buffer, static_cast<std::size_t>(nbytes));
  return nbytes;
}

}  // namespace

void ShellWorld::SetUp() {
  dir_ = testsupport::makeScratchDir("fsshell_");
  ASSERT_FALSE(dir_.empty());
  FSinit();
  FProcContainer::initFProc();
  EXPECT_EQ(0, fsSetNodeRoot(dir_.c_str()));
  // FSprocessCbks returns 1 when the callbacks are taken; the fields after the two callbacks are
  // zeroed.
  t_fsProcessCbks cbks{receiveChars, sendChars, 0, 0, nullptr};
  EXPECT_EQ(1, FSprocessCbks(&cbks));
  shellInit();
  // Cleared on every SetUp so that a test which switches short commands on does not affect the
  // next test.
  fsshell::short_commands_enabled_g = false;
  Line::input.clear();
  Line::inputAt = 0;
  Line::output.clear();
  Line::timeouts.clear();
  Line::peer = nullptr;
}

void ShellWorld::TearDown() {
  Line::peer = nullptr;
  // The node root is released before its scratch directory is removed.
  EXPECT_EQ(0, fsSetNodeRoot(nullptr));
  testsupport::removeScratchDir(dir_);
}

std::string ShellWorld::run(const std::string& line) {
  Line::output.clear();
  // h_command takes a writable buffer, so the line is copied instead of passing the caller's text.
  std::string text = line;
  fsshell::h_command(text.data(), nullptr, 0);
  return Line::output;
}

std::string ShellWorld::type(const std::string& keys, bool echo) {
  Line::input = keys;
  // Resetting the position makes the interpreter read the keys from their first character.
  Line::inputAt = 0;
  Line::output.clear();
  command_interpreter(1, echo ? 1 : 0, nullptr, STDIN, 0);
  return Line::output;
}

std::string ShellWorld::readFile(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void ShellWorld::writeFile(const std::string& file, const std::string& bytes) {
  // The temporary stream is closed at the end of the statement, so the bytes are in the file when
  // writeFile returns.
  std::ofstream(file, std::ios::binary) << bytes;
}

// symlink_status makes a dangling symbolic link count as existing.
bool ShellWorld::exists(const std::string& file) { return std::filesystem::exists(std::filesystem::symlink_status(file)); }

}  // namespace shelltest
