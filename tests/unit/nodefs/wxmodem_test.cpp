// WXModem against peers scripted from the protocol: frames, escaping, the
// window, acknowledgements, time-outs and the receive buffer.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ShellWorld.h"
#include "nodefs/NodeShell.h"
#include "nodefs/WXModem.h"
#include "platform/common/owned_mem.h"
#include "platform/common/run_stop.h"
#include "platform/fshost/fs_extmem.h"
#include "platform/fshost/fs_host.h"

namespace {

using shelltest::Line;
using shelltest::ShellWorld;

const std::string startText = "please start WXMODEM\r\n";
const std::string abortText = "  Error - file transfer aborted.\r\n";

struct Frame {
  int number;
  int complement;
  std::string data;
  int crcHigh;
  int crcLow;
};

// The frames a sender put on the line, escapes removed.
std::vector<Frame> framesIn(const std::string& line) {
  std::vector<Frame> frames;
  std::size_t at = 0;
  while ((at = line.find("\x16\x16\x01", at)) != std::string::npos) {
    at += 3;
    std::string body;
    while (body.size() < 132 && at < line.size()) {
      unsigned char c = static_cast<unsigned char>(line[at++]);
      if (c == 0x10) c = static_cast<unsigned char>(static_cast<unsigned char>(line[at++]) - 0x40);
      body += static_cast<char>(c);
    }
    frames.push_back({static_cast<unsigned char>(body[0]), static_cast<unsigned char>(body[1]), body.substr(2, 128),
                      static_cast<unsigned char>(body[130]), static_cast<unsigned char>(body[131])});
  }
  return frames;
}

// A block as a sender puts it on the line.
std::string frameOf(int number, const std::string& data, bool badCrc = false) {
  std::uint16_t crc = wxm_crc16(reinterpret_cast<const unsigned char*>(data.data()), data.size());
  if (badCrc) crc ^= 1;
  std::string raw;
  raw += static_cast<char>(number);
  raw += static_cast<char>(255 - number);
  raw += data;
  raw += static_cast<char>(crc >> 8);
  raw += static_cast<char>(crc & 0xFF);
  std::string out = "\x16\x16\x01";
  for (char c : raw) {
    if (c == 0x10 || c == 0x16) {
      out += '\x10';
      out += static_cast<char>(c + 0x40);
    } else {
      out += c;
    }
  }
  return out;
}

std::string bytes(std::size_t n, unsigned seed) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>((i * 31 + seed) & 0xFF);
  return s;
}

// A peer that answers every receive with c.
shelltest::Peer always(char c) {
  return [c](char& got, int) {
    got = c;
    return true;
  };
}

// A peer that starts the sender with "W", then answers as then does.
shelltest::Peer startedThen(shelltest::Peer then) {
  auto started = std::make_shared<bool>(false);
  return [started, then](char& c, int timeout) {
    if (*started) return then(c, timeout);
    *started = true;
    c = 'W';
    return true;
  };
}

class WXModem : public ShellWorld {
 protected:
  int upload(const std::string& line) {
    std::string text = line;
    Line::output.clear();
    fsshell::h_command(text.data(), nullptr, 0);
    return 0;
  }
};

TEST_F(WXModem, CrcOfTheCatalogue) {
  const std::string check = "123456789";
  EXPECT_EQ(0x31C3, wxm_crc16(reinterpret_cast<const unsigned char*>(check.data()), check.size()));
}

// A peer that starts the sender and acknowledges every block it has seen.
shelltest::Peer acknowledgingPeer() {
  auto acked = std::make_shared<std::size_t>(0);
  auto pending = std::make_shared<std::string>();
  return startedThen([acked, pending](char& c, int) {
    if (pending->empty()) {
      std::size_t sent = framesIn(Line::output).size();
      bool eot = !Line::output.empty() && Line::output.back() == '\x04';
      if (eot) {
        *pending = "\x06";
      } else {
        for (; *acked < sent; ++*acked) {
          *pending += '\x06';
          *pending += static_cast<char>((*acked + 1) % 4);
        }
      }
    }
    if (pending->empty()) return false;
    c = (*pending)[0];
    pending->erase(0, 1);
    return true;
  });
}

