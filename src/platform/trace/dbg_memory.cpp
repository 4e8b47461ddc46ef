/*
 * Debug-console commands dm, pm, fm and wm read, patch, fill and save memory that
 * owned_mem_contains accepts, in units of 1, 2 or 4 bytes picked by a ".s" or ".w" suffix on the
 * command word. Each command first parses its hexadecimal words with scanAddress, scanHex or
 * scanExtent, which print "invalid argument" themselves or leave that to the caller. Only then
 * does it touch memory, through copyBytes. Dumps go through get_mem_dump into the shared dump_g
 * and out through show_mem. The dump cursor nextAddr_g persists between commands, so a bare "dm"
 * continues where the previous dump ended.
 */
#include "platform/trace/dbg_memory.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "platform/common/dbg_output.h"
#include "platform/common/dbg_scan.h"
#include "platform/common/owned_mem.h"
#include "platform/fshost/fs_error_text.h"
#include "platform/fsapi/fs_stream.h"
#include "platform/fsapi/fsapi.h"
#include "platform/trace/trace_files.h"

namespace {

// Bytes shown by dm when no count or range is given.
constexpr unsigned long defaultCount = 80;
constexpr unsigned long lineBytes = 16;
// Full lines reach the same column: 16 bytes as "xx " are 48 characters plus 3 blanks from tails,
// 8 shorts 40 plus 11, 4 words 36 plus 15, all 51; a short line is padded to 50 and "%s %s" adds
// one.
constexpr std::size_t charColumn = 50;  // values and padding before the blank and the characters
constexpr std::size_t fileBlock = 4096;
constexpr unsigned long simoutFlag = 1;
constexpr std::size_t headerSize = offsetof(mem_dump_data, buf);

const char invalidArgument[] = "invalid argument\r\n";

// Shared by every dump. dbg_dump_mem also uses its buf as scratch space for a word it only peeks
// at.
mem_dump_data dump_g;
// Where a bare "dm" starts; left at the end of the last dump shown.
unsigned long nextAddr_g = 0;
unsigned long lastEnd_g = 0;
unsigned long fillStart_g = 0;
unsigned long fillEnd_g = 0;

std::size_t unitSize(::width w) { return w == W_WORD ? 4 : w == W_SHORT ? 2 : 1; }

::width widthOf(const char* cmdWord) {
  const std::size_t n = std::strlen(cmdWord);
  // Only the last two characters count, so "dm.s" gives shorts and "dm.w" words; any other suffix,
  // or none, gives bytes.
  if (n >= 2 && cmdWord[n - 2] == '.' && cmdWord[n - 1] == 's') return W_SHORT;
  if (n >= 2 && cmdWord[n - 2] == '.' && cmdWord[n - 1] == 'w') return W_WORD;
  return W_BYTE;
}

// Hexadecimal digits up to end (or the terminator); false for none or another character.
bool hexText(const char* text, const char* end, unsigned long* value) {
  if (text == end || *text == '\0') return false;
  unsigned long v = 0;
  for (const char* p = text; p != end && *p != '\0'; ++p) {
    int d = (*p >= '0' && *p <= '9') ? *p - '0' : (*p >= 'a' && *p <= 'f') ? *p - 'a' + 10
                                                : (*p >= 'A' && *p <= 'F') ? *p - 'A' + 10 : -1;
    // Checked before the multiply: a value above ~0UL >> 4 would lose its top digit when shifted,
    // so the whole word is refused instead. "1f" gives 31.
    if (d < 0 || v > (~0UL >> 4)) return false;
    v = v * 16 + static_cast<unsigned long>(d);
  }
  *value = v;
  return true;
}

enum class Word { none, bad, value, range };

// The next word as one hexadecimal value or a range "begin..end".
Word scanAddress(char* line, int* index, unsigned long* first, unsigned long* last) {
  char word[DBG_SCANSTR_SIZE];
  // get_substrings does not move the index; it is advanced only once a word was found.
  if (get_substrings(line, word, *index, sizeof word) == 0) return Word::none;
  ++*index;
  const char* dots = std::strstr(word, "..");
  if (dots == nullptr) return hexText(word, nullptr, first) ? Word::value : Word::bad;
  // "100..110" gives first 0x100 and last 0x110. An empty side, as in "..5" or "5..", fails
  // hexText and makes the word bad.
  return hexText(word, dots, first) && hexText(dots + 2, nullptr, last) ? Word::range : Word::bad;
}

bool scanHex(char* line, int* index, unsigned long* value) {
  unsigned long ignored = 0;
  // A range in this place is refused like any other non-value.
  return scanAddress(line, index, value, &ignored) == Word::value;
}

// begin..end or begin and count; false after printing the parse failure.
bool scanExtent(char* line, int* index, unsigned long* begin, unsigned long* end) {
  unsigned long count = 0;
  switch (scanAddress(line, index, begin, end)) {
    case Word::range:
      // The end is exclusive everywhere it is used, so "100..100" is an empty extent.
      if (*end >= *begin) return true;
      break;
    case Word::value:
      // The count form needs a second hex word; the sum is rejected when it wraps past the top of
      // the address space.
      if (scanHex(line, index, &count) && *begin + count >= *begin) {
        *end = *begin + count;
        return true;
      }
      break;
    default: break;
  }
  dbg_printf(invalidArgument);
  return false;
}

bool owned(unsigned long begin, unsigned long end) {
  // An empty range is never owned, so commands that check it refuse a zero length.
  return end > begin && owned_mem_contains(reinterpret_cast<const void*>(begin), end - begin);
}

// Owned memory is taken as it is, byte by byte at any alignment: a task
// stack may hold the sanitizer's frame guards, which its checks would refuse.
__attribute__((no_sanitize("address"))) void copyBytes(void* to, const void* from, std::size_t n) {
  auto* d = static_cast<volatile std::uint8_t*>(to);
  const auto* p = static_cast<const volatile std::uint8_t*>(from);
  for (std::size_t i = 0; i < n; ++i) d[i] = p[i];
}

void readUnit(unsigned long address, ::width w, std::uint8_t* out) {
  copyBytes(out, reinterpret_cast<const void*>(address), unitSize(w));
}

void writeUnit(unsigned long address, ::width w, unsigned long value) {
  std::uint8_t bytes[4];
  // The value is cut to the unit's width and laid out in native byte order: "pm.s 100 12345"
  // stores 0x2345.
  if (w == W_BYTE) {
    const auto v = static_cast<std::uint8_t>(value);
    std::memcpy(bytes, &v, sizeof v);
  } else if (w == W_SHORT) {
    const auto v = static_cast<std::uint16_t>(value);
    std::memcpy(bytes, &v, sizeof v);
  } else {
    const auto v = static_cast<std::uint32_t>(value);
    std::memcpy(bytes, &v, sizeof v);
  }
  copyBytes(reinterpret_cast<void*>(address), bytes, unitSize(w));
}

void showChunk(::width w, unsigned long from, unsigned long to) {
  get_mem_dump(w, from, to, &dump_g, sizeof dump_g);
  show_mem(&dump_g);
}

void showSimout(const mem_dump_data* chunk) {
  // Whole 4-byte words only, whatever the chunk's width: 1 to 3 trailing bytes are not printed.
  for (unsigned long at = 0; at + 4 <= chunk->size; at += 4) {
    std::uint32_t value = 0;
    std::memcpy(&value, chunk->buf + at, sizeof value);
    dbg_printf("setmem /l 0x%08lx=0x%08lx\r\n", chunk->start_addr + at, static_cast<unsigned long>(value));
  }
}

// One line of at most 16 bytes from offset of the chunk.
void showLine(const mem_dump_data* chunk, unsigned long offset) {
  // The last line of a chunk may be short; n counts its bytes.
  const unsigned long n = chunk->size - offset < lineBytes ? chunk->size - offset : lineBytes;
  const std::size_t unit = unitSize(chunk->width);
  char values[64] = "";
  std::size_t used = 0;
  // Only whole units are formatted, so a trailing partial short or word shows in the characters
  // but not among the values.
  for (unsigned long at = 0; at + unit <= n; at += unit) {
    const std::uint8_t* p = chunk->buf + offset + at;
    if (chunk->width == W_BYTE) {
      used += static_cast<std::size_t>(std::snprintf(values + used, sizeof values - used, "%02x ", p[0]));
    } else if (chunk->width == W_SHORT) {
      std::uint16_t v = 0;
      std::memcpy(&v, p, sizeof v);
      used += static_cast<std::size_t>(std::snprintf(values + used, sizeof values - used, "%04x ", v));
    } else {
      std::uint32_t v = 0;
      std::memcpy(&v, p, sizeof v);
      used += static_cast<std::size_t>(std::snprintf(values + used, sizeof values - used, "%08x ", v));
    }
  }
  char chars[lineBytes + 1];
  show_mem_ascii(chunk->buf + offset, n, chars);
  dbg_printf(" %08lx  ", chunk->start_addr + offset);
  if (n == lineBytes) {
    static const char* const tails[] = {"   %s\r\n", "           %s\r\n", "               %s\r\n"};
    dbg_printf("%s", values);
    // tails is indexed by the width value, which is 0, 1 or 2 by its enum.
    dbg_printf(tails[chunk->width], chars);
    return;
  }
  while (used < charColumn) values[used++] = ' ';
  values[used] = '\0';
  dbg_printf("%s %s\r\n", values, chars);
}

const char* const helpLines[] = {
    "\n\r------------- Memory Tools ------------\n\r",
    "dm[.<width>] {<address> | <range>}     : Display Memory.\r\n",
    "pm[.<width>] <address> <value>         : Patch Memory.\r\n",
    "fm[.<width>] <begin>..<end> <value>  or \r\n",
    "fm[.<width>] <begin> <count> <value>   : Fill Memory.\r\n",
    "wm <begin>..<end> <file>    or \r\n",
    "wm <begin> <count> <file>              : Write memory to file.\r\n",
    "    In case file file exists, new output is added at the end.\r\n",
};

}  // namespace

