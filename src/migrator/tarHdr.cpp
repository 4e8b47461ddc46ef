/*
 * Builds and reads single 512-byte tar header records, and turns archive entry names into relative
 * paths. createHdrForFile zeroes a record, writes each numeric field through the octal helper, and
 * then sums the record with the checksum field blanked. checkHdr recomputes that sum when reading.
 * entryName and normaliseName give the reader the entry path it applies below its base.
 */
#include "migrator/tarHdr.h"

#include <cstring>

#include "migrator/tarUtils.h"

using namespace TarHdr;

namespace {

// Fields that are all NUL in an end record and never all NUL in a header.
constexpr int endRecordFields[] = {MODE_OFF, UID_OFF, GID_OFF, SIZE_OFF, MTIME_OFF, CHKSUM_OFF};
// The six bytes are compared with the NUL included. A magic of "ustar" followed by a blank instead
// of NUL does not match, so that header's prefix area is not read.
const char ustarMagic[MAGIC_LEN] = {'u', 's', 't', 'a', 'r', '\0'};

// An id above 0777777 (262143) is written as 0 rather than cut to its low digits. For example, uid
// 300000 becomes 0.
unsigned long ownerId(unsigned long id) { return id <= MAX_ID ? id : 0; }

// For example, "//./a/b" becomes "a/b". Only one "./" is dropped, so "././a" becomes "./a".
const char* withoutLeadingDot(const char* name) {
  while (*name == '/') ++name;
  if (name[0] == '.' && name[1] == '/') name += 2;
  return name;
}

}  // namespace

bool C_tarHdr::createHdrForFile(const char* name, const T_tarEntryStat* st, char* tarHdrPtr) {
  name = withoutLeadingDot(name);
  std::size_t length = std::strlen(name);
  // At most 99 characters are copied, so byte 99 stays NUL from the memset below.
  if (length > MAX_NAME || st->size > MAX_SIZE) return false;
  // Zeroing supplies every field's terminator and the NUL typeflag of a regular file.
  std::memset(tarHdrPtr, 0, RECORDSIZE);
  std::memcpy(tarHdrPtr + NAME_OFF, name, length);
  C_tarUtils::convertToOctal(st->mode, SHORT_FIELD, tarHdrPtr + MODE_OFF);
  C_tarUtils::convertToOctal(static_cast<long>(ownerId(st->uid)), SHORT_FIELD, tarHdrPtr + UID_OFF);
  C_tarUtils::convertToOctal(static_cast<long>(ownerId(st->gid)), SHORT_FIELD, tarHdrPtr + GID_OFF);
  C_tarUtils::convertToOctal(static_cast<long>(st->size), LONG_FIELD, tarHdrPtr + SIZE_OFF);
  C_tarUtils::convertToOctal(st->mtime, LONG_FIELD, tarHdrPtr + MTIME_OFF);
  if (C_tarUtils::isDir(st->mode)) tarHdrPtr[TYPEFLAG_OFF] = '5';

  // The sum is taken with the checksum bytes counted as blanks, which checkHdr reproduces by
  // starting from CHKSUM_BLANKS.
  std::memset(tarHdrPtr + CHKSUM_OFF, ' ', CHKSUM_LEN);
  long sum = 0;
  for (int i = 0; i < RECORDSIZE; ++i) sum += static_cast<unsigned char>(tarHdrPtr[i]);
  C_tarUtils::convertToOctal(sum, SHORT_FIELD, tarHdrPtr + CHKSUM_OFF);
  // Six digit positions, NUL, blank: the layout of the node's own archives.
  tarHdrPtr[CHKSUM_OFF + 6] = '\0';
  return true;
}

void C_tarHdr::createEndOfTarFooter(char* tarHdrPtr) { std::memset(tarHdrPtr, 0, RECORDSIZE); }

int C_tarHdr::checkHdr(const char* tarHdrPtr) {
  bool end = true;
  for (int off : endRecordFields) end = end && tarHdrPtr[off] == '\0';
  if (end) return END_OF_TAR;

  long recorded = C_tarUtils::convertFromOctal(SHORT_FIELD, tarHdrPtr + CHKSUM_OFF);
  // Both sums start at 8 * 32 = 256 because the skipped checksum bytes count as blanks.
  long unsignedSum = CHKSUM_BLANKS;
  long signedSum = CHKSUM_BLANKS;
  for (int i = 0; i < RECORDSIZE; ++i) {
    if (i >= CHKSUM_OFF && i < CHKSUM_OFF + CHKSUM_LEN) continue;
    unsignedSum += static_cast<unsigned char>(tarHdrPtr[i]);
    signedSum += static_cast<signed char>(tarHdrPtr[i]);
  }
  // A sum of exactly 256 means every byte outside the checksum field is zero, whatever the
  // checksum field holds.
  if (unsignedSum == CHKSUM_BLANKS) return ZERO_RECORD;
  // The signed sum differs from the unsigned one only when bytes of 0x80 or above occur. It
  // accepts archives whose writers summed signed chars.
  if (unsignedSum == recorded || signedSum == recorded) return HDR_VALID;
  return HEADER_FAILURE;
}

std::string C_tarHdr::fieldText(const char* tarHdrPtr, int offset, int width) {
  const char* field = tarHdrPtr + offset;
  // The search is bounded by width, so a field filled to its full width without a NUL is read
  // whole, for example a 100-character name.
  const void* nul = std::memchr(field, '\0', static_cast<std::size_t>(width));
  std::size_t length = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - field)
                          : static_cast<std::size_t>(width);
  return std::string(field, length);
}

std::string C_tarHdr::entryName(const char* tarHdrPtr) {
  std::string name = fieldText(tarHdrPtr, NAME_OFF, NAME_LEN);
  if (std::memcmp(tarHdrPtr + MAGIC_OFF, ustarMagic, MAGIC_LEN) != 0) return name;
  std::string prefix = fieldText(tarHdrPtr, PREFIX_OFF, PREFIX_LEN);
  return prefix.empty() ? name : prefix + "/" + name;
}

// For example, "/a//./b/" gives "a/b", and "a/../b" gives false. "/" and "." give true with an
// empty relative path.
bool C_tarHdr::normaliseName(const std::string& name, std::string& relative) {
  relative.clear();
  if (name.empty()) return false;
  std::size_t pos = 0;
  while (pos < name.size()) {
    std::size_t slash = name.find('/', pos);
    if (slash == std::string::npos) slash = name.size();
    std::string part = name.substr(pos, slash - pos);
    // When no slash was found, pos moves past the end and the loop stops after this part.
    pos = slash + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") return false;
    if (!relative.empty()) relative += '/';
    relative += part;
  }
  return true;
}
