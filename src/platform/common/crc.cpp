#include "platform/common/crc.h"

#include <array>
#include <cstring>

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

namespace {

// Eight bytes a step for long buffers (the name servers' tables, the zone's
// areas): tables of what a byte contributes 1..7 bytes ahead, worked out from
// crc32_table as it stands, so a table changed by anyone is followed. That
// holds for a table of a polynomial only (each entry the sum of its bits'
// entries); an altered table goes byte by byte, as it always did.
constexpr std::size_t slicedFrom = 1024;
std::uint32_t slices[8][256];
std::uint32_t slicedTable[256];
bool known = false, sliceable = false;

bool ofAPolynomial(const std::uint32_t* table) {
  for (unsigned i = 0; i < 256; ++i) {
    std::uint32_t sum = 0;
    for (unsigned bit = 1; bit < 256; bit <<= 1) {
      if ((i & bit) != 0) sum ^= table[bit];
    }
    if (table[i] != sum) return false;
  }
  return true;
}

void makeSlices() {
  std::memcpy(slicedTable, crc32_table, sizeof slicedTable);
  known = true;
  sliceable = ofAPolynomial(slicedTable);
  std::memcpy(slices[0], slicedTable, sizeof slices[0]);
  for (unsigned k = 1; k < 8; ++k) {
    for (unsigned i = 0; i < 256; ++i) slices[k][i] = (slices[k - 1][i] << 8) ^ slices[0][slices[k - 1][i] >> 24];
  }
}

std::uint32_t be32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

}  // namespace

std::uint32_t buf_crc32(const void* data, std::size_t count, std::uint32_t crc) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  std::size_t i = 0;
  if (count >= slicedFrom) {
    if (!known || std::memcmp(slicedTable, crc32_table, sizeof slicedTable) != 0) makeSlices();
    for (; sliceable && i + 8 <= count; i += 8) {
      const std::uint32_t hi = crc ^ be32(p + i), lo = be32(p + i + 4);
      crc = slices[7][hi >> 24] ^ slices[6][(hi >> 16) & 0xFF] ^ slices[5][(hi >> 8) & 0xFF] ^ slices[4][hi & 0xFF] ^
            slices[3][lo >> 24] ^ slices[2][(lo >> 16) & 0xFF] ^ slices[1][(lo >> 8) & 0xFF] ^ slices[0][lo & 0xFF];
    }
  }
  for (; i < count; ++i) crc = (crc << 8) ^ crc32_table[p[i] ^ (crc >> 24)];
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
