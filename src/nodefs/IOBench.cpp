// The I/O benchmarks on the file API: IOStone (396 files of nine sizes read
// and written in a shuffled order after 8 cache-flush files) and IOzone
// (one sequential file written and read back in records). Times are whole
// seconds of the XAPI clock.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "nodefs/FsDiag.h"
#include "platform/common/dbg_output.h"
#include "platform/common/host_random.h"
#include "platform/fshost/fs_error_text.h"
#include "platform/fsapi/fsapi.h"
#include "platform/xapi/xapi_time.h"

namespace {

// Not the node's: after its line of a call that failed, the file and the
// host's reason, ended as the benchmark ends its lines.
void why(const char* name, int failure, const char* end) {
  // The reason text comes from fsNamedErrorText for the file and failure code. end lets IOStone
  // lines close with "\r\n" and IOzone lines with "\n".
  dbg_printf("%s%s", fsNamedErrorText(name, failure).c_str(), end);
}

// ---- IOStone ----

constexpr int NSETS = 4;
// Four sets of 99 slots hold 396 names. That is exactly the sum of the nine class frequencies:
// 128+64+64+64+32+32+8+2+2.
constexpr int SET_SIZE = 99;
constexpr int NCLASSES = 9;
constexpr int NFLUSH = 8;
// A flush file is 0x80000 bytes, which readFlushFiles reads back as 32 reads of TRANSFER (32 ×
// 0x4000 = 0x80000).
constexpr int FLUSH_SIZE = 0x80000;
constexpr int TRANSFER = 0x4000;

// Filled by init from its two tables; bsize is indexed by the class digit that starts each file
// name.
long bsize[NCLASSES];
long bfreq[NCLASSES];
char* files[NSETS][SET_SIZE];
char* buf_flush_files[NFLUSH];
char iobuffer[TRANSFER];
// Byte counts of the read and write transfers, reset by init. Each transfer's length is added
// before its call, so a failed transfer is counted too.
std::uint32_t troughr = 0;
std::uint32_t troughw = 0;
// Opens are counted over all passes; one pass opens 3 × 4 × 2 × 99 = 2376 files.
unsigned fileoc = 0;
long starttime = 0;
long totaltime = 0;

// Whole units after dividing the XAPI clock by 1000. A phase shorter than one unit reads as 0,
// which printRates and main_iostone check for.
long time_so_far() { return static_cast<long>(xtm_gettime() / 1000); }
// Returns 0 to max-1; max must not be 0, and every caller here passes at least 1.
int my_rand(int max) { return host_rand() % max; }

// A name in XAPI memory; null after the message.
char* newName(const char* memName, const char* text) {
  void* block = nullptr;
  std::size_t length = std::strlen(text) + 1;
  // length counts the terminator, so the copy carries it. The caller prints the message when null
  // comes back.
  if (fsdiag_alloc(memName, 1, length, &block) != 0 || !block) return nullptr;
  std::memcpy(block, text, length);
  return static_cast<char*>(block);
}

// Takes the slot by reference and nulls it, so removeIostoneFiles can run over the same tables
// again without freeing twice.
void freeName(char*& name) {
  if (name) fsdiag_free(name);
  name = nullptr;
}

// Writes size bytes in transfers of at most TRANSFER.
int transfer(int fd, long size, bool writing, std::uint32_t& counter) {
  // A size above TRANSFER goes in whole TRANSFER units. For example, 65536 gives 4 calls of 16384,
  // and 256 gives one call of 256.
  long units = size <= TRANSFER ? 1 : size / TRANSFER;
  int length = size <= TRANSFER ? static_cast<int>(size) : TRANSFER;
  for (long u = 0; u < units; ++u) {
    counter += static_cast<std::uint32_t>(length);
    int n = writing ? FSwrite(fd, iobuffer, length) : FSread(fd, iobuffer, length);
    // The first negative result ends the loop and is handed back; a short count is not treated as
    // a failure.
    if (n < 0) return n;
  }
  return 0;
}

// Whether the file was made whole.
bool initfile(const char* name, long size) {
  int fd = FSopen(name, 0x206, 0777);
  if (fd < 0) {
    dbg_printf("init: Cannot create temporary file\r\n");
    why(name, fd, "\r\n");
    return false;
  }
  fsDiagUnexamined(FSlseek(fd, 0, 0));
  std::uint32_t ignored = 0;
  const int rc = transfer(fd, size, true, ignored);
  const bool written = rc >= 0;
  if (!written) {
    dbg_printf("init: error writing block\r\n");
    why(name, fsIoFailure(rc), "\r\n");
  }
  fsDiagUnexamined(FSclose(fd));
  return written;
}

bool readFlushFiles() {
  for (int f = 0; f < NFLUSH; ++f) {
    int fd = FSopen(buf_flush_files[f], FS_O_RDWR, 0777);
    if (fd < 0) {
      dbg_printf("\r\nError opening buffer flush file %d of %d.\r\n", f, NFLUSH);
      why(buf_flush_files[f], fd, "\r\n");
      return false;
    }
    fsDiagUnexamined(FSlseek(fd, 0, 0));
    // 32 reads of TRANSFER pull each whole 0x80000-byte flush file through.
    for (int u = 0; u < 32; ++u)
      if (const int n = FSread(fd, iobuffer, TRANSFER); n < 0) {
        dbg_printf("\r\nError reading buffer flush file %d of %d.\r\n", u, 32);
        why(buf_flush_files[f], fsIoFailure(n), "\r\n");
        fsDiagUnexamined(FSclose(fd));
        return false;
      }
    fsDiagUnexamined(FSclose(fd));
  }
  return true;
}

// Whether every name was taken and every flush file read; whole is false once
// a file could not be made (the passes still run, as the node's do).
bool init(bool& whole) {
  // Class i has freqs[i] files of sizes[i] bytes each.
  static const long sizes[NCLASSES] = {256, 512, 1024, 2048, 4096, 8192, 16384, 32768, 65536};
  static const long freqs[NCLASSES] = {128, 64, 64, 64, 32, 32, 8, 2, 2};
  for (int i = 0; i < NCLASSES; ++i) {
    bsize[i] = sizes[i];
    bfreq[i] = freqs[i];
  }
  troughr = troughw = 0;
  fileoc = 0;
  int position = 0;
  int made = 0;
  int flushMade = 0;
  for (int i = 0; i < NCLASSES; ++i) {
    dbg_printf(".");
    for (long j = 0; j < bfreq[i]; ++j) {
      // Classes 0 to 7 deal their files round the four sets, while class 8 starts at set 2.
      // Classes 0 to 6 fill positions 0 to 97. Class 7's two files land at position 98 of sets 0
      // and 1, and class 8's two files at position 98 of sets 2 and 3.
      int set = i == 8 ? static_cast<int>((j + 2) % 4) : static_cast<int>(j % 4);
      char text[2 * 21 + 2];  // two longs of any value and the bar
      // Names are "class_index", so class 3's file 17 is "3_17", and name[0] gives the class digit
      // back to readswrites.
      std::snprintf(text, sizeof text, "%0ld_%0ld", static_cast<long>(i), j);
      char* name = newName("DT01", text);
      if (!name) {
        dbg_printf("Could not allocate string for filename\r\n");
        return false;
      }
      files[set][position] = name;
      whole = initfile(name, bsize[i]) && whole;
      // position moves on only after set 3 is filled, so each round of four files takes one slot
      // in every set.
      if (i < 8 && set == 3) ++position;
      // made counts the class files so far. A flush file is made before class files 0, 44, 88, …,
      // 308, eight in all, spread among the class files.
      if (flushMade < NFLUSH && made % 44 == 0) {
        std::snprintf(text, sizeof text, "s_%0ld", static_cast<long>(flushMade));
        buf_flush_files[flushMade] = newName("DT02", text);
        if (!buf_flush_files[flushMade]) {
          dbg_printf("Could not allocate string for filename\r\n");
          return false;
        }
        // A failed create only clears whole; the name stays stored, so cleanup still unlinks it.
        whole = initfile(buf_flush_files[flushMade++], FLUSH_SIZE) && whole;
      }
      ++made;
    }
  }
  // Every flush file is read once before the shuffle; the first failure ends init with false.
  if (!readFlushFiles()) return false;
  // The fixed seed resets host_rand before the shuffle.
  host_srand(34710373);
  for (auto& set : files)
    for (int j = SET_SIZE - 1; j >= 1; --j) {
      // k runs from 0 to j-1 and the swap partner is slot j-1, so the swaps reach positions 0 to
      // 97 of each set.
      int k = my_rand(j);
      char* t = set[j - 1];
      set[j - 1] = set[k];
      set[k] = t;
    }
  return true;
}

// One pass; false when it ended on a failure.
bool readswrites() {
  // Each pass visits every set's 99 files twice per round, for three rounds.
  for (int round = 0; round < 3; ++round)
    for (int set = 0; set < NSETS; ++set)
      for (int twice = 0; twice < 2; ++twice)
        for (int pos = 0; pos < SET_SIZE; ++pos) {
          const char* name = files[set][pos];
          int fd = FSopen(name, FS_O_RDWR, 0777);
          if (fd < 0) {
            dbg_printf("readswrites: cannot open file[%d][%d]\r\n", set, pos);
            why(name, fd, "\r\n");
            return false;
          }
          ++fileoc;
          // For example, "3_17" looks up bsize[3], which is 2048 bytes.
          long size = bsize[name[0] - '0'];
          // A draw of 2 from host_rand()%3 makes a write; 0 or 1 makes a read.
          bool writing = my_rand(3) == 2;
          fsDiagUnexamined(FSlseek(fd, 0, 0));
          int r = writing ? transfer(fd, size, true, troughw) : transfer(fd, size, false, troughr);
          // The file is closed before the result is checked, so a failed transfer still releases
          // its descriptor.
          fsDiagUnexamined(FSclose(fd));
          if (r < 0) {
            dbg_printf(writing ? "readswrites: write error[%d][%d]\r\n" : "readswrites: read error[%d][%d]\r\n", set,
                       pos);
            return false;
          }
        }
  return true;
}

void removeIostoneFiles() {
  for (auto& set : files)
    for (char*& name : set) {
      // Null slots are skipped; they are left by an init that stopped early or by an earlier
      // cleanup.
      if (name) fsDiagUnexamined(FSunlink(name));
      freeName(name);
    }
  for (char*& name : buf_flush_files) {
    if (name) fsDiagUnexamined(FSunlink(name));
    freeName(name);
  }
}

// ---- IOzone ----

constexpr long MAX_RECLEN = 65536;
// Records run from 128 to 65536 bytes. main_iozone allocates a MAX_RECLEN buffer, so every
// accepted length fits.
constexpr long MIN_RECLEN = 128;
constexpr int NAME_ROOM = 1000;

// These flags persist between calls. auto_test's nested main_iozone calls see auto_mode set, so
// they keep the device name and each print one table row.
bool auto_mode = false;
bool raw_mode = false;
bool cdrom_mode = false;
char filename[NAME_ROOM];

// The help text, ended by an empty line.
const char* const IO_help[] = {
    "Usage: iozone [megabytes] [record_length_in_bytes] [[path]filename]",
    "       iozone auto[=filename]",
    "       iozone raw[=device]",
    "       iozone cdrom[=device]",
    "       iozone help",
    "Writes a sequential file of the given size in records of the given",
    "length, reads it back, and prints the bytes per second of both phases.",
    "The default is a 1 megabyte file in 512-byte records named iozone.tmp;",
    "record lengths run from 128 to 65536 bytes.",
    "auto runs a series of 25 tests: files of 1, 2, 4, 8 and 16 megabytes,",
    "each with five record lengths doubling from 512 bytes (4096 on a raw",
    "or CD-ROM device). raw writes and reads the named device in place of a",
    "temporary file and never removes it; cdrom only reads it.",
    "The test file is removed after the test.",
    ""};

void show_help() {
  dbg_printf("IOZONE: help mode\n\n");
  // The empty string ends the table.
  for (const char* const* line = IO_help; (*line)[0]; ++line) dbg_printf("%s\n", *line);
}

// Copies at most 999 characters, so filename always keeps its terminator.
void setName(const char* text) { std::snprintf(filename, sizeof filename, "%.*s", NAME_ROOM - 1, text); }

// A mode word with its "=name" at the given position.
bool modeWord(const char* arg, const char* lower, const char* upper, std::size_t at) {
  // A match is by prefix in either case. With arg "raw=disk0" and at 3, filename becomes "disk0".
  // "automatic" also matches "auto" but names nothing, because its fifth character is not '='.
  if (std::strncmp(arg, lower, std::strlen(lower)) != 0 && std::strncmp(arg, upper, std::strlen(upper)) != 0)
    return false;
  if (std::strlen(arg) > at && arg[at] == '=') setName(arg + at + 1);
  return true;
}

void auto_test(char* line, int* index) {
  dbg_printf("IOZONE: auto-test mode ");
  if (cdrom_mode)
    dbg_printf("CD-ROM device %s\n\n", filename);
  else if (raw_mode)
    dbg_printf("raw device %s\n\n", filename);
  else
    dbg_printf("\n\n");
  dbg_printf("\t%-8s%-8s%-20s%-20s\n", "MB", "reclen", "bytes/sec written", "bytes/sec read");
  // Raw and CD-ROM series start at 4096, so their largest record, 4096 × 2^4 = 65536, is still
  // MAX_RECLEN.
  long start = raw_mode || cdrom_mode ? 4096 : 512;
  // Five file sizes (1, 2, 4, 8, 16 MB) times five record lengths give 25 nested runs. Each passes
  // argc 3, so it sets both size and record length.
  for (long mb = 1; mb <= 16; mb *= 2)
    for (long rec = start, k = 0; k < 5; ++k, rec *= 2) {
      char title[] = "IOzone auto-test";
      char mbText[16];
      char recText[16];
      std::snprintf(mbText, sizeof mbText, "%d", static_cast<int>(mb));
      std::snprintf(recText, sizeof recText, "%d", static_cast<int>(rec));
      char* argv[] = {title, mbText, recText};
      main_iozone(line, index, 3, argv);
    }
}

// The argument table; -1 to go on, else the result.
int readArguments(char* line, int* index, int argc, char** argv, long& megabytes, long& reclen) {
  // argv[0] is a title, so argc 1 to 4 means from no argument up to three.
  if (argc < 1 || argc > 4) {
    dbg_printf("IOZONE: bad usage\n");
    dbg_printf("\n");
    return 1;
  }
  if (argc == 1) {
    setName("iozone.tmp");
    dbg_printf("\n");
    return -1;
  }
  // In auto mode, the name taken from the mode word is kept.
  if (!auto_mode) setName("iozone.tmp");
  if (argc == 2) {
    // A nonzero number, with its sign dropped, is the size in megabytes. Words such as "auto",
    // "help" or a name give atol 0 and fall through.
    long n = std::labs(std::atol(argv[1]));
    if (n != 0) {
      megabytes = n;
      return -1;
    }
    const char* a = argv[1];
    bool automatic = modeWord(a, "auto", "AUTO", 4);
    if (!automatic && modeWord(a, "raw", "RAW", 3)) automatic = raw_mode = true;
    // cdrom also sets raw_mode, so its file is never created, written or removed.
    if (!automatic && modeWord(a, "cdrom", "CDROM", 5)) automatic = cdrom_mode = raw_mode = true;
    if (automatic) {
      auto_mode = true;
      auto_test(line, index);
      dbg_printf("Completed series of tests\n");
      return 0;
    }
    auto_mode = false;
    if (std::strcmp(a, "help") == 0 || std::strcmp(a, "HELP") == 0) {
      show_help();
      return 0;
    }
    setName(a);
    return -1;
  }
  megabytes = std::atol(argv[1]);
  if (argc == 3) {
    // A third argument that reads as 0 is a file name, so "iozone 4 data.bin" keeps 512-byte
    // records.
    long r = std::atol(argv[2]);
    if (r != 0)
      reclen = r;
    else
      setName(argv[2]);
    return -1;
  }
  reclen = std::atol(argv[2]);
  setName(argv[3]);
  return -1;
}

// Ends a failed phase: the file closed and, unless raw, removed.
int failPhase(int fd) {
  fsDiagUnexamined(FSclose(fd));
  if (!raw_mode) fsDiagUnexamined(FSunlink(filename));
  return 1;
}

int writePhase(char* record, long numrecs, long reclen, long megabytes, long& writeTime) {
  // A CD-ROM run skips writing, leaving writeTime at 0.
  if (cdrom_mode) return 0;
  // A raw device is opened as it stands; otherwise the file is created.
  int fd = raw_mode ? FSopen(filename, FS_O_WRONLY, 0640) : FScreate(filename, 0640);
  if (fd < 0) {
    dbg_printf(raw_mode ? "Cannot open raw device: %s\n" : "Cannot create temporary file: %s\n", filename);
    why(filename, fd, "\n");
    return 1;
  }
  long start = time_so_far();
  for (long i = 0; i < numrecs; ++i) {
    // 48 bytes, 47 dots and the terminator, are copied into each record before it is written.
    std::memcpy(record, "...............................................", 48);
    // Anything but a full record counts as a failure.
    if (const int n = FSwrite(fd, record, static_cast<int>(reclen)); n != reclen) {
      dbg_printf("Error writing block %ld\n", i);
      why(filename, n < 0 ? fsIoFailure(n) : n, "\n");
      return failPhase(fd);
    }
  }
  writeTime = time_so_far() - start;
  if (!auto_mode) dbg_printf("%u seconds", static_cast<unsigned>(writeTime));
  fsDiagUnexamined(FSclose(fd));
  dbg_printf("\nfile closed after writting.\n");
  (void)megabytes;
  return 0;
}

void printRates(long numrecs, long reclen, long megabytes, long writeTime, long readTime) {
  // A read shorter than one time unit reads as 0 and is reported as an I/O error. That also keeps
  // the divisions below from dividing by 0.
  if (readTime == 0) {
    dbg_printf("\nI/O error during read.\n");
    return;
  }
  // For 1 MB in 512-byte records, numrecs is 2048 and bytes is 1048576; a 2-second read gives
  // 524288 bytes/second.
  long bytes = numrecs * reclen;
  long readRate = bytes / readTime;
  long writeRate = writeTime ? bytes / writeTime : 0;
  if (auto_mode) {
    dbg_printf("\t%-8ld%-8ld%-20ld%-20ld\n", megabytes, reclen, writeRate, readRate);
    return;
  }
  dbg_printf("\nIOZONE performance measurements:\n");
  dbg_printf("%ld bytes/second for writing the file\n", writeRate);
  dbg_printf("%ld bytes/second for reading the file\n", readRate);
  // total is at least 1 here, since readTime is not 0. For example, total 3 with 1 MB suggests
  // (10/3)×1×2 = 6 megabytes.
  long total = writeTime + readTime;
  if (total < 10) {
    long g = (10 / total) * megabytes * 2;
    dbg_printf("\nThe test completed too quickly to give a good result\n");
    dbg_printf("You will get a more precise measure of this machine's\n");
    dbg_printf("performance by re-running IOZONE using the command:\n");
    dbg_printf("\niozone %ld ", g);
    dbg_printf("(i.e., file size = %ld megabytes)\n", g);
  }
}

int runIozone(char* line, int* index, int argc, char** argv, char* record) {
  if (!auto_mode) {
    dbg_printf("\nIOZONE: Performance Test of Sequential File I/O  --  %s (%s)\n", "V2.01", "10/21/94");
    dbg_printf("\tA benchmark of sequential file writing and reading, brought onto the node.\n");
  }
  long megabytes = 1;
  long reclen = 512;
  int r = readArguments(line, index, argc, argv, megabytes, reclen);
  if (r >= 0) return r;
  if (!auto_mode) dbg_printf("\tQuestions about this port go to the node's file-system maintainers.\n\n");
  long fileSize = megabytes * 1048576L;
  // reclen 0 is divided as 1, so the division can run before the range checks reject it.
  long numrecs = static_cast<long>(static_cast<unsigned long>(fileSize) / static_cast<unsigned long>(reclen ? reclen : 1));
  if (reclen > MAX_RECLEN) {
    dbg_printf("Error: Maximum record length is %d bytes\n", static_cast<int>(MAX_RECLEN));
    return 1;
  }
  if (reclen < MIN_RECLEN) {
    dbg_printf("Error: Minimum record length is %d bytes\n", static_cast<int>(MIN_RECLEN));
    return 1;
  }
  if (!auto_mode) {
    dbg_printf("IOZONE writes a %ld Megabyte sequential file consisting of\n", megabytes);
    dbg_printf("%ld records which are each %ld bytes in length.\n", numrecs, reclen);
    dbg_printf("It then reads the file.  It prints the bytes-per-second\n");
    dbg_printf("rate at which the computer can read and write files.\n\n");
    dbg_printf("\nWriting the %ld Megabyte file, '%s'...", megabytes, filename);
  }
  long writeTime = 0;
  if (writePhase(record, numrecs, reclen, megabytes, writeTime) != 0) return 1;
  // The read phase reopens the file read-only, which also serves a CD-ROM run that wrote nothing.
  int fd = FSopen(filename, FS_O_RDONLY, 0640);
  if (fd < 0) {
    dbg_printf("Cannot open temporary file for read\n");
    why(filename, fd, "\n");
    return 1;
  }
  if (!auto_mode) dbg_printf("\nReading the file...");
  long start = time_so_far();
  for (long i = 0; i < numrecs; ++i)
    if (const int n = FSread(fd, record, static_cast<int>(reclen)); n != reclen) {
      dbg_printf("Error reading block %ld\n", i);
      // A read that ends early is the file's end, no failure of the host's.
      if (n < 0) why(filename, fsIoFailure(n), "\n");
      return failPhase(fd);
    }
  long readTime = time_so_far() - start;
  if (!auto_mode) dbg_printf("%u seconds\n", static_cast<unsigned>(readTime));
  printRates(numrecs, reclen, megabytes, writeTime, readTime);
  fsDiagUnexamined(FSclose(fd));
  // Raw devices are kept; only the temporary file is removed.
  if (!raw_mode) fsDiagUnexamined(FSunlink(filename));
  return 0;
}

}  // namespace

