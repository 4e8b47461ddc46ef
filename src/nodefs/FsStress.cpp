// "fs_stress": fills the free space once, writes and verifies files of a
// Fibonacci series of sizes, fills the disk with verified files of halving
// sizes, verifies and removes them, and compares the free space before and
// after.
#include <cstdio>
#include <cstring>
#include <string>

#include "nodefs/FsDiag.h"
#include "platform/common/dbg_output.h"
#include "platform/fsapi/fsapi.h"
#include "platform/fshost/fs_error_text.h"
#include "platform/fshost/fs_pid.h"
#include "platform/fshost/fs_host.h"
#include "platform/xapi/xapi_time.h"

namespace fsstress {

namespace {

// Size of one read or write unit of the test files; their sizes must be multiples of it, and the
// last unit carries the CRC.
constexpr std::uint32_t UNIT = 1024;
// Size of the fill buffer, and the bound on writeFill's growing write size.
constexpr std::uint32_t FILL_ROOM = 1025;
// Only printed by main_fs_stress. The classes of creationPhase run from 4096 units down to 1 unit,
// which gives these two sizes.
constexpr std::uint32_t MIN_FILE = 0x400;
constexpr std::uint32_t MAX_FILE = 0x400000;
// Polynomial that fs_crc_calculate passes to fs_crc_32.
constexpr std::uint32_t POLYNOMIAL = 0x04C11DB7;

// State of randrange. It starts at 1, so every run writes the same random bytes in the same order.
std::uint32_t randSeed = 1;
// Set from the first successful statfs and used for overhead estimates; overhead_blocks returns 0
// while it is still 0.
std::uint16_t fs_block_size = 0;
// Count of created files for each size class c, whose size is (4096 >> c) * UNIT; file names run
// from .1 up to the count. creationPhase fills it, and checkAll and removeAll walk it.
int nbr_files_per_size[NR_SIZE_TYPES];

// A buffer of the diagnostics' memory, given back at the end of its scope.
class TestBuffer {
 public:
  // On failure data() is null, and callers test it before use.
  explicit TestBuffer(std::size_t size) {
    if (fsdiag_alloc("FSTB", 4, size, &block_m) != 0) block_m = nullptr;
  }
  // 0, or 22 when the memory was not accepted back.
  int release() {
    // The pointer is cleared before the free, so a second call, the destructor's included, frees
    // nothing and returns 0.
    void* b = block_m;
    block_m = nullptr;
    return b && fsdiag_free(b) != 0 ? 22 : 0;
  }
  // Frees whatever release has not freed, and drops the code.
  ~TestBuffer() { release(); }
  // Copies are deleted so that one block is freed only once.
  TestBuffer(const TestBuffer&) = delete;
  TestBuffer& operator=(const TestBuffer&) = delete;
  unsigned char* data() const { return static_cast<unsigned char*>(block_m); }

