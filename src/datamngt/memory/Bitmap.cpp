/*
 * Keeps a table's free-slot bitmap in one XAPI block and answers its queries. words() reads the
 * layout from the block's first word, and allocate() sizes a fresh all-ones block. Every bit
 * operation keeps each superbitmap bit equal to "its bitmap word is non-zero", so
 * bmm_GetBitAndClear can skip empty words. A bad bit number, or setting or clearing a bit twice,
 * is reported as a recoverable error and leaves the map unchanged. The rest is the "bitm" debug
 * command handler, which works on one scratch bitmap of its own and is reached only after bmm_Init
 * has registered it.
 */
#include "datamngt/memory/Bitmap.h"

#include <cstdlib>
#include <cstring>

#include "datamngt/error/DmTrace.h"
#include "platform/common/dbg_link.h"
#include "platform/common/dbg_output.h"
#include "platform/common/err_service.h"
#include "platform/trace/dbg_scan.h"
#include "platform/xapi/xapi_memory.h"

namespace {

const char bitmapSource[] = "src/DATAMNGT/sources/core/Bitmap";
// The bits one superbitmap word summarises: 32 bitmap words of 32 bits each.
constexpr std::uint32_t bitsPerSuperWord = 1024;
constexpr std::uint32_t allOnes = 0xFFFFFFFF;
constexpr std::uint32_t BMM_ERR_RANGE = 0x10004;
constexpr std::uint32_t BMM_ERR_ALIGN = 0x10003;

// A view over a bitmap block: every position is derived from base[0], so that word must be written
// before any other member is used.
struct Words {
  std::uint32_t* base;
  std::uint32_t superCount() const { return base[0]; }
  std::uint32_t* super() const { return base + 1; }
  std::uint32_t* map() const { return base + 1 + superCount(); }
  std::uint32_t nbrBits() const { return superCount() * bitsPerSuperWord; }
};

Words words(void* startAddr) { return Words{static_cast<std::uint32_t*>(startAddr)}; }

// Raises the count to a multiple of 1024 in 64-bit arithmetic, so the sum cannot wrap before the
// division: 1 gives 1024, 1024 stays 1024, 1025 gives 2048 and 0 stays 0.
std::uint32_t roundUp(std::uint32_t nbrBits) {
  return static_cast<std::uint32_t>((std::uint64_t(nbrBits) + bitsPerSuperWord - 1) / bitsPerSuperWord *
                                    bitsPerSuperWord);
}

// Callers check for a zero word first, because __builtin_ctz has no defined result for zero.
unsigned lowestBit(std::uint32_t word) { return static_cast<unsigned>(__builtin_ctz(word)); }

void trace(const char* text) { *dm_trc_g << text << endl; }

// A recoverable report carrying the offending bit number; every caller then returns without
// touching the map.
void reportBit(const char* text, std::uint32_t where, int line) {
  trace(text);
  err_printf(BMM_ERR_RANGE, ERR_CLASS_RECOV, "bmm", bitmapSource, line, "%lu", static_cast<unsigned long>(where));
}

// A fresh block of all ones, as large as the block obtained allows.
std::uint32_t allocate(void** startAddr, std::uint32_t nbrBits) {
  void* block = nullptr;
  // On failure the report is non-recoverable, 0 is returned and *startAddr is left as it was.
  if (xm_getmem(bmm_RequestSize(nbrBits), &block) != 0 || block == nullptr) {
    trace("Memory alloc failed");
    err_printf(BMM_ERR_RANGE, ERR_CLASS_NON_RECOV, "bitm", bitmapSource, __LINE__, "%lu",
               static_cast<unsigned long>(nbrBits));
    return 0;
  }
  // The block may be larger than asked for, so N comes from its real size. W words hold 1 + 33 S
  // (count word, S superwords, 32 S map words), so S = (W - 1) / 33. For 136 bytes, W = 34, fit =
  // 1024 and N = 1024; 200 bytes (W = 50) still give N = 1024 after rounding down.
  const std::uint64_t nbrWords = xm_getmemsize(block) / sizeof(std::uint32_t);
  const std::uint64_t fit = (nbrWords * bitsPerSuperWord - bitsPerSuperWord) / 33;
  const auto n = static_cast<std::uint32_t>(fit / bitsPerSuperWord * bitsPerSuperWord);
  Words w = words(block);
  // S is stored before bmm_SetAllBitsToOne, which reads it to know how many words to fill.
  w.base[0] = n / bitsPerSuperWord;
  bmm_SetAllBitsToOne(block);
  *startAddr = block;
  return n;
}

}  // namespace