// A peer that starts the sender, answers its nth frame with answers[n - 1]
// (nothing past the list) and its EOT with ACK.
shelltest::Peer answeringPeer(std::vector<std::string> answers) {
  auto answered = std::make_shared<std::size_t>(0);
  auto pending = std::make_shared<std::string>();
  return startedThen([answered, pending, answers](char& c, int) {
    if (pending->empty()) {
      if (!Line::output.empty() && Line::output.back() == '\x04') *pending = "\x06";
      for (std::size_t sent = framesIn(Line::output).size(); *answered < sent; ++*answered)
        if (*answered < answers.size()) *pending += answers[*answered];
    }
    if (pending->empty()) return false;
    c = (*pending)[0];
    pending->erase(0, 1);
    return true;
  });
}

TEST_F(WXModem, OneByteFileIsOneEscapedFrame) {
  writeFile(path("one"), "\x16");
  Line::peer = acknowledgingPeer();
  EXPECT_EQ(0, wxm_snd_file("one", 0, 0));
  ASSERT_EQ(0u, Line::output.find(startText));
  std::string expected = "\x16\x16\x01\x01\xFE\x10\x56" + std::string(127, '\x1A') + "\x46\x8A";
  EXPECT_EQ(startText + expected + "\x04", Line::output);
  for (int t : Line::timeouts) EXPECT_TRUE(t == 500 || t == 0) << t;
}

TEST_F(WXModem, FileAndMemoryArePaddedToBlocks) {
  const std::string content = bytes(300, 3);
  writeFile(path("f300"), content);
  Line::peer = acknowledgingPeer();
  EXPECT_EQ(0, wxm_snd_file("f300", 0, 0));
  auto frames = framesIn(Line::output);
  ASSERT_EQ(3u, frames.size());
  EXPECT_EQ(content.substr(256) + std::string(84, '\x1A'), frames[2].data);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(i + 1, frames[i].number);
    EXPECT_EQ(254 - i, frames[i].complement);
  }

  static char memory[200];
  for (int i = 0; i < 200; ++i) memory[i] = static_cast<char>(i);
  Line::output.clear();
  Line::peer = acknowledgingPeer();
  EXPECT_EQ(0, wxm_snd_file(nullptr, reinterpret_cast<std::uintptr_t>(memory), sizeof memory));
  frames = framesIn(Line::output);
  ASSERT_EQ(2u, frames.size());
  EXPECT_EQ(std::string(memory + 128, 72) + std::string(56, '\x1A'), frames[1].data);
}

TEST_F(WXModem, BlockSixteenIsEscaped) {
  writeFile(path("big"), bytes(17 * 128, 1));
  Line::peer = acknowledgingPeer();
  EXPECT_EQ(0, wxm_snd_file("big", 0, 0));
  EXPECT_NE(std::string::npos, Line::output.find(std::string("\x16\x16\x01\x10\x50\xEF", 6)));
  EXPECT_EQ(17u, framesIn(Line::output).size());
}

// After a short last block the peer names the block after it, which was never
// sent: the sender sends nothing past its source, in memory or in a file, and
// ends the transfer with EOT.
TEST_F(WXModem, AResponseForABlockNeverSentSendsNothingPastTheSource) {
  const std::string content = bytes(200, 7);
  writeFile(path("f200"), content);
  // Host memory whose heap block ends with the source: a read past it is an
  // overrun the sanitizer build reports.
  char* memory = static_cast<char*>(std::malloc(content.size()));
  ASSERT_NE(nullptr, memory);
  std::memcpy(memory, content.data(), content.size());
  const std::string ackOne("\x06\x01", 2);
  // NAK of block 3, ACK of block 3, NAK of block 4.
  const std::string neverSent[] = {std::string("\x15\x03", 2), std::string("\x06\x03", 2), std::string("\x15\x00", 2)};
  for (const std::string& answer : neverSent) {
    for (bool fromMemory : {true, false}) {
      SCOPED_TRACE(testing::Message() << (fromMemory ? "memory" : "file") << ", answer " << int(answer[0]) << " "
                                      << int(answer[1]));
      Line::output.clear();
      Line::peer = answeringPeer({ackOne, answer});
      EXPECT_EQ(WXM_OK, fromMemory ? wxm_snd_file(nullptr, reinterpret_cast<std::uintptr_t>(memory), content.size())
                                   : wxm_snd_file("f200", 0, 0));
      auto frames = framesIn(Line::output);
      ASSERT_EQ(2u, frames.size());
      EXPECT_EQ(content.substr(128) + std::string(56, '\x1A'), frames[1].data);
      EXPECT_EQ('\x04', Line::output.back());
    }
  }
  std::free(memory);
}

