// The tar reader's header and extended-header parsers on a run of records.
// The checksum of every record is made to fit first, so that the input's
// bytes reach the fields rather than fail the checksum.
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "migrator/tarExtHdr.h"
#include "migrator/tarHdr.h"
#include "migrator/tarUtils.h"

namespace {

void fitChecksum(char* record) {
  std::memset(record + TarHdr::CHKSUM_OFF, ' ', TarHdr::CHKSUM_LEN);
  unsigned long sum = 0;
  for (int i = 0; i < RECORDSIZE; ++i) sum += static_cast<unsigned char>(record[i]);
  std::snprintf(record + TarHdr::CHKSUM_OFF, TarHdr::CHKSUM_LEN, "%06lo", sum & 0777777UL);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fz::setUp();
  C_tarExtHdr ext;
  char record[RECORDSIZE];
  for (std::size_t at = 0; at + RECORDSIZE <= size; at += RECORDSIZE) {
    std::memcpy(record, data + at, RECORDSIZE);
    if (ext.collecting()) {
      if (ext.addRecord(record) != 0) ext.clear();
      continue;
    }
    fitChecksum(record);
    if (C_tarHdr::checkHdr(record) != C_tarHdr::HDR_VALID) continue;
    const std::string name = C_tarHdr::entryName(record);
    const char type = record[TarHdr::TYPEFLAG_OFF];
    const long length = C_tarUtils::convertFromOctal(TarHdr::LONG_FIELD, record + TarHdr::SIZE_OFF);
    if (C_tarExtHdr::isExtType(type)) {
      if (length < 0 || !ext.begin(type, static_cast<unsigned long long>(length), name)) ext.clear();
      continue;
    }
    T_tarEntry entry;
    entry.name = name;
    entry.linkName = C_tarHdr::fieldText(record, TarHdr::LINKNAME_OFF, TarHdr::LINKNAME_LEN);
    entry.typeflag = type;
    bool sizeGiven = false;
    ext.applyTo(entry, sizeGiven);
    std::string relative;
    C_tarHdr::normaliseName(entry.name, relative);
    C_tarHdr::isDirEntry(entry);
  }
  return 0;
}