// Map bytes, plus one superword per 1024 bits, plus the count word: 1000 bits round up to 1024,
// giving 128 + 4 + 4 = 136 bytes.
std::size_t bmm_RequestSize(std::uint32_t nbrBits) {
  const std::uint32_t n = roundUp(nbrBits);
  return n / 8 + (n / bitsPerSuperWord) * 4 + 4;
}

std::uint32_t bmm_NbrBits(const void* startAddr) { return words(const_cast<void*>(startAddr)).nbrBits(); }

std::uint32_t bmm_CreateBitmap(void** startAddr, std::uint32_t nbrBits) { return allocate(startAddr, nbrBits); }

std::uint32_t bmm_ExpandBitmap(void** startAddr, std::uint32_t nbrBits, std::uint32_t oldNbrBits) {
  // oldNbrBits is taken as the current N; a request that rounds to no more than it changes
  // nothing.
  if (roundUp(nbrBits) <= oldNbrBits) return oldNbrBits;
  void* block = nullptr;
  std::uint32_t n = allocate(&block, nbrBits);
  // After a failed allocation the old bitmap stays in place and its N is returned.
  if (block == nullptr) return oldNbrBits;
  Words from = words(*startAddr), to = words(block);
  // The old superwords and map words are copied over the all-ones start, so the added slots come
  // out free and each copied superbit still matches its copied map word.
  std::memcpy(to.super(), from.super(), oldNbrBits / bitsPerSuperWord * sizeof(std::uint32_t));
  std::memcpy(to.map(), from.map(), oldNbrBits / 32 * sizeof(std::uint32_t));
  // The old block is released only after the copy; the caller's pointer then names the new block.
  bmm_DeleteBitmap(*startAddr);
  *startAddr = block;
  return n;
}

void bmm_DeleteBitmap(void* startAddr) {
  if (startAddr != nullptr) xm_retmem(startAddr);
}

std::uint32_t bmm_GetBitAndClear(void* startAddr) {
  Words w = words(startAddr);
  // Example: super[0] = 0x4 gives j = 2 and map word 2; map[2] = 0x8 gives p = 3, so bit 67 is
  // returned, and since map[2] is now 0, superbit 2 is cleared.
  for (std::uint32_t s = 0; s < w.superCount(); ++s) {
    if (w.super()[s] == 0) continue;
    const unsigned j = lowestBit(w.super()[s]);
    const std::uint32_t word = 32 * s + j;
    std::uint32_t& bits = w.map()[word];
    // A set superbit over an empty word is passed over, together with the rest of that superword.
    if (bits == 0) continue;
    const unsigned p = lowestBit(bits);
    bits &= ~(1u << p);
    if (bits == 0) w.super()[s] &= ~(1u << j);
    return 32 * word + p;
  }
  return allOnes;
}

