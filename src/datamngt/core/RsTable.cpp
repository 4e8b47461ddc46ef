/*
 * Reset-safe tables are built and reopened here on one pool buffer that holds the whole table
 * image. create lays out the header and descriptors and frees the slots. open checks an existing
 * buffer in checkImage, reloads the descriptors, then rebuilds the used-slot bitmap in scanSlots,
 * wiping damaged or unfinished records. Record calls go through CTable for bitmap and count
 * bookkeeping, then change slot bytes directly, sealing each written record with its sum.
 */
#include "datamngt/core/RsTable.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "datamngt/core/Controller.h"
#include "datamngt/core/Record.h"
#include "datamngt/core/TableFileFormat.h"
#include "datamngt/error/DmTrace.h"
#include "datamngt/error/Error.h"
#include "platform/trace/Ostream.h"

namespace {

const char rsTableSource[] = "src/DATAMNGT/sources/core/RsTable";

// Host-order header offsets (the table file's layout).
constexpr std::size_t idAt = 2;
constexpr std::size_t offsetAt = 4;
constexpr std::size_t magicAt = 8;
constexpr std::size_t sumAt = 12;
constexpr std::size_t nameAt = 16;
constexpr std::size_t recordLenAt = 32;
constexpr std::size_t maxAt = 36;
constexpr std::size_t levelAt = 40;
constexpr std::size_t flagsAt = 44;

// Reads a host-order T at any byte offset through memcpy, so the field needs no alignment.
template <typename T>
T load(const char* image, std::size_t at) {
  T value{};
  std::memcpy(&value, image + at, sizeof value);
  return value;
}

template <typename T>
void store(char* image, std::size_t at, T value) {
  std::memcpy(image + at, &value, sizeof value);
}

std::string hexText(std::uint32_t value) {
  char text[12];
  std::snprintf(text, sizeof text, "%lx", static_cast<unsigned long>(value));
  return text;
}

// A record's id is its first four bytes; scanSlots takes an id of C_FREE_RECORD as a free slot.
T_RecordId recordIdOf(const char* record) { return load<T_RecordId>(record, 0); }

void headerError(const char* what, const char* name) {
  CError::RecError(DM_ERR_FILE_CORRUPT, (std::string("Invalid file header(") + what + ") " + name).c_str(),
                   rsTableSource, __LINE__);
}

}  // namespace

// construct never reads the level word, so an opened table keeps this reset-safe level.
CRsTable::CRsTable(CController* controller) : CTable(controller) { persistencyLevel_m = E_DM_RESET_SAFE; }

CRsTable::CRsTable(CController* controller, const char* name, std::uint32_t maxNbrRecords,
                   const CAttributeList& attrList)
    : CTable(controller, name, maxNbrRecords, attrList) {
  persistencyLevel_m = E_DM_RESET_SAFE;
}

CRsTable::~CRsTable() { giveBackStorage(); }

std::uint32_t CRsTable::imageSize() const {
  return imageSize(attrList_m.getNbrOfAttr(), recordLen_m, getMaxNbrRecords());
}

std::uint32_t CRsTable::imageSize(std::uint32_t nbrOfAttr, std::uint32_t recordLen, std::uint32_t maxNbrRecords) {
  // The sum is computed in 64 bits and counts one slot beyond the maximum. Three attributes,
  // record length 16 and maximum 10 give 48 + 96 + 16 * 11 = 320 bytes.
  const std::uint64_t size = DM_HEADER_SIZE + std::uint64_t(DM_DESCRIPTOR_SIZE) * nbrOfAttr +
                             std::uint64_t(recordLen) * (std::uint64_t(maxNbrRecords) + 1);
  // Saturating keeps an oversized table from wrapping to a small size that could pass checkImage's
  // imageSize() <= size test.
  return size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(size);
}

void CRsTable::getTblSize(std::uint32_t& headerSize, std::uint32_t& totalSize) const {
  headerSize = header_info_size_m;
  totalSize = mem_size_m;
}

