// Windowed XMODEM (WXModem) over the calling task's character callbacks:
// 128-byte blocks framed by SYN SYN SOH, control characters escaped with DLE,
// a CRC-16, up to three blocks ahead of the acknowledgements. The file shell's
// "upload" sends, its "download" receives; either side is a file or memory.
#ifndef KELDO_NODEFS_WXMODEM_H
#define KELDO_NODEFS_WXMODEM_H

#include <cstddef>
#include <cstdint>

// Protocol results: 0 success, 1 no sender, 2 time-out, 3 time-out inside a
// block, 4 cancelled by the peer, 5 bad block-number complement or source
// read error, 6 CRC error or too many rejections, 7 aborted (also by a stop
// of the run, platform/common/run_stop.h), 8 the end came before any block
// (the receiver cancels: a lone EOT or noise replaces nothing), 13 three CAN
// at the sender; a negative value is a file-layer write error. The transfer
// buffer cannot be taken: -12.
enum : int {
  WXM_OK = 0, WXM_NO_SENDER = 1, WXM_TIMEOUT = 2, WXM_BLOCK_TIMEOUT = 3, WXM_CANCELLED = 4,
  WXM_BAD_NUMBER = 5, WXM_BAD_CRC = 6, WXM_ABORTED = 7, WXM_NO_BLOCK = 8, WXM_THREE_CAN = 13,
  WXM_NO_BUFFER = -12
};

// Sends the file at path (a regular file only, links followed), or, when path
// is null, size bytes of memory from start. Either side counts every 1024
// characters no wait takes as one time-out, so a line of NUL bytes or garbage
// ends the transfer within its retry limit.
int wxm_snd_file(const char* path, std::uintptr_t start, std::size_t size);
// Receives into the file at path, or, when path is null, into memory from
// start on; a block that would pass start + room aborts. The file (the one
// a link at path names, the link kept) is replaced in one commit step only
// when the transfer completed: until then the bytes go to a temporary beside
// it. A path that exists and is not a regular file is refused before
// anything is written.
int wxm_rcv_file(const char* path, std::uintptr_t start, std::size_t room);

// The CRC-16 of the blocks (polynomial 0x1021, initial 0, no inversion).
std::uint16_t wxm_crc16(const unsigned char* data, std::size_t length);

#endif
