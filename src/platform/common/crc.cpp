#include "platform/common/crc.h"

#include <array>

std::uint16_t crc16_table[256];
std::uint32_t crc32_table[256];
std::uint32_t crc32_poly = 0;
crc32_fn_type crc32_crcfn = nullptr;

namespace {

// crc32b has a fixed polynomial, so its table exists from the start.
constexpr std::array<std::uint32_t, 256> makeCrc32bTable() {
  std::array<std::uint32_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) table[i] = crc32_rev_hw(static_cast<std::uint8_t>(i), 0xEDB88320u, 0);
  return table;
}
constexpr std::array<std::uint32_t, 256> crc32bTable = makeCrc32bTable();

}  // namespace

void mk_crc16_table(std::uint16_t poly, crc16_fn_type crcfn) {
  for (unsigned i = 0; i < 256; ++i) crc16_table[i] = crcfn(static_cast<std::uint8_t>(i), poly, 0);
}

std::uint16_t buf_crc16(const void* data, std::size_t count, std::uint16_t crc) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  for (std::size_t i = 0; i < count; ++i) {
    crc = static_cast<std::uint16_t>(crc16_table[(p[i] ^ (crc >> 8)) & 0xFF] ^ (crc << 8));
  }
  return crc;
}

std::uint16_t buf_crc16_rev(const void* data, std::size_t count, std::uint16_t crc) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  for (std::size_t i = 0; i < count; ++i) {
    crc = static_cast<std::uint16_t>(crc16_table[(p[i] ^ crc) & 0xFF] ^ (crc >> 8));
  }
  return crc;
}

void mk_crc32_table(std::uint32_t poly, crc32_fn_type crcfn) {
  crc32_poly = poly;
  crc32_crcfn = crcfn;
  for (unsigned i = 0; i < 256; ++i) crc32_table[i] = crcfn(static_cast<std::uint8_t>(i), poly, 0);
}

std::uint32_t buf_crc32(const void* data, std::size_t count, std::uint32_t crc) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  for (std::size_t i = 0; i < count; ++i) crc = (crc << 8) ^ crc32_table[p[i] ^ (crc >> 24)];
  return crc;
}

std::uint32_t crc32(const void* data, std::size_t count) { return ~buf_crc32(data, count, 0xFFFFFFFFu); }

std::uint32_t check_and_fix_crc32_table() {
  if (crc32_crcfn == nullptr) return 0;  // never built: nothing to compare with
  std::uint32_t result = 0;
  for (unsigned i = 0; i < 256; ++i) {
    std::uint32_t entry = crc32_crcfn(static_cast<std::uint8_t>(i), crc32_poly, 0);
    if (crc32_table[i] != entry) {
      crc32_table[i] = entry;
      result = CRC32_TABLE_FIXED;
    }
  }
  return result;
}

std::uint32_t crc32b(const void* message, std::size_t length) {
  const auto* p = static_cast<const std::uint8_t*>(message);
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < length; i += 2) crc = crc32bTable[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}