std::uint32_t CRsTable::calcSumcheck() const {
  return dm_headerSumHost(reinterpret_cast<const unsigned char*>(memStorage_m), relPrInfo_m.Offset);
}

void CRsTable::persist() const {
  // Zeroing first leaves bytes that no field covers, such as 0-1 before the 16-bit id, at 0.
  std::memset(memStorage_m, 0, DM_HEADER_SIZE);
  store<std::uint16_t>(memStorage_m, idAt, tableId_m);
  store(memStorage_m, offsetAt, relPrInfo_m.Offset);
  store(memStorage_m, magicAt, relPrInfo_m.MagicNbr);
  store(memStorage_m, sumAt, relPrInfo_m.SC32);
  // Copying one byte short of the field leaves its last byte 0 from the memset.
  dm_copyText(memStorage_m + nameAt, tableName_m, DM_NAME_FIELD_SIZE - 1);
  store(memStorage_m, recordLenAt, recordLen_m);
  store(memStorage_m, maxAt, maxNbrRecords_m);
  store<std::uint32_t>(memStorage_m, levelAt, persistencyLevel_m);
  store(memStorage_m, flagsAt, persistentFlags_m);
}

void CRsTable::construct(const char* image) {
  // Fills the members without checking; checkImage calls this before the magic test, so even a
  // refused open overwrites them.
  tableId_m = load<std::uint16_t>(image, idAt);
  relPrInfo_m = T_RelProtectInfo{load<std::uint32_t>(image, offsetAt), load<std::uint32_t>(image, magicAt),
                                 load<std::uint32_t>(image, sumAt)};
  // Cut to DM_MAX_TABLE_NAME_SIZE and terminated, so a header name without a zero byte still ends
  // inside tableName_m.
  std::memcpy(tableName_m, image + nameAt, DM_MAX_TABLE_NAME_SIZE);
  tableName_m[DM_MAX_TABLE_NAME_SIZE] = '\0';
  recordLen_m = load<std::uint32_t>(image, recordLenAt);
  maxNbrRecords_m = load<std::uint32_t>(image, maxAt);
  persistentFlags_m = load<std::uint32_t>(image, flagsAt);
}

