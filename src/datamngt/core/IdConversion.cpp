/*
 * Converts one table file in place to the extended table-id packing. The header and every record
 * slot are read into memory, and every used slot's id is checked for an extended form. Then the
 * header's table id and each used slot's id are rewritten, each such slot's trailing sumcheck is
 * recomputed, and header and slots are written back. Layout and id errors go through refuse as
 * recoverable file corruption, and refuse always answers false.
 */
#include "datamngt/core/IdConversion.h"

#include <cstdio>
#include <string>

#include "datamngt/core/DmFile.h"
#include "datamngt/core/RecordId.h"
#include "datamngt/core/TableFileFormat.h"
#include "datamngt/error/Error.h"
#include "datamngt/persloss/DmPersloss.h"
#include "platform/common/err_service.h"
#include "platform/xapi/xapi_memory.h"

namespace {

const char conversionSource[] = "src/DATAMNGT/sources/core/IdConversion";

// Twelve bytes hold the at most eight hex digits of a 32-bit value and the terminator.
std::string hexText(std::uint32_t value) {
  char text[12];
  std::snprintf(text, sizeof text, "%lx", static_cast<unsigned long>(value));
  return text;
}

bool refuse(const std::string& text) {
  CError::RecError(DM_ERR_FILE_CORRUPT, text.c_str(), conversionSource, __LINE__);
  return false;
}

// The legacy table id inside a legacy record id.
T_TableId legacyTable(T_RecordId id) { return static_cast<T_TableId>((id >> 16) & 0x1FFF); }

// The slot images of a file, in XAPI memory "DMMD".
class SlotBuffer {
 public:
  explicit SlotBuffer(std::size_t size) {
    if (xm_alloc("DMMD", XM_TYPE_APPL, size, &block_m) != 0) block_m = nullptr;
  }
  ~SlotBuffer() {
    if (block_m != nullptr) xm_dealloc(block_m);
  }
  SlotBuffer(const SlotBuffer&) = delete;
  SlotBuffer& operator=(const SlotBuffer&) = delete;
  unsigned char* data() const { return static_cast<unsigned char*>(block_m); }

 private:
  void* block_m = nullptr;
};

}  // namespace

bool dmi_migrateTableHeaderAndRecordIdTo50(const FsFileName& fileName) {
  const char* name = fileName;
  CDmFile file;
  int error = 0;
  if (!file.open(name, FS_O_RDWR, error)) return refuse(std::string("Error while opening ") + name);
  unsigned char header[DM_HEADER_SIZE];
  if (!file.readNrec(reinterpret_cast<char*>(header), DM_HEADER_SIZE)) return false;
  // All header fields are big-endian: the offset of the first slot is at byte 4, the record length
  // at byte 32 and the table id at byte 2.
  const std::uint32_t first = dm_getBE32(header + 4);
  const std::uint32_t recordLen = dm_getBE32(header + 32);
  const T_TableId tableId = dm_getBE16(header + 2);
  // A slot needs at least its 4-byte id and its 4-byte sumcheck, and its length must be whole
  // 4-byte words.
  if (first < DM_HEADER_SIZE || recordLen < 8 || recordLen % 4 != 0 || recordLen > DM_MAX_MAX_RECORD_LEN)
    return refuse(std::string("Invalid file header(layout error) ") + name);
  if (!dmi_isConvertibleTableId(tableId))
    return refuse("Invalid object Id(0x" + hexText(tableId) + ") " + name);
  const unsigned long length = file.getLength();
  // A file no longer than its header has no slots, and only its header is converted. With first
  // 64, length 1064 and records of 100 bytes, dataLen is 1000 and count is 10; with records of 96
  // bytes the remainder of 40 is a file error.
  const unsigned long dataLen = length > first ? length - first : 0;
  if (dataLen % recordLen != 0) {
    err_printf(DM_ERR_ASSERTION, 0, "DATM", conversionSource, __LINE__,
               "Error reading file %s length : %ld, recordsize : %ld\n\r", name, static_cast<long>(dataLen),
               static_cast<long>(recordLen));
    CPersloss::handleFileError(file, conversionSource, __LINE__);
    return false;
  }
  // At least one byte is asked for, so an empty file still gets a buffer.
  SlotBuffer slots(dataLen != 0 ? dataLen : 1);
  if (slots.data() == nullptr) {
    CError::NRecError(DM_ERR_RESOURCE, "Conversion buffer not avail.", conversionSource, __LINE__);
    return false;
  }
  if (!file.seekTo(first) || !file.readNrec(reinterpret_cast<char*>(slots.data()), static_cast<unsigned>(dataLen)))
    return false;
  const std::uint32_t count = static_cast<std::uint32_t>(dataLen / recordLen);
  for (std::uint32_t i = 0; i < count; ++i) {
    const T_RecordId id = dm_getBE32(slots.data() + std::size_t(i) * recordLen);
    if (id != C_FREE_RECORD && !dmi_isConvertibleTableId(legacyTable(id)))
      return refuse("Invalid object Id(0x" + hexText(id) + ") " + name);
  }
  dm_putBE16(header + 2, dmi_convertTableHeaderOlderThan50To50ReleaseOnwards(tableId));
  if (!file.seekTo(0) || !file.writeNrec(reinterpret_cast<const char*>(header), DM_HEADER_SIZE)) return false;
  for (std::uint32_t i = 0; i < count; ++i) {
    unsigned char* image = slots.data() + std::size_t(i) * recordLen;
    const T_RecordId id = dm_getBE32(image);
    if (id == C_FREE_RECORD) continue;
    dm_putBE32(image, dmi_convertRecordIdOlderThan50To50ReleaseOnwards(id));
    // The new id changes the image, so the last four bytes are rewritten with the sum over the new
    // slot.
    dm_putBE32(image + recordLen - 4, dm_recordSum(image, recordLen));
  }
  if (!file.seekTo(first) ||
      !file.writeNrec(reinterpret_cast<const char*>(slots.data()), static_cast<unsigned>(dataLen)))
    return false;
  // Success also needs the close to succeed.
  return file.closeNrec();
}
