// The table file, byte for byte. Every 2- and 4-byte integer is big-endian on
// every host; names and strings are never swapped.
//
// Header, bytes 0 .. 47:
//   0   2  zero                      2   2  table id
//   4   4  first-record offset = 48 + 32 x number of field descriptors
//   8   4  magic number 0xBEAFBEAF   12  4  header sum
//   16 16  table name, NUL-terminated, zero-filled (at most 14 characters)
//   32  4  record length             36  4  maximum records (0: engine-wide)
//   40  4  persistency level         44  4  persistent flags (0)
// Header sum: from 0, with wrap-around, every big-endian word from byte 16 up
// to the first-record offset, plus each name character up to its NUL as a
// signed 8-bit value; bytes 0 .. 15 are not covered.
//
// Field descriptor, 32 bytes each from byte 48, "__oi__" first, "__sc__" last:
//   0  4  zero      4  8  name, NUL-padded (8 characters: no NUL)
//   12 4  type      16 4  length     20 1  initial-value flag   21 3  zero
//   24 4  initial value (written also when the flag is 0)
//   28 2  offset of the field in the record                    30 2  zero
//
// Record slots from the first-record offset, each record length bytes: slot n
// at first-record offset + n x record length. A used slot: record id (bytes
// 0 .. 3), the fields at their offsets, the record sum in the last 4 bytes
// (0xFEEDFEED plus every big-endian word before it, stored big-endian). A free
// slot is all 0xFF; slots past the end of the file are free, a trailing piece
// shorter than a slot is ignored.
#ifndef KELDO_DATAMNGT_CORE_TABLEFILEFORMAT_H
#define KELDO_DATAMNGT_CORE_TABLEFILEFORMAT_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "datamngt/error/dm_types.h"

constexpr std::uint32_t DM_HEADER_SIZE = 48;
constexpr std::uint32_t DM_DESCRIPTOR_SIZE = 32;
constexpr std::uint32_t DM_MAGIC_NUMBER = 0xBEAFBEAF;
constexpr std::uint32_t DM_RECORD_SUM_SEED = 0xFEEDFEED;
constexpr std::uint32_t DM_NAME_FIELD_SIZE = 16;
constexpr std::uint8_t DM_FREE_SLOT_BYTE = 0xFF;
// Descriptors a header may announce: "__oi__", "__sc__" and up to 88 fields.
constexpr std::uint32_t DM_MIN_DESCRIPTORS = 2;
constexpr std::uint32_t DM_MAX_DESCRIPTORS = DM_MAX_NBR_FIELDS_PER_TABLE;

[[nodiscard]] inline std::uint16_t dm_getBE16(const void* at) {
  auto p = static_cast<const unsigned char*>(at);
  return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}
[[nodiscard]] inline std::uint32_t dm_getBE32(const void* at) {
  std::uint32_t word;
  std::memcpy(&word, at, sizeof word);
  return __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? __builtin_bswap32(word) : word;
}
inline void dm_putBE16(void* at, std::uint16_t value) {
  auto p = static_cast<unsigned char*>(at);
  p[0] = static_cast<unsigned char>(value >> 8);
  p[1] = static_cast<unsigned char>(value);
}
inline void dm_putBE32(void* at, std::uint32_t value) {
  auto p = static_cast<unsigned char*>(at);
  p[0] = static_cast<unsigned char>(value >> 24);
  p[1] = static_cast<unsigned char>(value >> 16);
  p[2] = static_cast<unsigned char>(value >> 8);
  p[3] = static_cast<unsigned char>(value);
}

// Between host order and the file's order: a byte swap on a little-endian
// host, nothing on a big-endian one.
// Inline: every record read swaps each of its number fields.
inline void swap_word(char* value) {
  if (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) std::swap(value[0], value[1]);
}
inline void swap_long(char* value) {
  std::uint32_t word;
  std::memcpy(&word, value, sizeof word);
  if (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) word = __builtin_bswap32(word);
  std::memcpy(value, &word, sizeof word);
}
inline void swap_long(std::uint32_t* value) {
  if (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) *value = __builtin_bswap32(*value);
}

// The header's members in host order.
struct T_TableHeader {
  T_TableId tableId;
  std::uint32_t firstRecord;  // Offset
  std::uint32_t magic;        // MagicNbr
  std::uint32_t headerSum;    // SC32
  char name[DM_NAME_FIELD_SIZE];
  std::uint32_t recordLen;
  std::uint32_t maxNbrRecords;
  std::uint32_t persistencyLevel;
  std::uint32_t persistentFlags;
};
void dm_encodeHeader(const T_TableHeader& header, unsigned char bytes[DM_HEADER_SIZE]);
// The name is taken as at most 15 characters.
void dm_decodeHeader(const unsigned char bytes[DM_HEADER_SIZE], T_TableHeader& header);

// One field descriptor in host order; the name is kept terminated.
struct T_DescriptorImage {
  char name[DM_FIELD_NAME_FIELD + 1];
  std::uint32_t type;
  std::uint32_t length;
  std::uint8_t initValueUsed;
  std::uint32_t initValue;
  std::uint16_t offset;
};
void dm_encodeDescriptor(const T_DescriptorImage& d, unsigned char bytes[DM_DESCRIPTOR_SIZE]);
void dm_decodeDescriptor(const unsigned char bytes[DM_DESCRIPTOR_SIZE], T_DescriptorImage& d);

// The header sum over a file's first firstRecord bytes (at least 32).
[[nodiscard]] std::uint32_t dm_headerSum(const unsigned char* file, std::uint32_t firstRecord);
// The record sum of a big-endian record image.
[[nodiscard]] std::uint32_t dm_recordSum(const unsigned char* image, std::uint32_t recordLen);
// The same two sums over a reset-safe image, whose words are in host order.
[[nodiscard]] std::uint32_t dm_headerSumHost(const unsigned char* image, std::uint32_t firstRecord);
[[nodiscard]] std::uint32_t dm_recordSumHost(const unsigned char* image, std::uint32_t recordLen);

#endif