// A peer that answers every wait with an acknowledgement of a block never sent
// holds the full window no longer than a silent one: the sender ends.
TEST_F(WXModem, APeerThatOnlyAcknowledgesBlocksNeverSentEndsTheSender) {
  writeFile(path("f"), bytes(1000, 3));
  auto sent = std::make_shared<int>(0);
  Line::peer = startedThen([sent](char& c, int) {
    c = (*sent)++ % 2 == 0 ? '\x06' : '\x00';
    return true;
  });
  EXPECT_EQ(WXM_TIMEOUT, wxm_snd_file("f", 0, 0));
  auto frames = framesIn(Line::output);
  ASSERT_EQ(3u, frames.size());
  EXPECT_EQ(3, frames[2].number);
}

// One end of a line to another process: what this side wrote goes out before
// each receive (and by flush). A receive with a time-out waits for the other
// side's next character or its end, whichever comes: however slowly a loaded
// machine runs either side, no wait runs out on the clock (a receive without
// one only looks at what has come). The limit only ends a hang: past it the
// line counts as ended, and the transfer fails.
class LineEnd {
 public:
  explicit LineEnd(int fd) : fd_(fd) {}
  shelltest::Peer peer() {
    return [this](char& c, int timeout) {
      flush();
      if (hung_) return false;
      pollfd p{fd_, POLLIN, 0};
      const int ready = ::poll(&p, 1, timeout == 0 ? 0 : hangLimitMs);
      hung_ = ready == 0 && timeout != 0;
      return ready > 0 && ::read(fd_, &c, 1) == 1;
    };
  }
  void flush() {
    while (sent_ < Line::output.size()) {
      const ssize_t n = ::send(fd_, Line::output.data() + sent_, Line::output.size() - sent_, MSG_NOSIGNAL);
      if (n <= 0) return;  // the other side has ended
      sent_ += static_cast<std::size_t>(n);
    }
  }
  // Flushes and tells the other side that nothing more comes.
  void close() {
    flush();
    ::shutdown(fd_, SHUT_WR);
  }

 private:
  static constexpr int hangLimitMs = 10 * 60 * 1000;
  int fd_;
  std::size_t sent_ = 0;
  bool hung_ = false;
};

// Files of every size around the block, each sent by "upload" here to a
// receiver in a child process, both shells' start texts on the line as when
// two shells are joined: both sides report success, and the receiver holds
// the file filled up to whole blocks.
TEST_F(WXModem, ATransferOfAnySizeEndsInSuccessOnBothSides) {
  for (std::size_t size : {1, 10, 127, 128, 129, 256, 1000}) {
    SCOPED_TRACE(testing::Message() << size << " bytes");
    const std::string content = bytes(size, 11);
    writeFile(path("src"), content);
    int line[2];
    ASSERT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM, 0, line));
    Line::output.clear();
    const pid_t child = ::fork();
    ASSERT_NE(-1, child);
    if (child == 0) {
      ::close(line[0]);
      LineEnd receiver(line[1]);
      Line::peer = receiver.peer();
      const int r = wxm_rcv_file("dst", 0, 0);
      receiver.close();
      ::_exit(r == WXM_OK ? 0 : 1);
    }
    ::close(line[1]);
    LineEnd sender(line[0]);
    Line::peer = sender.peer();
    const int sent = wxm_snd_file("src", 0, 0);
    sender.close();
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    ::close(line[0]);
    Line::peer = nullptr;
    EXPECT_EQ(WXM_OK, sent) << "sender";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "receiver";
    const std::size_t padded = (size + 127) / 128 * 128;
    EXPECT_EQ(content + std::string(padded - size, '\x1A'), readFile(path("dst")));
  }
}

// A "W" at the end is the receiver's start request repeated, not an error:
// EOT goes again, and a line that answers nothing else still ends the sender
// within its retry limit.
TEST_F(WXModem, StartRequestsAtTheEndSendEotAgainUntilTheRetryLimit) {
  writeFile(path("f"), "x");
  Line::peer = always('W');
  EXPECT_EQ(WXM_TIMEOUT, wxm_snd_file("f", 0, 0));
  const std::string head = startText + frameOf(1, "x" + std::string(127, '\x1A'));
  ASSERT_EQ(0u, Line::output.find(head));
  const std::string tail = Line::output.substr(head.size());
  EXPECT_GT(tail.size(), 5u);
  EXPECT_EQ(std::string(tail.size(), '\x04'), tail);
}