 private:
  void* block_m = nullptr;
};

// Free bytes of the current directory's file system; false when statfs fails.
bool freeSpace(std::uint32_t& space) {
  t_statfs st{};
  // Success is the return value 1, the same value this file expects from FSclose, FSsync and
  // FSunlink.
  if (FSstatfs(".", &st) != 1) return false;
  // Only the first successful call fixes the block size.
  if (fs_block_size == 0) fs_block_size = st.fs_bsize;
  // Free bytes are free blocks times block size, computed in 32 bits.
  space = static_cast<std::uint32_t>(st.fs_bfree) * st.fs_bsize;
  return true;
}

// Reads four bytes at any alignment in host byte order, the order in which
// create_and_fill_test_file stored the CRC with memcpy.
std::uint32_t wordAt(const unsigned char* p) {
  std::uint32_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// Prints one of four marks when the low byte of the counter is 0, 64, 128 or 192: a mark every 64
// calls and the full cycle every 256. For example, counter 320 has low byte 64 and prints the
// second mark.
void spinner(unsigned counter) {
  static const char* const marks[4] = {"\r-", "\r\\", "\r/", "\r*"};
  unsigned low = counter & 0xFF;
  if (low % 64 == 0) dbg_printf("%s", marks[low / 64]);
}

// Writes the fill file; its CRC, total and write time.
int writeFill(int fd, std::uint32_t size, unsigned char fill, unsigned char* buf, std::uint32_t& crc,
              std::uint32_t& total, std::uint32_t& time) {
  // Each pass writes chunk bytes of buf, then chunk grows by increment through 1, 3, 5, … 1023,
  // 1025. It then restarts at 2 and runs through the even sizes up to 1024, again and again. Once
  // free space drops below the chunk, increment becomes 0 and every later write is one byte.
  std::uint32_t chunk = 1;
  std::uint32_t increment = 2;
  unsigned writes = 0;
  while (size != 0) {
    // The last write is cut to the bytes still wanted.
    if (chunk > size) chunk = size;
    std::uint32_t space = 0;
    // A failed statfs ends the fill with 18; create_file then closes the file.
    if (!freeSpace(space)) return 18;
    if (space < chunk) {
      increment = 0;
      chunk = 1;
    }
    int written;
    // A negative result retries with one byte fewer and also drops one byte from the size. When
    // the chunk reaches 0, the whole fill ends with nothing more written.
    for (;;) {
      std::uint32_t t0 = xtm_gettime();
      written = FSwrite(fd, reinterpret_cast<char*>(buf), static_cast<int>(chunk));
      // Only the time spent inside FSwrite is added to time.
      time += xtm_gettime() - t0;
      if (written >= 0) break;
      --chunk;
      --size;
      if (chunk == 0) {
        size = 0;
        written = 0;
        break;
      }
      dbg_printf("\rError 0x%x - Trying 0x%x\r\n", static_cast<unsigned>(written), chunk);
    }
    // A short write is reported but not treated as an error; the bytes actually written are
    // counted and hashed.
    if (static_cast<std::uint32_t>(written) != chunk)
      dbg_printf("\r\nwrite(%x) != written(%x)\n\r", chunk, static_cast<unsigned>(written));
    total += static_cast<std::uint32_t>(written);
    if (written) crc = fs_crc_calculate(crc, buf, static_cast<std::size_t>(written));
    spinner(writes++);
    // Subtracts what was written, clamped so that size stops at 0.
    size -= size < static_cast<std::uint32_t>(written) ? size : static_cast<std::uint32_t>(written);
    if (chunk + increment > FILL_ROOM) chunk = 0;
    chunk += increment;
    // The buffer is rebuilt for the next pass: the first chunk bytes hold fill, and the rest of
    // the FILL_ROOM bytes hold its complement.
    std::memset(buf, fill, chunk);
    std::memset(buf + chunk, static_cast<unsigned char>(~fill), FILL_ROOM - chunk);
  }
  return 0;
}

// The message, then the code.
int reported(const char* message, int code) {
  dbg_printf("%s", message);
  return code;
}

// The message, the file closed, then the code.
int closedWith(int fd, const char* message, int code) {
  dbg_printf("%s", message);
  // The close result is ignored, and the code returned is the caller's.
  fsDiagUnexamined(FSclose(fd));
  return code;
}

// Not the node's: after the message of a call that failed, the file and the
// host's reason on a line of their own; then the code.
int failedWith(const char* message, const std::string& name, int failure, int code) {
  // Each message ends with its own line break, so the host text starts on a new line.
  dbg_printf("%s%s\r\n", message, fsNamedErrorText(name, failure).c_str());
  return code;
}

// Names a test file by its size in hex and a sequence number: size 0x400000 with sequence 2 gives
// "0x400000.2". 32 bytes hold any 32-bit size and int.
std::string sizeName(std::uint32_t size, int sequence) {
  char name[32];
  std::snprintf(name, sizeof name, "0x%x.%d", size, sequence);
  return name;
}

// "fs_stress" must not exist.
int stressFileAbsent(const char* name) {
  // Only the result -2 counts as absent. Any other result, an opened handle or another error,
  // gives code 4, and an opened handle is closed.
  int fd = FSopen(name, FS_O_RDONLY, 0);
  if (fd == -2) return 0;
  dbg_printf("Error - file \"fs_stress\" shall not be created because it already exists\r\n");
  if (fd >= 0) fsDiagUnexamined(FSclose(fd));
  return 4;
}

// Writes one file of the whole free space, then files of sizes 1, 2, 3, 5, 8, … below preFree;
// create_file reads each back, and each is then removed. The fill byte starts at 'U' and grows by
// 7 per size, wrapping at 256. A second failure for one size ends the phase without an error code.
void fillPhase(std::uint32_t preFree) {
  const char* name = "fs_stress";
  unsigned char fill = 'U';
  create_file(name, preFree, fill);
  fsDiagUnexamined(FSunlink(name));
  // PromDrvGC does nothing in this file, so the garbage collection messages only mark places.
  PromDrvGC();
  std::uint32_t a = 1;
  std::uint32_t i = 1;
  while (i < preFree) {
    std::uint32_t space = 0;
    // A failed statfs leaves space at 0, which takes the branch below.
    freeSpace(space);
    dbg_printf("free space = 0x%x\n\r", space);
    // When the next size exceeds the free space, one file of exactly the free space is written and
    // removed first.
    if (space < i) {
      if (create_file(name, space, fill) != 0) dbg_printf("\r\nFailed - s:%x\r\n", i);
      fsDiagUnexamined(FSunlink(name));
      dbg_printf("Not enough free space - performing garbage collection");
      PromDrvGC();
    }
    if (create_file(name, i, fill) != 0) {
      dbg_printf("Performing garbage collection");
      fsDiagUnexamined(FSunlink(name));
      PromDrvGC();
      dbg_printf(" - retrying s:%x", i);
      freeSpace(space);
      dbg_printf("free space = 0x%x\n\r", space);
      if (create_file(name, i, fill) != 0) {
        dbg_printf("\r\nFailed - s:%x\r\n", i);
        return;
      }
    }
    fsDiagUnexamined(FSunlink(name));
    // Next Fibonacci size: starting from a 1 and i 1, the sizes go 2, 3, 5, 8.
    std::uint32_t next = a + i;
    a = i;
    i = next;
    fill = static_cast<unsigned char>(fill + 7);
  }
}

// Size classes run from 4096 units (0x400000 bytes), halving down to 1 unit. In each class, files
// are made and checked until the next one would not fit, and the phase stops altogether when at
// most 1023 bytes are free. The first failing create or check returns its code.
int creationPhase() {
  std::memset(nbr_files_per_size, 0, sizeof nbr_files_per_size);
  dbg_printf("\r\n\n");
  dbg_printf("Start creating,filling and checking files\r\n");
  bool full = false;
  int units = 4096;
  for (int c = 0; units > 0 && !full; ++c, units >>= 1) {
    // The loop can reach c = 12, so a table of fewer than 13 classes ends the phase with 15.
    if (c >= NR_SIZE_TYPES) {
      dbg_printf("Error - too many different file_size_types\r\n");
      return 15;
    }
    std::uint32_t size = static_cast<std::uint32_t>(units) * UNIT;
    for (;;) {
      std::uint32_t space = 0;
      if (!freeSpace(space)) return 18;
      if (space <= 1023) {
        full = true;
        dbg_printf("Not enough disk space left so stop creating\r\n");
        break;
      }
      // Estimated extra blocks for a file of this size. The size plus these blocks must fit in the
      // free space, or the class is left for the next smaller one.
      int overhead = overhead_blocks(size, fs_block_size);
      // The 64-bit product keeps the sum from wrapping.
      if (static_cast<std::uint64_t>(overhead) * fs_block_size + size > space) {
        dbg_printf("\r\nNot enough space for size 0x%x (possible of extra overhead) \r\n", size);
        break;
      }
      dbg_printf("\r\nTotal_left_disk_size = 0x%x bytes\r\n", space);
      dbg_printf("%d blocks for overhead\r\n", overhead);
      // The counter is raised before the create, so a file whose create or check fails is still
      // counted.
      std::string name = sizeName(size, ++nbr_files_per_size[c]);
      int r = create_and_fill_test_file(name.c_str(), size);
      if (r == 0) r = check_test_file(name.c_str(), size);
      if (r != 0) return r;
    }
  }
  return 0;
}

// Checks every created file again once all have been written, class by class from the largest; the
// first failure returns its code.
int checkAll() {
  dbg_printf("\r\n\n Overview of created files\r\n\n");
  for (int c = 0; c < NR_SIZE_TYPES; ++c)
    if (nbr_files_per_size[c]) dbg_printf("%d files of Type 0x%x\n\r", nbr_files_per_size[c], (4096u >> c) * UNIT);
  dbg_printf("\r\n\n");
  dbg_printf("Start complete check of all files\r\n");
  for (int c = 0; c < NR_SIZE_TYPES; ++c)
    for (int s = 1; s <= nbr_files_per_size[c]; ++s) {
      // The same size creationPhase used for class c, since it halved units once per class.
      std::uint32_t size = (4096u >> c) * UNIT;
      int r = check_test_file(sizeName(size, s).c_str(), size);
      if (r != 0) return r;
    }
  return 0;
}

// Removes files newest first within each class. FSunlink must return 1; otherwise the result is
// 19, with the host's reason.
int removeAll() {
  dbg_printf("\r\n\n");
  dbg_printf("Remove all created test files\r\n");
  for (int c = 0; c < NR_SIZE_TYPES; ++c)
    for (int s = nbr_files_per_size[c]; s >= 1; --s) {
      std::string name = sizeName((4096u >> c) * UNIT, s);
      dbg_printf(" Remove %s\r\n", name.c_str());
      if (const int removed = FSunlink(name.c_str()); removed != 1)
        return failedWith("Error -  fs unlink failed\r\n", name, removed, 19);
    }
  return 0;
}

}  // namespace

// Does nothing; every garbage collection call in this file ends here.
void PromDrvGC() {}

// Linear congruential step on randSeed; bits 16 to 30 of the new seed are reduced into [min, max].
// From seed 1, the first call randrange(0, 255) computes 1103527590, takes 16838 and returns 198.
int randrange(int min, int max) {
  randSeed = randSeed * 1103515245u + 12345u;
  return min + static_cast<int>(((randSeed >> 16) & 0x7FFF) % static_cast<std::uint32_t>(max - min + 1));
}

std::uint32_t fs_crc_32(unsigned char byte, std::uint32_t polynomial, std::uint32_t crc) {
  // MSB-first CRC step: the byte sits in the top 8 bits. For each of its 8 bits, the top bit of
  // crc xor byte decides whether the shifted crc is xored with the polynomial.
  std::uint32_t placed = static_cast<std::uint32_t>(byte) << 24;
  for (int i = 0; i < 8; ++i) {
    crc = ((crc ^ placed) & 0x80000000u) ? (crc << 1) ^ polynomial : crc << 1;
    placed <<= 1;
  }
  return crc;
}

// Folds fs_crc_32 over the bytes, and length 0 returns crc unchanged. Callers start from
// 0xFFFFFFFF.
std::uint32_t fs_crc_calculate(std::uint32_t crc, const unsigned char* data, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) crc = fs_crc_32(data[i], POLYNOMIAL, crc);
  return crc;
}

// Estimates the extra blocks a file of size bytes needs beyond its data. With blockSize 512 and
// size 0x400000: blocks is 8192 and half is 256, and since 8192 > 264 the result is (8192 - 256 -
// 7) / 256 + 4 = 34. From 8 up to half + 8 data blocks it is 1, and below 8 it is 0.
int overhead_blocks(std::uint32_t size, std::uint16_t blockSize) {
  if (blockSize == 0) return 0;
  std::uint32_t blocks = static_cast<std::uint16_t>(size / blockSize);
  std::uint32_t half = blockSize / 2u;
  if (blocks > half + 8) return static_cast<int>((blocks - half - 7) / half + 4);
  return blocks > 7 ? 1 : 0;
}

// Writes a file of size bytes of fill through writeFill, closes and syncs it, then reads it back
// in FILL_ROOM pieces. It reports each byte that differs from fill and compares the CRC of what
// was read with the CRC of what was written, returning 0 on a match and 1 on a mismatch.
int create_file(const char* name, std::uint32_t size, unsigned char fill) {
  TestBuffer buffer(FILL_ROOM);
  unsigned char* buf = buffer.data();
  if (!buf) {
    dbg_printf("Error : xm_alloc failed\r\n");
    return 21;
  }
  std::memset(buf, fill, FILL_ROOM);
  int fd = FScreate(name, 0777);
  // Codes: 1 for create, 21 for the buffer, 3 for close, 9 for sync, 4 for reopen. A writeFill
  // error is returned after the file is closed.
  if (fd < 0) return failedWith("Error - FScreate failed\r\n", name, fd, 1);
  std::uint32_t writtenCrc = 0xFFFFFFFF;
  std::uint32_t written = 0;
  std::uint32_t time = 0;
  int r = writeFill(fd, size, fill, buf, writtenCrc, written, time);
  if (r != 0) {
    fsDiagUnexamined(FSclose(fd));
    return r;
  }
  if (const int closed = FSclose(fd); closed != 1) return failedWith("\r\nError - FSclose failed file\r\n", name, closed, 3);
  if (const int synced = FSsync(); synced != 1) return failedWith("Error - FSsync failed file\r\n", name, synced, 9);
  fd = FSopen(name, FS_O_RDONLY, 0);
  if (fd < 0) return failedWith("Error - file does not exist\r\n", name, fd, 4);
  std::uint32_t readCrc = 0xFFFFFFFF;
  std::uint32_t readTotal = 0;
  for (;;) {
    std::memset(buf, static_cast<unsigned char>(~fill), FILL_ROOM);
    int n = FSread(fd, reinterpret_cast<char*>(buf), static_cast<int>(FILL_ROOM));
    if (n <= 0) break;
    readCrc = fs_crc_calculate(readCrc, buf, static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k)
      if (buf[k] != fill) dbg_printf("#0x%x [0x%x]0x%x != 0x%x\r\n", n, k, buf[k], fill);
    readTotal += static_cast<std::uint32_t>(n);
  }
  dbg_printf("\r%s w:0x%x r:0x%x t:0x%x c:0x%x\n\r", name, written, readTotal, time, fill);
  bool same = readCrc == writtenCrc;
  if (!same) dbg_printf("CRC don't match\n\r");
  // A close failure is reported only when the CRCs matched; otherwise the result is 1 either way.
  if (const int closed = FSclose(fd); closed != 1 && same)
    return failedWith("\r\nError - FSclose failed file\r\n", name, closed, 3);
  return same ? 0 : 1;
}

// The file must not exist yet. Each unit gets random bytes, and the last 4 bytes of the last unit
// hold the complement of the CRC over all bytes before them; for size 2048 the CRC covers 1024 +
// 1020 bytes. A size of 0 writes an empty file with no CRC word.
int create_and_fill_test_file(const char* name, std::uint32_t size) {
  dbg_printf("create_and_fill_test_file : %s\r\n", name);
  if (size % UNIT != 0) return reported("Error : size not multiple of data buffer\r\n", 13);
  int fd = FSopen(name, FS_O_RDONLY, 0);
  // Only -2 counts as absent, as in stressFileAbsent.
  if (fd != -2) {
    dbg_printf("Error- file shall not be created because it already exists\r\n");
    if (fd >= 0) fsDiagUnexamined(FSclose(fd));
    return 4;
  }
  fd = FScreate(name, 0777);
  if (fd < 0) return failedWith("Error - FScreate failed file\r\n", name, fd, 1);
  TestBuffer buffer(UNIT);
  unsigned char* buf = buffer.data();
  if (!buf) return closedWith(fd, "Error : xm_alloc failed\r\n", 21);
  std::uint32_t crc = 0xFFFFFFFF;
  std::uint32_t units = size / UNIT;
  for (std::uint32_t u = 0; u < units; ++u) {
    for (std::uint32_t k = 0; k < UNIT; ++k) buf[k] = static_cast<unsigned char>(randrange(0, 255));
    if (u + 1 == units) {
      // The complemented CRC is stored by memcpy in host byte order, and wordAt reads it back that
      // way.
      crc = ~fs_crc_calculate(crc, buf, UNIT - 4);
      std::memcpy(buf + UNIT - 4, &crc, 4);
    } else {
      crc = fs_crc_calculate(crc, buf, UNIT);
    }
    if (const int written = FSwrite(fd, reinterpret_cast<char*>(buf), UNIT); written < 0) {
      fsDiagUnexamined(FSclose(fd));
      // Unlike the other failures here, the write result passes through fsIoFailure before
      // reaching the error text.
      return failedWith("Error - FSwrite failed file\r\n", name, fsIoFailure(written), 2);
    }
  }
  // The buffer is released before the close; a failed release closes the file and returns 22.
  if (buffer.release() != 0) return closedWith(fd, "Error : xm_dealloc failed\r\n", 22);
  if (const int closed = FSclose(fd); closed != 1) return failedWith("Error - FSclose failed file\r\n", name, closed, 3);
  if (const int synced = FSsync(); synced != 1) return failedWith("Error - FSsync failed file\r\n", name, synced, 9);
  return 0;
}

// Reads the file in whole units and hashes all but the last. At exactly size bytes, it compares
// the complement of the CRC over the first 1020 bytes of the last unit with the word stored after
// them.
int check_test_file(const char* name, std::uint32_t size) {
  dbg_printf("check_test_file: %s\r\n", name);
  if (size % UNIT != 0) return reported("Error : size not multiple of data buffer\r\n", 13);
  int fd = FSopen(name, FS_O_RDONLY, 0);
  if (fd < 0) return failedWith("Error -  file does not exist\r\n", name, fd, 4);
  TestBuffer buffer(UNIT);
  unsigned char* buf = buffer.data();
  if (!buf) return closedWith(fd, "Error : xm_alloc failed\r\n", 21);
  std::uint32_t crc = 0xFFFFFFFF;
  std::uint32_t computed = 0;
  // computed and stored start out different, so a file of size 0, whose last unit is never
  // reached, ends in the CRC mismatch 6.
  std::uint32_t stored = 1;
  std::uint32_t total = 0;
  int code = 0;
  int n;
  while ((n = FSread(fd, reinterpret_cast<char*>(buf), UNIT)) > 0) {
    total += static_cast<std::uint32_t>(n);
    // A short read before the end is error 16, and reading past size is error 17; both stop the
    // reading.
    if (n != static_cast<int>(UNIT)) {
      dbg_printf("Error -  read unit size different unit size\r\n");
      code = 16;
      break;
    }
    if (total > size) {
      dbg_printf("Error -  read file bigger then expected\r\n");
      code = 17;
      break;
    }
    if (total == size) {
      computed = ~fs_crc_calculate(crc, buf, UNIT - 4);
      stored = wordAt(buf + UNIT - 4);
    } else {
      crc = fs_crc_calculate(crc, buf, UNIT);
    }
  }
  // Only the first of these is reported, in this order: release 22, read error 5, wrong length 5,
  // CRC 6.
  if (code == 0 && buffer.release() != 0) {
    dbg_printf("Error : xm_dealloc failed\r\n");
    code = 22;
  } else if (code == 0 && n < 0) {
    code = failedWith("Error -  read file error\r\n", name, fsIoFailure(n), 5);
  } else if (code == 0 && total != size) {
    dbg_printf("Error -  write_file_size different read_file_size\r\n");
    code = 5;
  } else if (code == 0 && computed != stored) {
    dbg_printf("Error - crc mismatch\r\n");
    code = 6;
  }
  // A close failure replaces only a zero code.
  if (const int closed = FSclose(fd); closed != 1 && code == 0)
    code = failedWith("Error - FSclose failed file\r\n", name, closed, 3);
  return code;
}

}  // namespace fsstress

