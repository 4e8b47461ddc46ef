// Table-driven CRC-16 and CRC-32. The bitwise routines only build the tables;
// every checksum of the system is one table look-up per byte.
#ifndef KELDO_PLATFORM_COMMON_CRC_H
#define KELDO_PLATFORM_COMMON_CRC_H

#include <cstddef>
#include <cstdint>

// CRC of one byte from a start value: the form mk_crc16_table / mk_crc32_table take.
typedef std::uint16_t (*crc16_fn_type)(std::uint8_t data, std::uint16_t poly, std::uint16_t crc);
typedef std::uint32_t (*crc32_fn_type)(std::uint8_t data, std::uint32_t poly, std::uint32_t crc);

// Result of check_and_fix_crc32_table when an entry had to be rewritten.
constexpr std::uint32_t CRC32_TABLE_FIXED = 0x1000B;

// All zero until mk_crc16_table: the start-up never builds it, so buf_crc16
// of two or more bytes is 0 in the tool, and the memory manager relies on that.
extern std::uint16_t crc16_table[256];
extern std::uint32_t crc32_table[256];
extern std::uint32_t crc32_poly;     // polynomial crc32_table was built from
extern crc32_fn_type crc32_crcfn;   // routine it was built with

// Most significant bit first.
constexpr std::uint16_t crc16_hw(std::uint8_t data, std::uint16_t poly, std::uint16_t crc) {
  for (int bit = 7; bit >= 0; --bit) {
    bool differ = ((crc >> 15) & 1u) != ((data >> bit) & 1u);
    crc = static_cast<std::uint16_t>(differ ? (crc << 1) ^ poly : crc << 1);
  }
  return crc;
}

// Reflected: data from bit 0 up, CRC shifted right, poly given reflected.
constexpr std::uint16_t crc16_rev_hw(std::uint8_t data, std::uint16_t poly, std::uint16_t crc) {
  for (int bit = 0; bit < 8; ++bit) {
    bool differ = (crc & 1u) != ((data >> bit) & 1u);
    crc = static_cast<std::uint16_t>(differ ? (crc >> 1) ^ poly : crc >> 1);
  }
  return crc;
}

constexpr std::uint32_t crc32_hw(std::uint8_t data, std::uint32_t poly, std::uint32_t crc) {
  std::uint32_t d = static_cast<std::uint32_t>(data) << 24;
  for (int bit = 0; bit < 8; ++bit, d <<= 1) {
    crc = ((d ^ crc) & 0x80000000u) ? (crc << 1) ^ poly : crc << 1;
  }
  return crc;
}

constexpr std::uint32_t crc32_rev_hw(std::uint8_t data, std::uint32_t poly, std::uint32_t crc) {
  for (int bit = 0; bit < 8; ++bit) {
    crc = ((crc ^ (data >> bit)) & 1u) ? (crc >> 1) ^ poly : crc >> 1;
  }
  return crc;
}

// Entry i = crcfn (i, poly, 0).
void mk_crc16_table(std::uint16_t poly, crc16_fn_type crcfn);
// Running CRCs (no final step): chain calls by passing the last result on.
std::uint16_t buf_crc16(const void* data, std::size_t count, std::uint16_t crc);
std::uint16_t buf_crc16_rev(const void* data, std::size_t count, std::uint16_t crc);

// Keeps poly and crcfn for check_and_fix_crc32_table.
void mk_crc32_table(std::uint32_t poly, crc32_fn_type crcfn);
std::uint32_t buf_crc32(const void* data, std::size_t count, std::uint32_t crc);
// Start 0xFFFFFFFF, result complemented: with 0x04C11DB7 and crc32_hw, CRC-32/BZIP2.
std::uint32_t crc32(const void* data, std::size_t count);
// Rewrites every entry that differs from a fresh computation; CRC32_TABLE_FIXED
// when one did, else 0.
std::uint32_t check_and_fix_crc32_table();

// Reflected CRC-32 (0xEDB88320, start 0xFFFFFFFF, complemented) over the bytes
// 0, 2, 4, ... below length only: the build-information hash.
std::uint32_t crc32b(const void* message, std::size_t length);

#endif
