#include "datamngt/core/Record.h"

#include <cstring>

#include "datamngt/core/Attribute.h"
#include "datamngt/core/DmFile.h"
#include "datamngt/core/TableFileFormat.h"
#include "datamngt/error/Error.h"
#include "platform/trace/Ostream.h"
#include "platform/xapi/xapi_memory.h"

std::uint32_t CRecord::maxRecordLen_m = 0;

namespace {

const char recordSource[] = "src/DATAMNGT/sources/core/Record";

}  // namespace

CRecord::CRecord(std::uint32_t len, char* buffer) : length_m(len), ptr_m(buffer != nullptr ? buffer : buffer_m) {
  if (len > maxRecordLen_m) {
    CError::Assert("len<= maxRecordLen_m", recordSource, __LINE__);
    length_m = maxRecordLen_m;
  }
  if (buffer == nullptr) std::memset(buffer_m, 0, sizeof buffer_m);
}

void CRecord::setMaxRecordLen(std::uint32_t mrl) {
  if (mrl > DM_MAX_MAX_RECORD_LEN) {
    CError::Assert("mrl<=DM_MAX_MAX_RECORD_LEN", recordSource, __LINE__);
  } else if (maxRecordLen_m == 0) {
    maxRecordLen_m = mrl;
  } else if (maxRecordLen_m != mrl) {
    CError::Assert("maxRecordLen_m==mrl", recordSource, __LINE__);
  }
}

T_RecordId CRecord::getRecordId() const { return dm_getBE32(ptr_m); }

void CRecord::setRecordId(T_RecordId id) { dm_putBE32(ptr_m, id); }

std::uint32_t CRecord::calcSumcheck() const {
  return dm_recordSum(reinterpret_cast<const unsigned char*>(ptr_m), length_m);
}

void CRecord::setSumcheck() { dm_putBE32(ptr_m + length_m - 4, calcSumcheck()); }

bool CRecord::isSumcheckOk() const { return dm_getBE32(ptr_m + length_m - 4) == calcSumcheck(); }

void CRecord::setNotUsed() { std::memset(ptr_m, DM_FREE_SLOT_BYTE, length_m); }

void CRecord::writeToMemory(char* memory) const { std::memcpy(memory, ptr_m, length_m); }

void CRecord::readFromMemory(const char* memory) { std::memcpy(ptr_m, memory, length_m); }

bool CRecord::writeToDisk(CDmFileWithCache& file, std::uint32_t len) const { return file.writeNrec(ptr_m, len); }

void CRecord::swapEndian(const CAttributeList& attributes) {
  const std::uint32_t n = attributes.getNbrOfAttr(), length = length_m;  // the swaps' char stores alias members
  for (std::uint32_t i = 0; i + 1 < n; ++i) {
    const CAttribute* a = attributes.getAttribute(i);
    const std::uint32_t len = a->getLen(), at = a->getOffset();
    if ((len != 2 && len != 4) || a->isString() || at + len > length) continue;
    len == 2 ? swap_word(ptr_m + at) : swap_long(ptr_m + at);
  }
}

CRecordList::CRecordList(std::uint32_t len) {
  if (len > maxEntries) CError::Assert("len<=255", recordSource, __LINE__);
}

void* CRecordList::operator new(std::size_t size) noexcept {
  void* block = nullptr;
  return xm_alloc("DMRL", XM_TYPE_APPL, size, &block) == 0 ? block : nullptr;
}

void CRecordList::operator delete(void* block) noexcept {
  if (block != nullptr) xm_dealloc(block);
}

void CRecordList::addRecord(std::uint32_t recordIdx, char* recordP) {
  if (nbrElem_m < maxEntries) list_m[nbrElem_m++] = T_RecordList{recordIdx, recordP};
}

const T_RecordList* CRecordList::getFirst() {
  elem_m = 0;
  return getNext();
}

const T_RecordList* CRecordList::getNext() { return elem_m < nbrElem_m ? &list_m[elem_m++] : nullptr; }

std::uint32_t CRecordList::printMemUsage(Ostream& stream) {
  stream << "Record list memory usage (common buffer pool) : " << 2048ul << endl;
  return 2048;
}