// Every outcome returns 0; the out-of-range and already-clear cases show only through the report.
std::uint32_t bmm_ClearBit(void* startAddr, std::uint32_t where) {
  Words w = words(startAddr);
  if (where >= w.nbrBits()) {
    reportBit("Out of range", where, __LINE__);
    return 0;
  }
  std::uint32_t& bits = w.map()[where / 32];
  const std::uint32_t mask = 1u << (where % 32);
  if ((bits & mask) == 0) {
    reportBit("Already cleared", where, __LINE__);
    return 0;
  }
  bits &= ~mask;
  // The superbit drops only when the word becomes empty: bit 2100 lives in map word 65, whose
  // summary is bit 1 of superword 2.
  if (bits == 0) w.super()[where / bitsPerSuperWord] &= ~(1u << (where / 32 % 32));
  return 0;
}

std::uint32_t bmm_SetBit(void* startAddr, std::uint32_t where) {
  // A block address that is not a multiple of 4 is reported twice as notify-only (the address in
  // hex, then the bit), and the call still goes on.
  if ((reinterpret_cast<std::uintptr_t>(startAddr) & 3) != 0) {
    err_printf(BMM_ERR_ALIGN, ERR_CLASS_NOTIFY_ONLY, "bmm", bitmapSource, __LINE__, "%lx",
               static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(startAddr)));
    err_printf(BMM_ERR_ALIGN, ERR_CLASS_NOTIFY_ONLY, "bmm", bitmapSource, __LINE__, "%lu",
               static_cast<unsigned long>(where));
  }
  Words w = words(startAddr);
  if (where >= w.nbrBits()) {
    reportBit("out of range", where, __LINE__);
    return 0;
  }
  std::uint32_t& bits = w.map()[where / 32];
  const std::uint32_t mask = 1u << (where % 32);
  if ((bits & mask) != 0) {
    reportBit("Bit already set", where, __LINE__);
    return 0;
  }
  // The superbit is raised only when the word goes from empty to non-empty, so the word is tested
  // before the new bit goes in.
  if (bits == 0) w.super()[where / bitsPerSuperWord] |= 1u << (where / 32 % 32);
  bits |= mask;
  return 0;
}

bool bmm_IsBitSet(void* startAddr, std::uint32_t where) {
  Words w = words(startAddr);
  if (where >= w.nbrBits()) {
    reportBit("out of range", where, __LINE__);
    return false;
  }
  return (w.map()[where / 32] & (1u << (where % 32))) != 0;
}

void bmm_SetAllBitsToOne(void* startAddr) {
  Words w = words(startAddr);
  for (std::uint32_t s = 0; s < w.superCount(); ++s) w.super()[s] = allOnes;
  // 32 map words per superword, that is S x 1024 bits.
  for (std::uint32_t i = 0; i < 32 * w.superCount(); ++i) w.map()[i] = allOnes;
}

// Routes the "bitm" command words to bitmap_trb_cmd.
void bmm_Init() { dbg_link("bitm", nullptr, bitmap_trb_cmd); }

namespace {

// The debug commands' own bitmap.
void* scratch = nullptr;

// Prints the refusal and returns true, so decimalArgument can answer false with
// !wrongArgument(...).
bool wrongArgument(const char* cmdWord) {
  dbg_printf("Wrong argument given for %s\r\n", cmdWord);
  return true;
}

// A decimal argument into value; false after the refusal text.
bool decimalArgument(char* line, int* index, const char* cmdWord, std::uint32_t& value) {
  int parsed = 0;
  // A scan failure or a negative number is refused and value is left unchanged.
  if (dbg_scanint(line, index, &parsed) != 0 || parsed < 0) return !wrongArgument(cmdWord);
  value = static_cast<std::uint32_t>(parsed);
  return true;
}

// list_bitmap names the bitmap by its address; only the scratch bitmap's is taken.
bool scratchAddressArgument(char* line, int* index) {
  char word[DBG_SCANSTR_SIZE];
  if (get_substrings(line, word, *index, sizeof word) != 1) return false;
  char* end = nullptr;
  // The word must be hex digits only and must equal the current scratch bitmap's address, so
  // list_bitmap can list no other memory.
  unsigned long long value = std::strtoull(word, &end, 16);
  return end != word && *end == '\0' && scratch != nullptr &&
         value == static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(scratch));
}

