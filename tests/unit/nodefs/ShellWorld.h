// A file shell on a scratch directory for the shell's tests: the file layer
// started with the directory as node root, and the caller's character
// callbacks served by the test (typed input, a scripted peer, the output).
#ifndef KELDO_TESTS_NODEFS_SHELLWORLD_H
#define KELDO_TESTS_NODEFS_SHELLWORLD_H

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace shelltest {

// The peer behind the receive callback: true and the character, or false for
// a time-out. Default: the typed input, then time-outs.
using Peer = std::function<bool(char& c, int timeout)>;

// The line as the callbacks see it.
struct Line {
  static std::string input;
  static std::size_t inputAt;
  static std::string output;
  static std::vector<int> timeouts;  // of every receive
  static Peer peer;
};

class ShellWorld : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs one line through h_command; what it printed.
  std::string run(const std::string& line);
  // Types keys into the interpreter in exit mode; what it printed.
  std::string type(const std::string& keys, bool echo);

  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  static std::string readFile(const std::string& file);
  static void writeFile(const std::string& file, const std::string& bytes);
  static bool exists(const std::string& file);

  std::string dir_;
};

}  // namespace shelltest

#endif