// Hooks the help and scan procedures into the console under "dbg"; the result is dbg_link's.
std::uint32_t dbg_memory_init() { return dbg_link("dbg", dbg_memory_help, dbg_memory_scan); }

void dbg_memory_help() {
  for (const char* line : helpLines) dbg_printf("%s", line);
}

std::uint32_t dbg_memory_scan(char* line, int* index, char* cmdWord) {
  const ::width w = widthOf(cmdWord);
  // The command is matched on its first two letters only, so the width suffix, or anything else
  // after them, does not stop the match.
  if (std::strncmp(cmdWord, "pm", 2) == 0) {
    dbg_patch_mem(w, line, index);
  } else if (std::strncmp(cmdWord, "fm", 2) == 0) {
    dbg_fill_mem(w, line, index);
  } else if (std::strncmp(cmdWord, "wm", 2) == 0) {
    dbg_write_memory_to_file(line, index);
  } else {
    // Words that are not pm, fm or wm fall through to dm or the general partial scanner; 1 means
    // the word was handled.
    return dbg_memory_scan_partial(line, index, cmdWord, nullptr) ? 1 : 0;
  }
  return 1;
}

bool dbg_memory_scan_partial(char* line, int* index, char* cmdWord, action_record* action) {
  if (std::strncmp(cmdWord, "dm", 2) != 0) return dbg_scan_partial(line, index, cmdWord, action);
  // With an action record nothing is shown: dbg_dump_mem only fills the record in.
  if (action != nullptr) action->action_type = A_MEM_DUMP;
  dbg_dump_mem(widthOf(cmdWord), line, index, action);
  return true;
}

