// One header record of a tar archive.
//
// The archive is a sequence of 512-byte records: per entry one header, then
// for a regular file ceil(size / 512) data records, the last padded with NUL;
// after the last entry exactly one end record of 512 NUL bytes. No global
// header, no padding to a blocking factor.
//
// The writer produces the classic V7 layout without magic and owner names:
//
//   offset width field      as written
//        0   100 name       entry path below the base, at most 99 characters and
//                           a NUL; a directory's ends with one '/'
//      100     8 mode       octal field of 8: permission bits plus the type bits
//                           (0x8000 regular file, 0x4000 directory)
//      108     8 uid        octal field of 8 (0 when over six digits)
//      116     8 gid        octal field of 8 (0 when over six digits)
//      124    12 size       octal field of 13 (11 digits, a blank; its last byte
//                           is the first of mtime); 0 for a directory
//      136    12 mtime      octal field of 13, seconds since 1970
//      148     8 chksum     six digit positions, NUL, blank
//      156     1 typeflag   '5' directory, NUL regular file
//      157   355 (rest)     NUL
//
// The reader also takes what POSIX ustar, pax and GNU tar write: the link
// name at 157, the magic at 257 and, with the magic "ustar\0", a name prefix
// at 345.
#ifndef KELDO_MIGRATOR_TARHDR_H
#define KELDO_MIGRATOR_TARHDR_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/fshost/fs_regular.h"

constexpr int RECORDSIZE = 512;

namespace TarHdr {
// Field offsets and widths.
constexpr int NAME_OFF = 0, NAME_LEN = 100;
constexpr int MODE_OFF = 100, UID_OFF = 108, GID_OFF = 116, SIZE_OFF = 124, MTIME_OFF = 136;
constexpr int CHKSUM_OFF = 148, CHKSUM_LEN = 8;
constexpr int TYPEFLAG_OFF = 156;
constexpr int LINKNAME_OFF = 157, LINKNAME_LEN = 100;
constexpr int MAGIC_OFF = 257, MAGIC_LEN = 6;
constexpr int PREFIX_OFF = 345, PREFIX_LEN = 155;
// Widths handed to the octal conversions: the 8-wide fields, and the 13-wide
// size and mtime fields whose last byte overlaps the following field.
constexpr int SHORT_FIELD = 8, LONG_FIELD = 13;
// The longest name the name field holds with its terminator.
constexpr std::size_t MAX_NAME = 99;
// The largest size and owner id the fields hold (11 and 6 octal digits).
constexpr unsigned long long MAX_SIZE = 077777777777ULL;
constexpr unsigned long MAX_ID = 0777777UL;
// The checksum field counted as eight blanks.
constexpr long CHKSUM_BLANKS = 8 * ' ';
}  // namespace TarHdr

// What the writer puts into a header: taken from the host's no-follow stat.
using T_tarEntryStat = T_fsHostStat;

// One entry of an archive as the reader applies it: the header merged with
// the extended headers that came before it.
struct T_tarEntry {
  std::string name;      // as the archive gives it
  std::string linkName;  // typeflag '1' and '2'
  char typeflag = '\0';
  unsigned mode = 0;     // header mode word
  unsigned long long size = 0;
};

class C_tarTargetDir;
class FsSafeFile;

class C_tarHdr {
 public:
  // checkHdr results.
  enum { HDR_VALID = 0, END_OF_TAR = 1, ZERO_RECORD = 2, HEADER_FAILURE = 3 };
  // createFileForHdr results beyond 0.
  enum { APPLY_FAILED = -1, UNSAFE_NAME = -2 };

  // Builds the header of an entry. Leading '/' characters and then one "./"
  // are dropped from the name. False, with the header undefined, when the
  // name is longer than 99 characters or the size does not fit its field:
  // an entry is refused rather than cut.
  static bool createHdrForFile(const char* name, const T_tarEntryStat* st, char* tarHdrPtr);
  // 512 NUL bytes.
  static void createEndOfTarFooter(char* tarHdrPtr);
  // Classifies a record, in this order: end record (mode to chksum all NUL),
  // zero record (every byte outside the checksum NUL), valid header (the
  // checksum matches the sum over unsigned or over signed bytes), failure.
  static int checkHdr(const char* tarHdrPtr);

  // A field read up to its first NUL.
  static std::string fieldText(const char* tarHdrPtr, int offset, int width);
  // The entry name of a header: the name field, joined behind a non-empty
  // prefix field when the magic is that of POSIX ustar.
  static std::string entryName(const char* tarHdrPtr);

  // The path of an entry below the base: leading '/' and "." components
  // dropped. False for an empty name or one with a ".." component.
  static bool normaliseName(const std::string& name, std::string& relative);

  // Whether an entry makes a directory: typeflag '5', or a name ending in '/'
  // with any flag but that of a hard link.
  static bool isDirEntry(const T_tarEntry& entry);
  // Creates the directory, or creates and opens the file, of one entry below
  // the target. file is open when its data are to follow (a file made, or
  // the replacement of the regular file that stood there); isDir is set for
  // a directory. 0, APPLY_FAILED (after a
  // message) or UNSAFE_NAME (after a message); reason, when given, receives
  // why for the operator (the host's error text where the host refused), and
  // hostCode the host's code where the host refused a call (a look, an open,
  // a read, a write), 0 where the entry was refused by the rules (an unsafe
  // name, a file of the run, anything but a regular file, a file its owner
  // may not write, a hard link to no file the archive gave).
  static int createFileForHdr(C_tarTargetDir& target, const T_tarEntry& entry, FsSafeFile& file, unsigned char& isDir,
                              std::string* reason = nullptr, int* hostCode = nullptr);
};

#endif