// The receiver fed a script of line input, one character per receive.
std::string feed(const std::string& script) {
  Line::input = script;
  Line::inputAt = 0;
  Line::peer = nullptr;
  return script;
}

TEST_F(WXModem, ReceiverAcknowledgesDropsRepeatsAndRejectsBadCrc) {
  const std::string content = bytes(300, 9);
  std::string padded = content + std::string(84, '\x1A');
  feed(frameOf(1, padded.substr(0, 128)) + frameOf(2, padded.substr(128, 128)) + frameOf(2, padded.substr(128, 128)) +
       frameOf(3, padded.substr(256), true) + frameOf(3, padded.substr(256)) + "\x04");
  EXPECT_EQ(0, wxm_rcv_file("in", 0, 0));
  EXPECT_EQ(startText + std::string("\x57\x06\x01\x06\x02\x15\x03\x06\x03\x06", 10) +
                "384 bytes successfully received and stored\r\n",
            Line::output);
  EXPECT_EQ(padded, readFile(path("in")));
  for (int t : Line::timeouts) EXPECT_TRUE(t == 600 || t == 200) << t;
}

TEST_F(WXModem, ReceiverThatHearsNothing) {
  feed("");
  EXPECT_EQ(WXM_NO_SENDER, wxm_rcv_file("in", 0, 0));
  EXPECT_EQ(startText + "WWWWCCCC" + std::string(8, '\x18') + abortText, Line::output);
}

TEST_F(WXModem, SilentPeerEndsTheSenderAfterTenStepBacks) {
  writeFile(path("f"), bytes(1000, 2));
  Line::peer = startedThen([](char&, int) { return false; });
  EXPECT_EQ(WXM_TIMEOUT, wxm_snd_file("f", 0, 0));
  auto frames = framesIn(Line::output);
  ASSERT_EQ(13u, frames.size());
  for (std::size_t i = 3; i < frames.size(); ++i) EXPECT_EQ(3, frames[i].number);
}

TEST_F(WXModem, NakSendsAgainAndTenNaksEndTheTransfer) {
  writeFile(path("f"), bytes(1000, 2));
  int naks = 0;
  Line::peer = startedThen([&](char& c, int timeout) {
    if (timeout != 500) return false;
    if (naks == 0 || (naks == 1 && Line::output.back() != '\x15')) {
      c = naks++ == 0 ? '\x15' : '\x02';
      return true;
    }
    return false;
  });
  wxm_snd_file("f", 0, 0);
  auto frames = framesIn(Line::output);
  ASSERT_GE(frames.size(), 6u);
  EXPECT_EQ(3, frames[2].number);
  EXPECT_EQ(2, frames[3].number);
  EXPECT_EQ(3, frames[4].number);
  EXPECT_EQ(4, frames[5].number);

  Line::output.clear();
  Line::peer = startedThen([](char& c, int timeout) {
    if (timeout != 500) return false;
    c = Line::output.back() == '\x15' ? '\x01' : '\x15';
    Line::output += c;
    return true;
  });
  EXPECT_EQ(WXM_BAD_CRC, wxm_snd_file("f", 0, 0));
}

TEST_F(WXModem, ThreeCansStopTheSender) {
  writeFile(path("f"), "x");
  Line::peer = always('\x18');
  EXPECT_EQ(WXM_THREE_CAN, wxm_snd_file("f", 0, 0));
}

TEST_F(WXModem, NoBufferNoTransfer) {
  void* held = fs_alloc(30000);
  ASSERT_NE(nullptr, held);
  feed("");
  EXPECT_EQ(WXM_NO_BUFFER, wxm_rcv_file("in", 0, 0));
  EXPECT_EQ(0u, Line::output.find("Too less extra memory ("));
  EXPECT_NE(std::string::npos, Line::output.find(abortText));
  EXPECT_FALSE(exists(path("in")));
  fs_free(held);
}