void dbg_dump_mem(::width w, char* line, int* index, action_record* action) {
  // Defaults: no words continue at nextAddr_g for 80 bytes; one address alone also shows 80.
  unsigned long start = nextAddr_g, end = 0, count = defaultCount;
  switch (scanAddress(line, index, &start, &end)) {
    case Word::none: break;
    case Word::value:
      // get_substrings only checks whether a count follows. If one does, it must be hexadecimal.
      if (get_substrings(line, reinterpret_cast<char*>(dump_g.buf), *index, sizeof dump_g.buf) == 1 &&
          !scanHex(line, index, &count)) {
        dbg_printf(invalidArgument);
        return;
      }
      break;
    case Word::range:
      // The range bounds the display.
      if (end < start) {
        dbg_printf(invalidArgument);
        return;
      }
      count = end - start;
      break;
    case Word::bad: dbg_printf(invalidArgument); return;
  }
  // A start and count that wrap past the top of the address space are refused.
  if (start + count < start) {
    dbg_printf(invalidArgument);
    return;
  }
  end = start + count;
  if (action != nullptr) {
    // action_info gets the exclusive end in its first sizeof(unsigned long) bytes, then one byte
    // of width; the start is not stored. Address 0 and ownership are not checked on this path.
    std::memcpy(action->action_info, &end, sizeof end);
    const auto wbyte = static_cast<unsigned char>(w);
    std::memcpy(action->action_info + sizeof end, &wbyte, 1);
    return;
  }
  if (start == 0) {
    dbg_printf("Dumping memory from address 0x0 is refused.\r\n");
    return;
  }
  if (!owned(start, end)) {
    dbg_printf(invalidArgument);
    return;
  }
  nextAddr_g = start;
  lastEnd_g = end;
  // One 16-byte chunk per line: count 20 shows one full line, then a 4-byte chunk, and leaves
  // nextAddr_g at start + 20.
  for (unsigned long i = 0; i < count / lineBytes; ++i, nextAddr_g += lineBytes) {
    showChunk(w, nextAddr_g, nextAddr_g + lineBytes);
  }
  if (count % lineBytes != 0) {
    showChunk(w, nextAddr_g, end);
    nextAddr_g = end;
  }
}

