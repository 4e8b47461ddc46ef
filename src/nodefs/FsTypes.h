// The node flash file system's basic types: block, inode and zone numbers,
// the inode record a device stores, the 16-byte directory entry, and the
// byte order of numbers on the medium.
#ifndef KELDO_NODEFS_FSTYPES_H
#define KELDO_NODEFS_FSTYPES_H

#include <cstdint>

typedef std::uint16_t block_nr;
typedef std::uint16_t inode_nr;
typedef std::uint16_t zone_nr;

// "None" for block, inode and zone numbers alike.
constexpr std::uint16_t NO_NUMBER = 0xFFFF;
constexpr block_nr NO_BLOCK = NO_NUMBER;
constexpr inode_nr NO_INODE = NO_NUMBER;

// The largest block of any device: the size of a cache buffer.
constexpr unsigned BLOCK_SIZE = 4096;

// Nine block numbers: seven direct, the single- and the double-indirect one.
constexpr int NR_DIRECT_BLOCKS = 7;
constexpr int SINGLE_INDIRECT = 7;
constexpr int DOUBLE_INDIRECT = 8;
constexpr int NR_INODE_BLOCKS = 9;

constexpr std::uint16_t I_TYPE = 0xF000;
constexpr std::uint16_t I_DIRECTORY = 0x4000;

// The inode record, in host order in memory; its layout on the medium is the
// device's. Fixed widths, so that a device stores the same bytes on any host.
struct t_hard_inode {
  std::uint16_t i_mode;  // type (top 4 bits) and permission bits
  std::int32_t i_uid;
  std::int32_t i_size;
  std::int32_t i_modtime;
  std::uint8_t i_gid;
  std::uint8_t i_nlinks;
  block_nr i_block[NR_INODE_BLOCKS];
};

// A name of at most 13 characters and its terminator.
constexpr int DIR_NAME_SIZE = 14;
constexpr int DIR_NAME_MAX = DIR_NAME_SIZE - 1;

// A directory entry: d_inum is big-endian on the medium, 0xFFFF when free.
struct t_dir_struct {
  inode_nr d_inum;
  char d_name[DIR_NAME_SIZE];
};
static_assert(sizeof(t_dir_struct) == 16, "a directory entry is 16 bytes");

// 16-bit numbers as the medium holds them: most significant byte first.
inline std::uint16_t mediumToHost16(const std::uint16_t& stored) {
  const auto* b = reinterpret_cast<const unsigned char*>(&stored);
  return static_cast<std::uint16_t>((b[0] << 8) | b[1]);
}

inline void hostToMedium16(std::uint16_t& stored, std::uint16_t value) {
  auto* b = reinterpret_cast<unsigned char*>(&stored);
  b[0] = static_cast<unsigned char>(value >> 8);
  b[1] = static_cast<unsigned char>(value & 0xFF);
}

#endif