// The node's benchmark answers nothing; here a failure it printed is its
// result too, so that a run can say that it failed.
int main_iostone(char*, int*) {
  dbg_printf("\r\nWait - IOSTONE is setting up test files:\t");
  bool whole = true;
  // init reports ready when every name was allocated and every flush file read; whole drops when a
  // file could not be made.
  const bool ready = init(whole);
  bool passed = ready && whole;
  dbg_printf("\rWait - IOSTONE is performing disk IO with varying blocksizes.\t\r\n");
  starttime = time_so_far();
  for (int pass = 1; pass <= 4; ++pass) {
    dbg_printf("\r\rPass %d:\t", pass);
    // When init failed no pass runs, but the totals and cleanup below still do.
    if (ready) passed = readswrites() && passed;
  }
  totaltime = time_so_far() - starttime;
  dbg_printf("\r\nTotal elapsed time is %ld sec.\r\n", totaltime);
  dbg_printf("Files were opened %u times.", fileoc);
  // Adding 512 before dividing rounds to the nearest kilobyte, so 1536 bytes prints 2.
  dbg_printf(" %u kb was read, and", (troughr + 512) / 1024);
  dbg_printf(" %u kb written.\r\n", (troughw + 512) / 1024);
  if (totaltime != 0) {
    dbg_printf("Average read/write troughput was %d kb/sec, including open/close overhead.\r\n",
               static_cast<int>(((troughw + troughr) / static_cast<std::uint32_t>(totaltime)) / 1024));
    // 2000000 divided by whole seconds; the check above matters because totaltime can be 0.
    dbg_printf("\r\nThis machine benchmarks at %d iostones/sec.\r\n\r\n", static_cast<int>(2000000 / totaltime));
  }
  // Every name is unlinked and freed whether or not the passes ran.
  removeIostoneFiles();
  return passed ? 0 : 1;
}

int main_iozone(char* line, int* index, int argc, char** argv) {
  void* block = nullptr;
  // The buffer is MAX_RECLEN bytes, enough for any record length runIozone accepts, and it is
  // freed whatever the result. A failed allocation returns 1 without a message.
  if (fsdiag_alloc("DT02", 1, MAX_RECLEN, &block) != 0 || !block) return 1;
  int r = runIozone(line, index, argc, argv, static_cast<char*>(block));
  fsdiag_free(block);
  return r;
}