void dbg_patch_mem(::width w, char* line, int* index) {
  unsigned long address = 0, value = 0;
  // Ownership covers the whole unit written, not only its first byte.
  if (!scanHex(line, index, &address) || !scanHex(line, index, &value) || !owned(address, address + unitSize(w))) {
    dbg_printf(invalidArgument);
    return;
  }
  writeUnit(address, w, value);
}

void dbg_fill_mem(::width w, char* line, int* index) {
  unsigned long begin = 0, end = 0, value = 0;
  if (!scanExtent(line, index, &begin, &end)) return;
  const std::size_t unit = unitSize(w);
  // Rounded up to whole units. With words, 0x100..0x105 gives 2 units, written at 0x100 and 0x104.
  // The second reaches 0x108, so ownership is checked over 8 bytes, not 5.
  const unsigned long units = (end - begin + unit - 1) / unit;
  // An empty extent writes nothing and skips the ownership check, so it is not refused.
  if (!scanHex(line, index, &value) || (units != 0 && !owned(begin, begin + units * unit))) {
    dbg_printf(invalidArgument);
    return;
  }
  fillStart_g = begin;
  fillEnd_g = end;
  for (unsigned long at = begin; at < end; at += unit) writeUnit(at, w, value);
}

void dbg_write_memory_to_file(char* line, int* index) {
  unsigned long begin = 0, end = 0;
  if (!scanExtent(line, index, &begin, &end)) return;
  char name[DBG_SCANSTR_SIZE];
  if (dbg_scanstr(line, index, name) != 0 || !owned(begin, end)) {
    dbg_printf(invalidArgument);
    return;
  }
  const int fd = fs_open_at_end(name);
  // A failed open returns without printing.
  if (fd < 0) return;
  const char* p = reinterpret_cast<const char*>(begin);
  std::size_t left = end - begin;
  static char block[fileBlock];
  // A dump cut short is said so, never passed for the memory it left out.
  int rc = 0;
  // Full 4096-byte blocks first, then the rest one byte at a time: 10000 bytes take 2 blocks and
  // 1808 single-byte writes. Each block is copied out of the range before it is written.
  for (; rc == 0 && left >= fileBlock; left -= fileBlock, p += fileBlock) {
    copyBytes(block, p, fileBlock);
    rc = fsWriteAll(fd, block, fileBlock);
  }
  for (; rc == 0 && left > 0; --left, ++p) {
    copyBytes(block, p, 1);
    rc = fsWriteAll(fd, block, 1);
  }
  // The file is closed and the file system synced even after a failed write. Their codes replace
  // rc only when every write succeeded, so the first failure is the one printed.
  if (const int closed = FSclose(fd); rc == 0 && closed != FS_OK) rc = closed;
  if (const int synced = FSsync(); rc == 0 && synced != FS_OK) rc = synced;
  if (rc != 0) dbg_printf("%s: %s\n", name, fsErrorText(rc).c_str());
}

std::size_t get_mem_dump(::width w, unsigned long from, unsigned long to, mem_dump_data* chunk, std::size_t maximum) {
  if (maximum < headerSize) return maximum;
  // room is what is left after the header, at most MEM_DUMP_BYTES. The loop stops at whichever
  // comes first, room or to.
  std::size_t room = maximum - headerSize < MEM_DUMP_BYTES ? maximum - headerSize : MEM_DUMP_BYTES;
  const std::size_t unit = unitSize(w);
  chunk->start_addr = from;
  chunk->width = w;
  std::size_t n = 0;
  // A unit that starts before to is read whole, even when it ends past to.
  for (unsigned long at = from; at < to && n + unit <= room; at += unit, n += unit) readUnit(at, w, chunk->buf + n);
  chunk->size = n;
  return n + headerSize;
}

void show_mem(const mem_dump_data* chunk) {
  // Bit 0 of output_flags switches to setmem lines instead of the hex and character listing.
  if ((output_flags & simoutFlag) != 0) {
    showSimout(chunk);
    return;
  }
  for (unsigned long offset = 0; offset < chunk->size; offset += lineBytes) showLine(chunk, offset);
}

void show_mem_ascii(const std::uint8_t* bytes, std::size_t length, char* output) {
  // Control characters, blank and bytes above 126 show as '.'. output needs room for length + 1
  // characters.
  for (std::size_t i = 0; i < length; ++i) output[i] = (bytes[i] <= 32 || bytes[i] > 126) ? '.' : static_cast<char>(bytes[i]);
  output[length] = '\0';
}