bool CRsTable::create(bool allocate) {
  const std::uint32_t size = imageSize();
  // With allocate false, as from updateHeader, the header and descriptors are rewritten in the
  // buffer already held and the slots keep their records.
  if (allocate) {
    void* buffer = nullptr;
    controllerP_m->getRsMemoryPool().getMem(size, &buffer, tableName_m);
    if (buffer == nullptr) return false;
    memStorage_m = static_cast<char*>(buffer);
  }
  if (memStorage_m == nullptr) return false;
  mem_size_m = size;
  // Placeholders until the descriptors are written and the real offset is known.
  relPrInfo_m = T_RelProtectInfo{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
  persist();
  char* at = memStorage_m + DM_HEADER_SIZE;
  for (std::uint32_t i = 0; i < attrList_m.getNbrOfAttr(); ++i, at += DM_DESCRIPTOR_SIZE) {
    attrList_m.getAttribute(i)->write(at);
  }
  // The descriptors must end inside the image that imageSize sized.
  if (static_cast<unsigned long>(at - memStorage_m) > mem_size_m) {
    CError::Assert("(unsigned long)(char_ptr-(char*)memStorage_m)<=total_size", rsTableSource, __LINE__);
    return false;
  }
  // The header plus the descriptors, 48 + 32 * 3 = 144 for three attributes; slot 0 starts here.
  relPrInfo_m.Offset = static_cast<std::uint32_t>(at - memStorage_m);
  relPrInfo_m.MagicNbr = DM_MAGIC_NUMBER;
  relPrInfo_m.SC32 = calcSumcheck();
  store(memStorage_m, offsetAt, relPrInfo_m.Offset);
  store(memStorage_m, magicAt, relPrInfo_m.MagicNbr);
  store(memStorage_m, sumAt, relPrInfo_m.SC32);
  header_info_size_m = relPrInfo_m.Offset;
  // Every one of the maximum + 1 slots is set to DM_FREE_SLOT_BYTE, so each one reads as free.
  if (allocate) std::memset(slot(0), DM_FREE_SLOT_BYTE, mem_size_m - header_info_size_m);
  return true;
}

bool CRsTable::updateHeader() {
  if (!hasTableId()) {
    CError::Assert("tableId_m!=C_FREE_TABLE", rsTableSource, __LINE__);
    return false;
  }
  return create(false);
}

void CRsTable::readDescriptors(const char* image) {
  attrList_m.destroy();
  // Descriptor 0 is not read from the image: the list starts from the shared system attribute and
  // takes only descriptors 1 to n-1 from the buffer.
  attrList_m.addAttribute(CAttribute::get_oi_());
  const std::uint32_t descriptors = (relPrInfo_m.Offset - DM_HEADER_SIZE) / DM_DESCRIPTOR_SIZE;
  for (std::uint32_t i = 1; i < descriptors; ++i) {
    CAttribute* attribute = new CAttribute;
    if (attribute == nullptr) return;
    attribute->read(image + DM_HEADER_SIZE + i * DM_DESCRIPTOR_SIZE);
    attrList_m.addAttribute(attribute);
  }
  // The record length comes from the header, not from the descriptors.
  attrList_m.setRecLen(recordLen_m);
}

int CRsTable::checkImage(const char* name, const char* image, std::uint32_t size) {
  // Checked before construct, so that the fixed header offsets stay inside the buffer.
  if (size < DM_HEADER_SIZE) {
    headerError("layout error", name);
    return openInvalid;
  }
  construct(image);
  if (relPrInfo_m.MagicNbr != DM_MAGIC_NUMBER) {
    headerError("magic number error", name);
    return openMagic;
  }
  const std::uint32_t offset = relPrInfo_m.Offset;
  // The guard keeps a too-small offset from wrapping in the subtraction.
  const std::uint32_t descriptors = offset >= DM_HEADER_SIZE ? (offset - DM_HEADER_SIZE) / DM_DESCRIPTOR_SIZE : 0;
  // The descriptors must fill the space exactly, their count must lie in the allowed range, and
  // they must end inside the buffer before the sum reads offset bytes.
  const bool offsetOk = offset >= DM_HEADER_SIZE && (offset - DM_HEADER_SIZE) % DM_DESCRIPTOR_SIZE == 0 &&
                        descriptors >= DM_MIN_DESCRIPTORS && descriptors <= DM_MAX_DESCRIPTORS && offset <= size;
  if (!offsetOk) {
    headerError("layout error", name);
    return openInvalid;
  }
  if (dm_headerSumHost(reinterpret_cast<const unsigned char*>(image), offset) != relPrInfo_m.SC32) {
    headerError("sumcheck error", name);
    return openInvalid;
  }
  // The stored name must equal the requested one. A maximum of 0 is refused, since
  // getMaxNbrRecords would replace it with the board maximum.
  bool valid = recordLayoutValid() && maxNbrRecords_m != 0 && std::strcmp(tableName_m, name) == 0;
  if (valid) {
    readDescriptors(image);
    // Each descriptor must have become one attribute and pass the layout rules, and the whole
    // image, slots included, must fit the buffer.
    valid = attrList_m.getNbrOfAttr() == descriptors && descriptorsValid() && imageSize() <= size;
  }
  if (!valid) {
    headerError("layout error", name);
    return openInvalid;
  }
  return openOk;
}

int CRsTable::open(const char* name, void* zonePtr) {
  const char* image = static_cast<const char*>(zonePtr);
  // The pool's size for zonePtr bounds every check, so nothing is read past the buffer.
  const int result = checkImage(name, image, controllerP_m->getRsMemoryPool().getMemSize(zonePtr));
  if (result != openOk) {
    // On refusal the id and descriptors are dropped and memStorage_m is never set.
    tableId_m = C_FREE_TABLE;
    attrList_m.destroy();
    return result;
  }
  memStorage_m = static_cast<char*>(zonePtr);
  header_info_size_m = relPrInfo_m.Offset;
  mem_size_m = imageSize();
  // The bitmap covers exactly the maximum. bm_create asserts if a bitmap exists, so open needs a
  // table made by the one-argument constructor.
  bitMapSize_m = maxNbrRecords_m;
  bm_create();
  // Must follow bm_create: the bitmap starts all free, and scanSlots clears the bit of each kept
  // record.
  scanSlots();
  return openOk;
}

bool CRsTable::slotSumOk(const char* record) const {
  // The sum is stored in the record's last four bytes.
  return dm_recordSumHost(reinterpret_cast<const unsigned char*>(record), recordLen_m) ==
         load<std::uint32_t>(record, recordLen_m - 4);
}

void CRsTable::seal(char* record) const {
  store(record, recordLen_m - 4, dm_recordSumHost(reinterpret_cast<const unsigned char*>(record), recordLen_m));
}

void CRsTable::scanSlots() {
  std::uint32_t crashed = 0;
  std::uint32_t sumErrors = 0;
  std::uint32_t wrongIdx = 0;
  nbrRecords_m = 0;
  for (std::uint32_t idx = 0; idx < maxNbrRecords_m; ++idx) {
    char* record = slot(idx);
    const T_RecordId id = recordIdOf(record);
    // Free slots are skipped without a sum check.
    if (id == C_FREE_RECORD) continue;
    const bool sumOk = slotSumOk(record);
    // A record is wiped if its sum fails or its id still carries the crash bit.
    // allocateNewRecordAndSave stores the id with that bit, and only putRecord clears it, so a
    // record allocated but never written before a reset is dropped here.
    if (!sumOk || dm_isCrashBitSet(id)) {
      std::memset(record, DM_FREE_SLOT_BYTE, recordLen_m);
      if (sumOk) {
        ++crashed;
      } else {
        setSumcheckErr();
        ++sumErrors;
      }
      continue;
    }
    bm_setRecordUsed(idx);
    ++nbrRecords_m;
    // A record at a slot other than its id's index is kept and only counted for the log.
    if (recordIdx(id) != idx) ++wrongIdx;
  }
  // Setting the high-water mark to the maximum makes getRecordIdx scan every slot.
  nextRecIdx_m = maxNbrRecords_m;
  const std::string text = std::string(tableName_m) + ", " + std::to_string(nbrRecords_m) + " obj , " +
                           std::to_string(maxNbrRecords_m - nbrRecords_m) + " free , " + std::to_string(crashed) +
                           " crash, " + std::to_string(sumErrors) + " sumE, " + std::to_string(wrongIdx) +
                           " errId, ";
  CError::fileLog(text.c_str(), rsTableSource, __LINE__);
}

bool CRsTable::getRecord(std::uint32_t idx, char* info) {
  if (info == nullptr) {
    CError::Assert("info!=0", rsTableSource, __LINE__);
    return false;
  }
  // An empty table answers false without a report.
  if (nbrRecords_m == 0) return false;
  if (bm_isRecordFree(idx)) {
    CError::notifyError(DM_ERR_RESOURCE,
                        ("Object(" + std::to_string(idx) + ") deleted from disk for (" + tableName_m + ")").c_str(),
                        rsTableSource, __LINE__);
    return false;
  }
  // The slot is copied before it is checked, so info is overwritten even when the call fails.
  std::memcpy(info, slot(idx), recordLen_m);
  const T_RecordId id = recordIdOf(info);
  if (id == C_FREE_RECORD || !slotSumOk(info)) {
    CError::notifyError(
        DM_ERR_NOTIFY,
        ((id == C_FREE_RECORD ? "Object not used:0x" : "Sumcheck error in record:0x") + hexText(id)).c_str(),
        rsTableSource, __LINE__);
    return false;
  }
  return true;
}

bool CRsTable::putRecord(std::uint32_t idx, const char* record) {
  CRecord image(recordLen_m);
  char* bytes = image.getBufferPtr();
  std::memcpy(bytes, record, recordLen_m);
  // The stored copy loses the crash bit and gets a fresh sum; the caller's buffer stays as it is.
  store(bytes, 0, recordIdOf(bytes) & ~DM_CRASH_BIT);
  seal(bytes);
  // The base class only validates the index and checks that the slot is in use. Slot bytes change
  // only after it agrees.
  if (!CTable::putRecord(idx, record)) return false;
  std::memcpy(slot(idx), bytes, recordLen_m);
  return true;
}

bool CRsTable::allocateNewRecordAndSave(T_RecordId& recordId) {
  if (!CTable::allocateNewRecordAndSave(recordId)) return false;
  CRecord image(recordLen_m);
  image.setNotUsed();
  attrList_m.getInitRecord(image);
  char* bytes = image.getBufferPtr();
  // recordId carries the crash bit that the base call added, so this slot counts as unfinished
  // until putRecord.
  store(bytes, 0, recordId);
  seal(bytes);
  // recordIdx ignores bit 31, so the crash bit does not move the slot.
  std::memcpy(slot(recordIdx(recordId)), bytes, recordLen_m);
  return true;
}

bool CRsTable::removeRecord(T_RecordId recordId) {
  // The bitmap and count are updated first; wiping the slot lets a later scanSlots see it as free.
  if (!CTable::removeRecord(recordId)) return false;
  std::memset(slot(recordIdx(recordId)), DM_FREE_SLOT_BYTE, recordLen_m);
  return true;
}

bool CRsTable::readRecords(std::uint32_t recIdx, std::uint32_t nbrRec, char* bP, std::uint32_t& nextRecIdx,
                           std::uint32_t& nbrRetrRec) {
  return readUsedSlots(recIdx, nbrRec, bP, nextRecIdx, nbrRetrRec);
}

bool CRsTable::migrateField(const char* fieldName, T_DMmigrateCallback callback) {
  const CAttribute* field = attrList_m.getAttribute(fieldName);
  if (field == nullptr || callback == nullptr) return false;
  char oldValue[DM_MAX_MAX_RECORD_LEN] = {};
  char newValue[DM_MAX_MAX_RECORD_LEN] = {};
  const std::uint32_t len = field->getLen();
  // getRecordIdx moves idx forward to the next used slot and fails after the last one.
  for (std::uint32_t idx = 0; getRecordIdx(idx); ++idx) {
    char* record = slot(idx);
    std::memcpy(oldValue, record + field->getOffset(), len);
    std::memcpy(newValue, oldValue, len);
    // The callback gets separate old and new copies of the field's bytes and edits newValue.
    callback(oldValue, newValue);
    std::memcpy(record + field->getOffset(), newValue, len);
    // Re-sealing keeps the record's sum valid for the next open.
    seal(record);
  }
  return true;
}

// The image's size was fixed by its maximum at create.
bool CRsTable::setMaxNbrRec(std::uint32_t) {
  *dm_trc_g << "Not possible to update Rs table MaxNbrRec!" << endl;
  return false;
}

// The pool buffer was taken under the table's name.
bool CRsTable::rename(const char*) {
  *dm_trc_g << "Not possible to rename Rs table!" << endl;
  return false;
}

void CRsTable::giveBackStorage() {
  // Clearing the pointer makes a later call, such as from the destructor after deleteStorage, do
  // nothing.
  if (memStorage_m != nullptr) controllerP_m->getRsMemoryPool().retMem(memStorage_m);
  memStorage_m = nullptr;
}

int CRsTable::deleteStorage(bool) {
  giveBackStorage();
  return 0;
}