TEST_F(WXModem, MemoryReceiveStopsAtTheEndOfOwnedMemory) {
  static char room[256 + 64];
  ASSERT_TRUE(owned_mem_add(room, sizeof room, OWNED_ALLOCATOR));
  feed(frameOf(1, bytes(128, 1)) + frameOf(2, bytes(128, 2)) + frameOf(3, bytes(128, 3)) + "\x04");
  char line[80];
  std::snprintf(line, sizeof line, "download -m %lx", reinterpret_cast<unsigned long>(room));
  upload(line);
  EXPECT_NE(std::string::npos, Line::output.find(std::string(8, '\x18') + abortText));
  EXPECT_EQ(bytes(128, 1) + bytes(128, 2), std::string(room, 256));
  std::snprintf(line, sizeof line, "upload -m %lx 400", reinterpret_cast<unsigned long>(room));
  upload(line);
  EXPECT_NE(std::string::npos, Line::output.find("(-22)"));
  upload("upload -m 10 10");
  EXPECT_EQ("Error - upload -m 10 10 failed, error code = invalid argument (-22)\r\n", Line::output);
  owned_mem_remove(room);
}

// A line that only sends what no wait takes ends either side within its
// retry limit, and a receiver leaves nothing behind.
TEST_F(WXModem, ALineOfNulBytesEndsBothSides) {
  writeFile(path("f"), bytes(300, 4));
  Line::peer = always('\0');
  EXPECT_EQ(WXM_TIMEOUT, wxm_snd_file("f", 0, 0));
  EXPECT_EQ(WXM_NO_SENDER, wxm_rcv_file("in", 0, 0));
  EXPECT_FALSE(exists(path("in")));
  auto sent = std::make_shared<int>(0);
  Line::peer = [sent](char& c, int) {  // a frame begun, then NUL bytes for ever
    c = (*sent)++ == 0 ? '\x16' : '\0';
    return true;
  };
  EXPECT_EQ(WXM_TIMEOUT, wxm_rcv_file("in", 0, 0));
  EXPECT_FALSE(exists(path("in")));
}

// An end before any block is no transfer: a lone EOT, noise that holds one,
// a frame begun and ended. The receiver cancels, stores nothing and says so.
TEST_F(WXModem, AnEndBeforeAnyBlockReplacesNothing) {
  for (const std::string& line : {std::string("\x04"), std::string("g@rbage\xff\x04"), std::string("\x16\x16\x04")}) {
    writeFile(path("in"), "old bytes");
    feed(line);
    Line::output.clear();
    EXPECT_EQ(WXM_NO_BLOCK, wxm_rcv_file("in", 0, 0));
    EXPECT_NE(std::string::npos, Line::output.find("no block received, nothing stored.\r\n")) << Line::output;
    EXPECT_NE(std::string::npos, Line::output.find(std::string(8, '\x18')));
    EXPECT_EQ("old bytes", readFile(path("in")));
  }
  feed("\x04");
  static unsigned char memory[256];
  EXPECT_EQ(WXM_NO_BLOCK, wxm_rcv_file(nullptr, reinterpret_cast<std::uintptr_t>(memory), sizeof memory));
}

// A stop of the run gives a transfer and a copy up at once: the temporary
// goes, the old file stays. In a child, as a stop request holds for the
// rest of its process.
TEST_F(WXModem, AStopGivesUpATransferAndACopy) {
  writeFile(path("in"), "old bytes");
  writeFile(path("src"), bytes(5000, 3));
  const pid_t child = ::fork();
  ASSERT_NE(-1, child);
  if (child == 0) {
    run_stop_request(SIGTERM);
    feed(frameOf(1, bytes(128, 5)) + "\x04");
    const bool aborted = wxm_rcv_file("in", 0, 0) == WXM_ABORTED;
    char buffer[64];
    const bool stopped = fsshell::file_copy_helper("src", "in", buffer, sizeof buffer) == fsshell::COPY_STOPPED;
    ::_exit(aborted && stopped ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(child, ::waitpid(child, &status, 0));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ("old bytes", readFile(path("in")));
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir_)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::string>{"in", "src"}), names) << "no temporary stays";
}

// The received file replaces the old one only once the transfer completed.
TEST_F(WXModem, OnlyACompleteTransferReplacesTheFile) {
  writeFile(path("in"), "old bytes");
  feed(frameOf(1, bytes(128, 5)));
  EXPECT_NE(WXM_OK, wxm_rcv_file("in", 0, 0));
  EXPECT_EQ("old bytes", readFile(path("in")));
  feed(frameOf(1, bytes(128, 5)) + "\x04");
  EXPECT_EQ(WXM_OK, wxm_rcv_file("in", 0, 0));
  EXPECT_EQ(bytes(128, 5), readFile(path("in")));
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir_)) names.push_back(e.path().filename().string());
  EXPECT_EQ(std::vector<std::string>{"in"}, names) << "no temporary stays";
}

}  // namespace