using namespace fsstress;

// Order matters: init, the existence check and FScheck(0) come first. The free space is taken
// before anything is written, and fs_stress must not exist before fillPhase creates it. Free space
// before and after is only compared in print; the result depends on FScheck(3) returning 1.
int main_fs_stress(char*, int*) {
  PromDrvGC();
  FSinit();
  if (FSexist() < 0) {
    dbg_printf("Error -  fs existance failed\r\n");
    return 10;
  }
  PromDrvGC();
  if (FScheck(0) < 0) {
    dbg_printf("Error -  fs check failed\r\n");
    return 11;
  }
  std::uint32_t preFree = 0;
  if (!freeSpace(preFree)) {
    dbg_printf("Error -  fs statfs failed\r\n");
    return 18;
  }
  dbg_printf("min. file_size = 0x%x bytes\r\n", MIN_FILE);
  dbg_printf("max. file_size = 0x%x bytes\r\n", MAX_FILE);
  dbg_printf("\r\n\n");
  dbg_printf("==> pre_test_total_left_disk_size = 0x%x bytes = %d Kbytes\r\n", preFree, preFree / 1024);
  if (int r = stressFileAbsent("fs_stress")) return r;
  fillPhase(preFree);
  if (int r = creationPhase()) return r;
  if (int r = checkAll()) return r;
  if (int r = removeAll()) return r;
  PromDrvGC();
  std::uint32_t postFree = 0;
  if (!freeSpace(postFree)) {
    dbg_printf("Error -  fs statfs failed\r\n");
    return 18;
  }
  dbg_printf("post_test_total_left_disk_size = 0x%x bytes = %d Kbytes\r\n", postFree, postFree / 1024);
  dbg_printf("pre_test_total_left_disk_size = 0x%x bytes = %d Kbytes\r\n", preFree, preFree / 1024);
  if (postFree == preFree)
    dbg_printf("\r\n\nOK : pre and post test_total_left_disk_size are the same\r\n\n");
  else
    dbg_printf("\r\n\nError- pre and post test_total_left_disk_size are not the same\r\n\n");
  dbg_printf("\r\n");
  if (FScheck(3) == 1) {
    dbg_printf("Fs stress test successfully completed\r\n\n");
    return 0;
  }
  unlink_pid();
  dbg_printf("FScheck error - NOK\r\n");
  return 11;
}
