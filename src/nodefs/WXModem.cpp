#include "nodefs/WXModem.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "nodefs/NodeShell.h"
#include "platform/common/run_stop.h"
#include "platform/fshost/fs_host.h"
#include "platform/fshost/fs_error_text.h"
#include "platform/fsapi/fsapi.h"
#include "platform/fshost/fs_proc.h"
#include "platform/fshost/fs_commit.h"
#include "platform/fshost/fs_regular.h"

namespace {

constexpr unsigned char SOH = 0x01;
constexpr unsigned char EOT = 0x04;
constexpr unsigned char ACK = 0x06;
constexpr unsigned char DLE = 0x10;
constexpr unsigned char NAK = 0x15;
constexpr unsigned char SYN = 0x16;
constexpr unsigned char CAN = 0x18;
constexpr unsigned char SUB = 0x1A;
constexpr unsigned char START_W = 'W';

constexpr int BLOCK = 128;
constexpr int BUFFER_SIZE = 32768;
constexpr int RCV_WAIT = 600;
constexpr int RCV_CHAR = 200;
constexpr int SND_RESPONSE = 500;
constexpr int MAX_STEP_BACKS = 10;
constexpr int MAX_ERRORS = 4;  // a wait's errors beyond this end it
// Characters a wait passes over before it counts as one time-out: a line that
// only sends what no wait takes (NUL bytes, garbage) ends within the retry
// limit instead of holding the transfer for ever.
constexpr int MAX_PASSED_OVER = 1024;

const char* const startText = "please start WXMODEM\r\n";
const char* const abortText = "  Error - file transfer aborted.\r\n";
const char* const noBlockText = "  Error - file transfer aborted: no block received, nothing stored.\r\n";

// Block results of the receiver beyond the protocol results.
constexpr int GOOD_BLOCK = 100;
constexpr int REPEATED_BLOCK = 101;
// The sender's window update on a response for a block never sent.
constexpr int IGNORED = 102;

// The state of the one transfer under way.
struct WxmState {
  std::uint16_t crcTable[256];
  char response[257];  // pending response ("" none); may hold a NUL sequence byte
  int responseLength;
  unsigned char expected;  // receiver's next block number
  long nextBlock;          // sender
  long lastAck;
  int errors;
  int stepBacks;
  bool aborted;
  unsigned long transferred;
  int fd;
  bool memoryMode;
  unsigned char* start;
  unsigned char* current;
  std::size_t remaining;  // sender: bytes left; receiver: room left
  std::size_t size;
  unsigned char* buffer;
  int fill;
  FProc* line;  // the caller's record with its character callbacks
};

WxmState wxm;

void buildCrcTable() {
  for (unsigned i = 0; i < 256; ++i) {
    unsigned crc = i << 8;
    for (int b = 0; b < 8; ++b) crc = (crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1;
    wxm.crcTable[i] = static_cast<std::uint16_t>(crc);
  }
}

std::uint16_t crcOf(const unsigned char* data, std::size_t length) {
  std::uint16_t crc = 0;
  for (std::size_t i = 0; i < length; ++i)
    crc = static_cast<std::uint16_t>((crc << 8) ^ wxm.crcTable[((crc >> 8) ^ data[i]) & 0xFF]);
  return crc;
}

FProc* callerRecord() {
  fsLock(1);
  FProc* rec = FProcContainer::getFproc() == 1 ? fp : nullptr;
  fsUnlock(1);
  return rec;
}

void setResponse(const char* text, int length) {
  std::memcpy(wxm.response, text, static_cast<std::size_t>(length));
  wxm.responseLength = length;
}

void setResponse(unsigned char code, unsigned char sequence) {
  const char r[2] = {static_cast<char>(code), static_cast<char>(sequence)};
  setResponse(r, 2);
}

// A stop of the run asked for: the transfer is aborted at once, so that the
// receiver's temporary goes as at any failure before the run ends.
bool stopAsked() {
  if (run_stop_pending() != 0) wxm.aborted = true;
  return wxm.aborted;
}

// True and the character when one arrived within the time-out; never once a
// stop was asked for (the signal also cuts a wait short).
bool receive(unsigned char& c, int timeout) {
  char got = 0;
  if (stopAsked() || !wxm.line || !wxm.line->fp_rcvChar) return false;
  const bool arrived = wxm.line->fp_rcvChar(&got, timeout, 1, wxm.line->fp_rcvPar) == 1;
  if (stopAsked() || !arrived) return false;
  c = static_cast<unsigned char>(got);
  return true;
}

void sendRaw(const char* data, int length) {
  if (wxm.line && wxm.line->fp_sendChar) wxm.line->fp_sendChar(data, length, wxm.line->fp_sendPar);
}

// The console keeps what its writes lose for the shell's end.
void sendText(const char* text, int length) { static_cast<void>(FSwrite(STDOUT, text, length)); }
void sendText(const char* text) { sendText(text, static_cast<int>(std::strlen(text))); }
void sendCode(unsigned char c) { sendText(reinterpret_cast<const char*>(&c), 1); }

bool init_wxm_vars() {
  buildCrcTable();
  wxm.transferred = 0;
  wxm.expected = 1;
  setResponse("W", 1);
  wxm.errors = 0;
  wxm.stepBacks = 0;
  wxm.aborted = false;
  wxm.fd = -1;
  wxm.memoryMode = false;
  wxm.fill = 0;
  wxm.line = callerRecord();
  wxm.buffer = static_cast<unsigned char*>(fsAlloc(BUFFER_SIZE));
  return wxm.buffer != nullptr;
}

void end_wxm_vars() {
  // A transfer's end that was no commit gives its file up: nothing of it is kept to lose.
  if (wxm.fd >= 0) static_cast<void>(FSclose(wxm.fd));
  wxm.fd = -1;
  if (wxm.buffer) fsFree(wxm.buffer);
  wxm.buffer = nullptr;
}

void setMemory(std::uintptr_t start, std::size_t size) {
  wxm.memoryMode = true;
  wxm.start = reinterpret_cast<unsigned char*>(start);
  wxm.current = wxm.start;
  wxm.remaining = size;
  wxm.size = size;
}

// ---- Sender ----

// Sets the source back to the start of block m, one already sent: false when
// that start lies past the source's end or the seek fails, so that no byte
// outside the source is ever read.
bool setBackTo(long m) {
  const std::size_t offset = static_cast<std::size_t>(m - 1) * BLOCK;
  if (!wxm.memoryMode) return FSlseek(wxm.fd, static_cast<long>(offset), 0) == static_cast<long>(offset);
  if (offset > wxm.size) return false;
  wxm.current = wxm.start + offset;
  wxm.remaining = wxm.size - offset;
  return true;
}

// Reads until ACK, NAK (or "W" when asked); the character, or a negative result.
int waitResponse(bool acceptStart) {
  int cans = 0;
  int passedOver = 0;
  for (;;) {
    unsigned char c = 0;
    const bool got = receive(c, SND_RESPONSE);
    if (wxm.aborted) return -WXM_ABORTED;
    if (got && c == CAN && ++cans == 3) return -WXM_THREE_CAN;
    if (got && (c == ACK || c == NAK || (acceptStart && c == START_W))) return c;
    if (got && ++passedOver < MAX_PASSED_OVER) continue;
    passedOver = 0;
    if (++wxm.errors > MAX_ERRORS) return -WXM_TIMEOUT;
  }
}

// Waits for the response want (EOT sent again before each wait when asked).
// Any other answer counts as a character no wait takes, not as an error: a
// receiver repeats its "W" for every character it passes over until the
// first block, so a transfer of a few blocks meets them all at its end,
// before the ACK. Every MAX_PASSED_OVER of them count as one error, so a
// line that answers only those still ends within the retry limit. 0, or the
// result.
int awaitAnswer(unsigned char want, bool sendEot) {
  for (int others = 0;;) {
    if (sendEot) sendCode(EOT);
    const int r = waitResponse(true);
    if (r < 0) return -r;
    if (r == want) return WXM_OK;
    if (++others % MAX_PASSED_OVER == 0 && ++wxm.errors > MAX_ERRORS) return WXM_TIMEOUT;
  }
}

// Takes an ACK or NAK with its sequence: 0, IGNORED for a block never sent,
// or the result that ends the transfer.
int windowUpdate(unsigned char response, unsigned char sequence) {
  long before = wxm.lastAck;
  while ((wxm.lastAck + 1) % 4 != sequence) ++wxm.lastAck;
  if (response == ACK) ++wxm.lastAck;
  // A NAK names the block after the last acknowledged one; one for the block not yet sent is ignored as well.
  const long named = response == ACK ? wxm.lastAck : wxm.lastAck + 1;
  if (named >= wxm.nextBlock) {
    wxm.lastAck = before;
    return IGNORED;
  }
  if (response == NAK) {
    wxm.nextBlock = wxm.lastAck + 1;
    if (!setBackTo(wxm.nextBlock)) return WXM_BAD_NUMBER;
    if (++wxm.errors > 9) {
      wxm.aborted = true;
      return WXM_BAD_CRC;
    }
  } else {
    wxm.errors = 0;
    wxm.stepBacks = 0;
  }
  wxm.transferred = static_cast<unsigned long>(wxm.lastAck) * BLOCK;
  return WXM_OK;
}

// Waits for one acknowledgement while the window is full; steps back a
// block on a time-out. 0 to go on, else the transfer's result.
int awaitWindow() {
  for (;;) {
    int r = waitResponse(false);
    if (r == -WXM_TIMEOUT) {
      if (wxm.stepBacks++ == MAX_STEP_BACKS) return WXM_TIMEOUT;
      --wxm.nextBlock;
      return setBackTo(wxm.nextBlock) ? WXM_OK : WXM_BAD_NUMBER;
    }
    if (r < 0) return -r;
    unsigned char sequence = 0;
    if (receive(sequence, SND_RESPONSE) && sequence <= 3) {
      const int update = windowUpdate(static_cast<unsigned char>(r), sequence);
      if (update != IGNORED) return update;
    }
    // A sequence outside 0 to 3, or a response for a block never sent, counts
    // as an error as well: a line that sends nothing else must not hold the
    // window for ever.
    if (++wxm.errors > MAX_ERRORS) return WXM_TIMEOUT;
  }
}

// The next block into data; its byte count (0 at the end), or -1 on a read error.
int readBlock(unsigned char* data) {
  int n;
  if (wxm.memoryMode) {
    n = wxm.remaining < BLOCK ? static_cast<int>(wxm.remaining) : BLOCK;
    std::memcpy(data, wxm.current, static_cast<std::size_t>(n));
    wxm.current += n;
    wxm.remaining -= static_cast<std::size_t>(n);
  } else {
    n = FSread(wxm.fd, reinterpret_cast<char*>(data), BLOCK);
    if (n < 0) return -1;
  }
  if (n > 0) std::memset(data + n, SUB, static_cast<std::size_t>(BLOCK - n));
  return n;
}

void putEscaped(unsigned char*& out, unsigned char c) {
  if (c == DLE || c == SYN) {
    *out++ = DLE;
    *out++ = static_cast<unsigned char>(c + 0x40);
  } else {
    *out++ = c;
  }
}

void sendBlock(const unsigned char* data, unsigned char number) {
  unsigned char frame[3 + 2 * (2 + BLOCK + 2)];
  unsigned char* out = frame;
  *out++ = SYN;
  *out++ = SYN;
  *out++ = SOH;
  putEscaped(out, number);
  putEscaped(out, static_cast<unsigned char>(255 - number));
  for (int i = 0; i < BLOCK; ++i) putEscaped(out, data[i]);
  std::uint16_t crc = crcOf(data, BLOCK);
  putEscaped(out, static_cast<unsigned char>(crc >> 8));
  putEscaped(out, static_cast<unsigned char>(crc & 0xFF));
  sendRaw(reinterpret_cast<const char*>(frame), static_cast<int>(out - frame));
}

// Responses already waiting after a block; one for a block never sent ends
// the look, as any other character does.
int lookAtResponses() {
  unsigned char c = 0;
  unsigned char sequence = 0;
  while (receive(c, 0) && (c == ACK || c == NAK) && receive(sequence, 0) && sequence <= 3) {
    const int r = windowUpdate(c, sequence);
    if (r == IGNORED) break;
    if (r != WXM_OK) return r;
  }
  return WXM_OK;
}

int sendData() {
  wxm.lastAck = 0;
  wxm.nextBlock = 1;
  unsigned char data[BLOCK];
  for (;;) {
    if (stopAsked()) return WXM_ABORTED;
    while (wxm.nextBlock - wxm.lastAck > 3) {
      int r = awaitWindow();
      if (r != WXM_OK) return r;
    }
    int n = readBlock(data);
    if (n == 0) return WXM_OK;
    if (n < 0) return WXM_BAD_NUMBER;
    sendBlock(data, static_cast<unsigned char>(wxm.nextBlock & 0xFF));
    fsDelay(1);
    ++wxm.nextBlock;
    int r = lookAtResponses();
    if (r != WXM_OK) return r;
  }
}

int wxm_send() {
  sendText(startText);
  fsDelay(50);
  int r = awaitAnswer(START_W, false);
  if (r == WXM_OK) r = sendData();
  return r == WXM_OK ? awaitAnswer(ACK, true) : r;
}

// ---- Receiver ----

// The next character with DLE removed; a block result on failure.
int blockChar(unsigned char& c) {
  if (wxm.aborted) return WXM_ABORTED;
  if (!receive(c, RCV_CHAR)) return WXM_BLOCK_TIMEOUT;
  if (c != DLE) return GOOD_BLOCK;
  if (wxm.aborted) return WXM_ABORTED;
  if (!receive(c, RCV_CHAR)) return WXM_BLOCK_TIMEOUT;
  c = static_cast<unsigned char>(c - 0x40);
  return GOOD_BLOCK;
}

int readIncomingBlock(unsigned char* data) {
  unsigned char c = 0;
  for (int passedOver = 0;; ++passedOver) {
    int r = blockChar(c);
    if (r != GOOD_BLOCK) return r;
    if (c == EOT) return WXM_OK;
    if (c == CAN) return WXM_CANCELLED;
    if (c == SOH) break;
    if (passedOver == MAX_PASSED_OVER) return WXM_BLOCK_TIMEOUT;
  }
  unsigned char number = 0;
  unsigned char complement = 0;
  int r = blockChar(number);
  if (r == GOOD_BLOCK) r = blockChar(complement);
  if (r != GOOD_BLOCK) return r;
  if (complement != 255 - number) return WXM_BAD_NUMBER;
  for (int i = 0; i < BLOCK; ++i)
    if ((r = blockChar(data[i])) != GOOD_BLOCK) return r;
  unsigned char high = 0;
  unsigned char low = 0;
  if ((r = blockChar(high)) != GOOD_BLOCK || (r = blockChar(low)) != GOOD_BLOCK) return r;
  if (crcOf(data, BLOCK) != ((high << 8) | low)) return WXM_BAD_CRC;
  return number == wxm.expected ? GOOD_BLOCK : REPEATED_BLOCK;
}

// Writes the buffer out; 0, or the file layer's failed write.
int flushBuffer() {
  int result = 0;
  if (wxm.fill == 0) return 0;
  if (wxm.memoryMode) {
    std::memcpy(wxm.current, wxm.buffer, static_cast<std::size_t>(wxm.fill));
    wxm.current += wxm.fill;
  } else {
    int n = FSwrite(wxm.fd, reinterpret_cast<const char*>(wxm.buffer), wxm.fill);
    if (n != wxm.fill) result = n < 0 ? fsIoFailure(n) : FS_ENOSPC;
  }
  wxm.fill = 0;
  return result;
}

// Waits for SYN, EOT or CAN, sending the pending response before every
// character; the character, or the negative result.
int waitForSender(bool& started, int& startSwitches) {
  int passedOver = 0;
  for (;;) {
    if (wxm.responseLength) sendText(wxm.response, wxm.responseLength);
    unsigned char c = 0;
    const bool got = receive(c, RCV_WAIT);
    if (wxm.aborted) return -WXM_ABORTED;
    if (got && (c == SYN || c == EOT || c == CAN)) {
      started = true;
      return c;
    }
    if (got && ++passedOver < MAX_PASSED_OVER) continue;
    passedOver = 0;
    ++wxm.errors;
    if (!started) {
      if (wxm.errors >= 4) {
        if (++startSwitches == 2) return -WXM_NO_SENDER;
        setResponse("C", 1);
        wxm.errors = 0;
      }
    } else if (wxm.errors > 1) {
      return -WXM_TIMEOUT;
    }
  }
}

int takeGoodBlock(const unsigned char* data) {
  if (wxm.memoryMode) {
    if (wxm.remaining < BLOCK) {
      wxm.aborted = true;
      return WXM_ABORTED;
    }
    wxm.remaining -= BLOCK;
  }
  setResponse(ACK, static_cast<unsigned char>(wxm.expected % 4));
  ++wxm.expected;
  std::memcpy(wxm.buffer + wxm.fill, data, BLOCK);
  wxm.fill += BLOCK;
  if (wxm.fill >= BUFFER_SIZE) {
    int r = flushBuffer();
    if (r != 0) return r;
  }
  wxm.transferred += BLOCK;
  wxm.errors = 0;
  return WXM_OK;
}

int wxm_receive() {
  sendText(startText);
  fsDelay(50);
  wxm.aborted = false;
  wxm.errors = 0;
  bool started = false;
  int startSwitches = 0;
  unsigned char data[BLOCK];
  for (;;) {
    int c = waitForSender(started, startSwitches);
    if (c < 0) return -c;
    int r = c == EOT ? WXM_OK : c == CAN ? WXM_CANCELLED : readIncomingBlock(data);
    if (r == GOOD_BLOCK) {
      r = takeGoodBlock(data);
      if (r != WXM_OK) return r;
    } else if (r == REPEATED_BLOCK) {
      wxm.responseLength = 0;
      wxm.errors = 0;
    } else if (r == WXM_OK) {
      // An end before any block is no transfer (a lone EOT, noise on the
      // line): acknowledged as the node did, it would store nothing as a success.
      if (wxm.transferred == 0) return WXM_NO_BLOCK;
      sendCode(ACK);
      return WXM_OK;
    } else {
      ++wxm.errors;
      if (r == WXM_CANCELLED || wxm.errors > 5) return r;
      setResponse(NAK, static_cast<unsigned char>(wxm.expected % 4));
    }
    if (wxm.aborted) return WXM_ABORTED;
  }
}

void finishReceive(int result) {
  char message[80];
  std::snprintf(message, sizeof message, "%s", result == WXM_NO_BLOCK ? noBlockText : abortText);
  if (result != WXM_OK) {
    if (wxm.aborted) result = WXM_ABORTED;
    if (result != WXM_CANCELLED) {
      const char cans[8] = {CAN, CAN, CAN, CAN, CAN, CAN, CAN, CAN};
      sendText(cans, 8);
    }
  } else {
    std::snprintf(message, sizeof message, "%lu bytes successfully received and stored\r\n", wxm.transferred);
  }
  flushBuffer();
  fsDelay(30);
  sendText(message);
}

// The target's message; the transfer ends with the file layer's code. A kind
// refused has no code of the node's own: the line gives the one a tree copy
// gives for it at a destination or at a source. The file and the host's
// reason follow on a line of their own.
int openFailed(const char* path, const char* how, bool atDestination, int code) {
  const bool kind = code == FS_ENOTREG;
  std::string text = "Error - TARGET file " + std::string(path) + " cannot be " + how + ". error code = " +
                     std::to_string(kind ? fsshell::kindRefusedCode(atDestination) : code) + "\n";
  text += fsNamedErrorText(path, code) + "\n";
  sendText(text.c_str());
  end_wxm_vars();
  return code;
}

// The received file replaces the target only once the transfer completed
// and every byte was written: an aborted transfer leaves the old file as it
// was. The transfer's result, or the write's or the commit step's failure.
// Not received in place as the node did: the old file stays until the new one is on disk.
int keepReceived(const char* path, int result) {
  const int flushed = flushBuffer();
  if (result == WXM_OK && flushed != 0) result = flushed;
  if (result == WXM_OK) {
    std::string kept;
    const int committed = fsReplaceCommit(wxm.fd, &kept);
    if (committed != FS_OK) result = committed;
    // Both files stand: the operator must learn where the old one went.
    if (!kept.empty()) {
      const std::string text =
          fsshell::keptBesideText(std::string("TARGET file ") + path, "the received file", kept) + "\n";
      sendText(text.c_str());
    }
  } else {
    fsReplaceAbandon(wxm.fd);
  }
  wxm.fd = -1;
  return result;
}

}  // namespace

std::uint16_t wxm_crc16(const unsigned char* data, std::size_t length) {
  buildCrcTable();
  return crcOf(data, length);
}

int wxm_snd_file(const char* path, std::uintptr_t start, std::size_t size) {
  if (!init_wxm_vars()) return WXM_NO_BUFFER;
  if (path) {
    wxm.fd = fsOpenRegular(path, FS_O_RDONLY, true);
    if (wxm.fd < 0) return openFailed(path, "opened", false, wxm.fd);
  } else {
    setMemory(start, size);
  }
  int result = wxm_send();
  fsDelay(50);
  end_wxm_vars();
  return result;
}

int wxm_rcv_file(const char* path, std::uintptr_t start, std::size_t room) {
  if (!init_wxm_vars()) {
    sendText(abortText);
    return WXM_NO_BUFFER;
  }
  // The bytes go to a temporary beside the file replaced, put in its place
  // at the end: an aborted transfer must not empty the file it replaces.
  if (path) {
    wxm.fd = fsReplaceBegin(path);
    if (wxm.fd < 0) return openFailed(path, "created", true, wxm.fd);
  } else {
    setMemory(start, room);
  }
  int result = wxm_receive();
  if (path) result = keepReceived(path, result);
  finishReceive(result);
  // A file the receiver could not write or put in place: the abort's line, then the file and the host's reason.
  if (path && result < 0) sendText((fsNamedErrorText(path, result) + "\r\n").c_str());
  if (result != WXM_OK && wxm.aborted) result = WXM_ABORTED;
  end_wxm_vars();
  return result;
}