void listBitmap() {
  Words w = words(scratch);
  // Prints N, then every superword and every map word in hex.
  dbg_printf("bitmap list contains %i elements\r\n", static_cast<int>(w.nbrBits()));
  for (std::uint32_t s = 0; s < w.superCount(); ++s)
    dbg_printf("Sbitmap %5.5i : 0x%8.8x\r\n", static_cast<int>(s), static_cast<unsigned>(w.super()[s]));
  for (std::uint32_t i = 0; i < 32 * w.superCount(); ++i)
    dbg_printf(" bitmap %5.5i : 0x%8.8x\r\n", static_cast<int>(i), static_cast<unsigned>(w.map()[i]));
}

// The commands that work on an existing scratch bitmap.
void scratchCommand(char* line, int* index, const char* cmdWord) {
  std::uint32_t bit = 0;
  if (std::strcmp(cmdWord, "delete_bitmap") == 0) {
    bmm_DeleteBitmap(scratch);
    // Clearing scratch lets create_bitmap make a new bitmap.
    scratch = nullptr;
  } else if (std::strcmp(cmdWord, "get_and_clear") == 0) {
    dbg_printf("Retrieved %i\r\n", static_cast<int>(bmm_GetBitAndClear(scratch)));
  } else if (std::strcmp(cmdWord, "clear_bit") == 0) {
    if (decimalArgument(line, index, cmdWord, bit)) bmm_ClearBit(scratch, bit);
  } else if (std::strcmp(cmdWord, "set_bit") == 0) {
    if (decimalArgument(line, index, cmdWord, bit)) bmm_SetBit(scratch, bit);
  } else if (std::strcmp(cmdWord, "is_bit_set") == 0) {
    if (decimalArgument(line, index, cmdWord, bit))
      dbg_printf(bmm_IsBitSet(scratch, bit) ? "Bit set \r\n" : "Bit not set \r\n");
  } else {
    // Only set_all_bits_to_one reaches here, because isScratchCommand has already filtered the
    // word.
    bmm_SetAllBitsToOne(scratch);
    dbg_printf("set all bits OK \r\n");
  }
}

const char* const scratchCommands[] = {"delete_bitmap", "get_and_clear", "clear_bit", "set_bit", "is_bit_set",
                                       "set_all_bits_to_one"};

bool isScratchCommand(const char* cmdWord) {
  for (const char* name : scratchCommands) {
    if (std::strcmp(cmdWord, name) == 0) return true;
  }
  return false;
}

}  // namespace

// Returns 1 for each word this handler owns, even when it refuses it, and 0 for any other word.
std::uint32_t bitmap_trb_cmd(char* line, int* index, char* cmdWord) {
  if (std::strcmp(cmdWord, "create_bitmap") == 0) {
    std::uint32_t nbrBits = 0;
    // A second create_bitmap while one exists does nothing and prints nothing; after a failed
    // allocation scratch stays null and 0 is printed.
    if (scratch == nullptr && decimalArgument(line, index, cmdWord, nbrBits)) {
      std::uint32_t n = bmm_CreateBitmap(&scratch, nbrBits);
      dbg_printf("allocated on address and initialized 0x%lx with size of %d bytes\r\n",
                 static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(scratch)), static_cast<int>(n));
    }
    return 1;
  }
  if (std::strcmp(cmdWord, "list_bitmap") == 0) {
    if (scratchAddressArgument(line, index)) {
      listBitmap();
    } else {
      wrongArgument(cmdWord);
    }
    return 1;
  }
  if (!isScratchCommand(cmdWord)) return 0;
  // The scratch commands need an existing bitmap and are refused without one.
  if (scratch == nullptr) {
    wrongArgument(cmdWord);
  } else {
    scratchCommand(line, index, cmdWord);
  }
  return 1;
}
