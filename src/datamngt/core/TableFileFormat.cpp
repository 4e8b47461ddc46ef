/*
 * Converts between the table file's big-endian header and descriptor bytes and their host-order
 * structs, and computes the header and record sums. Each encode and decode pair mirrors the other
 * field by field. The header's four trailing words go through one shared member-pointer table, so
 * both directions walk them in the same order. The sums are templates over a word reader, so one
 * loop serves both the file's big-endian words and a reset-safe image's host-order words.
 */
#include "datamngt/core/TableFileFormat.h"

#include <algorithm>
#include <cstring>

namespace {

// The header's word fields from byte 32 on, in file order.
std::uint32_t T_TableHeader::*const headerWords[] = {&T_TableHeader::recordLen, &T_TableHeader::maxNbrRecords,
                                                     &T_TableHeader::persistencyLevel,
                                                     &T_TableHeader::persistentFlags};

}  // namespace

// The first two bytes are written as zero and the decoder skips them. Byte 31 is set to 0 after
// the name copy, so the name field always ends in a NUL, whatever the name's length.
void dm_encodeHeader(const T_TableHeader& h, unsigned char bytes[DM_HEADER_SIZE]) {
  dm_putBE16(bytes, 0);
  dm_putBE16(bytes + 2, h.tableId);
  dm_putBE32(bytes + 4, h.firstRecord);
  dm_putBE32(bytes + 8, h.magic);
  dm_putBE32(bytes + 12, h.headerSum);
  dm_copyField(bytes + 16, h.name, DM_NAME_FIELD_SIZE - 1);
  bytes[16 + DM_NAME_FIELD_SIZE - 1] = 0;
  unsigned char* at = bytes + 32;
  // Each word lands 4 bytes after the previous one: recordLen at 32, maxNbrRecords at 36,
  // persistencyLevel at 40 and persistentFlags at 44. This fills the header up to its 48 bytes.
  for (auto field : headerWords) {
    dm_putBE32(at, h.*field);
    at += 4;
  }
}

void dm_decodeHeader(const unsigned char bytes[DM_HEADER_SIZE], T_TableHeader& h) {
  h.tableId = dm_getBE16(bytes + 2);
  h.firstRecord = dm_getBE32(bytes + 4);
  h.magic = dm_getBE32(bytes + 8);
  h.headerSum = dm_getBE32(bytes + 12);
  // The name's 15 bytes are copied raw and the 16th is set to NUL, so a stored field without a
  // terminator still gives a terminated name.
  std::memcpy(h.name, bytes + 16, DM_NAME_FIELD_SIZE - 1);
  h.name[DM_NAME_FIELD_SIZE - 1] = '\0';
  const unsigned char* at = bytes + 32;
  for (auto field : headerWords) {
    h.*field = dm_getBE32(at);
    at += 4;
  }
}

void dm_encodeDescriptor(const T_DescriptorImage& d, unsigned char bytes[DM_DESCRIPTOR_SIZE]) {
  // The memset supplies the zero bytes the layout requires at 0..3, 21..23 and 30..31, and any
  // padding after the name.
  std::memset(bytes, 0, DM_DESCRIPTOR_SIZE);
  dm_copyField(bytes + 4, d.name, DM_FIELD_NAME_FIELD);
  dm_putBE32(bytes + 12, d.type);
  dm_putBE32(bytes + 16, d.length);
  // The flag is stored as 0 or 1. The initial value is written whatever the flag says.
  bytes[20] = d.initValueUsed != 0 ? 1 : 0;
  dm_putBE32(bytes + 24, d.initValue);
  dm_putBE16(bytes + 28, d.offset);
}

void dm_decodeDescriptor(const unsigned char bytes[DM_DESCRIPTOR_SIZE], T_DescriptorImage& d) {
  std::memcpy(d.name, bytes + 4, DM_FIELD_NAME_FIELD);
  // A full-length name has no NUL in the file, so one is appended after DM_FIELD_NAME_FIELD bytes.
  // The flag byte below is taken as stored, not reduced to 0 or 1.
  d.name[DM_FIELD_NAME_FIELD] = '\0';
  d.type = dm_getBE32(bytes + 12);
  d.length = dm_getBE32(bytes + 16);
  d.initValueUsed = bytes[20];
  d.initValue = dm_getBE32(bytes + 24);
  d.offset = dm_getBE16(bytes + 28);
}

namespace {

// Lambdas, so that the sums below inline the word reads.
constexpr auto hostWord = [](const unsigned char* at) {
  std::uint32_t word = 0;
  // memcpy reads the 4 bytes at any alignment and keeps them in host order.
  std::memcpy(&word, at, sizeof word);
  return word;
};

// The header sum and the record sum over words read by word (big-endian in
// a table file, host order in a reset-safe image).
template <typename Word>
std::uint32_t headerSumOf(const unsigned char* image, std::uint32_t firstRecord, Word word) {
  std::uint32_t sum = 0;
  // Words start at byte 16 and stop at the last whole word before firstRecord. For example,
  // firstRecord 112 (two descriptors) sums the 24 words at 16, 20, ..., 108. The name bytes are
  // summed here as words and again below character by character.
  for (std::uint32_t at = 16; at + 4 <= firstRecord; at += 4) sum += word(image + at);
  // Each character is sign-extended, so a byte 0xC3 adds 0xFFFFFFC3, which is the same as
  // subtracting 61. The scan stops at the first NUL or after 16 bytes.
  for (std::uint32_t i = 0; i < DM_NAME_FIELD_SIZE && image[16 + i] != 0; ++i)
    sum += static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(image[16 + i])));
  return sum;
}

// Four running sums (the sum wraps, so their order does not matter): every
// record read and every record scanned at open is summed.
template <typename Word>
std::uint32_t recordSumOf(const unsigned char* image, std::uint32_t recordLen, Word word) {
  // Only s0 starts from the seed. Wrap-around addition makes the final total the same as one
  // running sum.
  std::uint32_t s0 = DM_RECORD_SUM_SEED, s1 = 0, s2 = 0, s3 = 0;
  std::uint32_t at = 0;
  // Requiring at + 20 keeps the record's last 4 bytes, its stored sum, out of every block. For
  // example, with recordLen 40 the blocks cover 0..31, the tail loop adds 32..35, and 36..39 is
  // left out.
  for (; at + 20 <= recordLen; at += 16) {
    s0 += word(image + at);
    s1 += word(image + at + 4);
    s2 += word(image + at + 8);
    s3 += word(image + at + 12);
  }
  // The same margin of 8 applies one word at a time, so the stored sum is never added to itself.
  for (; at + 8 <= recordLen; at += 4) s0 += word(image + at);
  return s0 + s1 + s2 + s3;
}

constexpr auto beWord = [](const unsigned char* at) { return dm_getBE32(at); };

}  // namespace

std::uint32_t dm_headerSum(const unsigned char* file, std::uint32_t firstRecord) {
  return headerSumOf(file, firstRecord, beWord);
}

std::uint32_t dm_headerSumHost(const unsigned char* image, std::uint32_t firstRecord) {
  return headerSumOf(image, firstRecord, hostWord);
}

std::uint32_t dm_recordSum(const unsigned char* image, std::uint32_t recordLen) {
  return recordSumOf(image, recordLen, beWord);
}

std::uint32_t dm_recordSumHost(const unsigned char* image, std::uint32_t recordLen) {
  return recordSumOf(image, recordLen, hostWord);
}
