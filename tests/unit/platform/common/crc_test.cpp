#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "platform/common/crc.h"

namespace {

const char check[] = "123456789";  // the catalogues' check input
const std::size_t checkLen = sizeof check - 1;

// The start-up's table: polynomial 0x04C11DB7 with the bitwise routine.
class Crc32 : public ::testing::Test {
 protected:
  void SetUp() override { mk_crc32_table(0x04C11DB7, crc32_hw); }
};

TEST_F(Crc32, IsBzip2) {
  EXPECT_EQ(crc32(check, checkLen), 0xFC891918u);
  EXPECT_EQ(crc32(check, 0), 0u);
  EXPECT_EQ(buf_crc32(check, 0, 0x12345678), 0x12345678u);
}

TEST_F(Crc32, ChainedEqualsOneShot) {
  std::uint32_t crc = buf_crc32(check, 1, 0xFFFFFFFF);
  crc = buf_crc32(check + 1, 3, crc);
  crc = buf_crc32(check + 4, checkLen - 4, crc);
  EXPECT_EQ(crc, buf_crc32(check, checkLen, 0xFFFFFFFF));
  EXPECT_EQ(~crc, 0xFC891918u);
}

TEST_F(Crc32, CheckAndFixRepairsAnAlteredEntry) {
  EXPECT_EQ(check_and_fix_crc32_table(), 0u);
  crc32_table[77] ^= 0x100;
  EXPECT_EQ(check_and_fix_crc32_table(), CRC32_TABLE_FIXED);
  EXPECT_EQ(check_and_fix_crc32_table(), 0u);
  EXPECT_EQ(crc32(check, checkLen), 0xFC891918u);
}

// Long buffers go eight bytes a step: the same CRC as byte by byte for every
// length and start value, and with an altered table the altered CRC.
TEST_F(Crc32, LongBuffersMatchTheByteWiseCrc) {
  std::vector<std::uint8_t> data(5000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 131 + (i >> 3));
  const auto byteWise = [&](std::size_t n, std::uint32_t crc) {
    for (std::size_t i = 0; i < n; ++i) crc = (crc << 8) ^ crc32_table[data[i] ^ (crc >> 24)];
    return crc;
  };
  for (std::size_t n : {1023u, 1024u, 1025u, 1031u, 4096u, 4999u}) {
    for (std::uint32_t start : {0u, 0xFFFFFFFFu, 0x04C11DB7u}) {
      EXPECT_EQ(buf_crc32(data.data(), n, start), byteWise(n, start)) << n << " " << start;
    }
  }
  crc32_table[200] ^= 0x10000;
  EXPECT_EQ(buf_crc32(data.data(), 4096, 0), byteWise(4096, 0));
  EXPECT_EQ(check_and_fix_crc32_table(), CRC32_TABLE_FIXED);
  EXPECT_EQ(buf_crc32(data.data(), 4096, 0), byteWise(4096, 0));
}

TEST(Crc32b, TakesEverySecondByteOnly) {
  // Standard (reflected) CRC-32 of "ac", as zlib gives it.
  EXPECT_EQ(crc32b("abc", 3), 0xE98478FBu);
  EXPECT_EQ(crc32b("aXc", 3), 0xE98478FBu);
  EXPECT_EQ(crc32b("abcd", 4), crc32b("abc", 3));
  EXPECT_EQ(crc32b("", 0), 0u);
}

// The CRC-16 table is never built at start-up; these cases build it and put
// the all-zero table back.
class Crc16 : public ::testing::Test {
 protected:
  void TearDown() override { std::fill(std::begin(crc16_table), std::end(crc16_table), 0); }
};

TEST_F(Crc16, UnbuiltTableGivesZeroFromTwoBytesOn) {
  const unsigned char data[] = {0xFF, 0x5A, 0x01};
  EXPECT_EQ(buf_crc16(data, 1, 0xFFFF), 0xFF00u);  // one byte only shifts the start value
  EXPECT_EQ(buf_crc16(data, 2, 0xFFFF), 0u);
  EXPECT_EQ(buf_crc16(data, 3, 0x1234), 0u);
  EXPECT_EQ(buf_crc16_rev(data, 2, 0xFFFF), 0u);
}

TEST_F(Crc16, BuiltTablesMatchTheCatalogues) {
  mk_crc16_table(0x1021, crc16_hw);
  EXPECT_EQ(buf_crc16(check, checkLen, 0), 0x31C3u);  // CRC-16/XMODEM
  EXPECT_EQ(buf_crc16(check, checkLen, 0xFFFF), 0x29B1u);  // CRC-16/IBM-3740
  mk_crc16_table(0x8408, crc16_rev_hw);
  EXPECT_EQ(buf_crc16_rev(check, checkLen, 0), 0x2189u);  // CRC-16/KERMIT
  mk_crc16_table(0xA001, crc16_rev_hw);
  EXPECT_EQ(buf_crc16_rev(check, checkLen, 0), 0xBB3Du);  // CRC-16/ARC
}

TEST(Crc32Reflected, BitwiseRoutineBuildsTheZlibTable) {
  // Entry 1 of the reflected table and of the straight one.
  EXPECT_EQ(crc32_rev_hw(1, 0xEDB88320, 0), 0x77073096u);
  EXPECT_EQ(crc32_hw(1, 0x04C11DB7, 0), 0x04C11DB7u);
  EXPECT_EQ(crc32_hw(0x80, 0x04C11DB7, 0), 0x690CE0EEu);
}

}  // namespace
