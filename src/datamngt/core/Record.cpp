/*
 * Handles record slot images and the batch list a cache flush fills. A CRecord views length_m
 * bytes, in its own buffer or the caller's, with the id in its first four bytes and a sumcheck in
 * its last four; all lengths are bounded by one process-wide maximum that is set once. swapEndian
 * asks swapRunsOf for the runs of number fields, and one static copy keeps them until the
 * attribute list, the global attribute change count or the length changes. CRecordList holds up to
 * 255 index and image pairs in XAPI memory and is walked with getFirst, then getNext.
 */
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
  // Only the own buffer is zeroed; a caller's buffer keeps its bytes.
  if (buffer == nullptr) std::memset(buffer_m, 0, sizeof buffer_m);
}

// The first valid call fixes the maximum. A later equal value is accepted, while a different one,
// or one over DM_MAX_MAX_RECORD_LEN, is asserted and ignored.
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

// Writes len bytes, which the caller picks, not length_m.
bool CRecord::writeToDisk(CDmFileWithCache& file, std::uint32_t len) const { return file.writeNrec(ptr_m, len); }

void CRecord::swapEndian(const CAttributeList& attributes) {
  // Every record read swaps its number fields (all but the sumcheck) in the
  // runs its layout has, worked out once for the attribute list and the
  // record's length (a field beyond the record's end stays as it is) and
  // kept while no attribute list changes.
  std::uint32_t count = 0;
  const SwapRun* runs = swapRunsOf(attributes, length_m, count);
  for (std::uint32_t r = 0; r < count; ++r) swapRun(ptr_m + runs[r].offset, runs[r].count, runs[r].width);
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
  // Entries past 255 are dropped without a report.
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

const CRecord::SwapRun* CRecord::swapRunsOf(const CAttributeList& attributes, std::uint32_t length,
                                            std::uint32_t& count) {
  // One layout kept: a walk reads record after record of one table.
  static struct {
    const CAttributeList* list;
    std::uint64_t changes;
    std::uint32_t length, count;
    SwapRun runs[DM_MAX_NBR_FIELDS_PER_TABLE];
  } kept = {nullptr, 0, 0, 0, {}};
  if (kept.list != &attributes || kept.changes != CAttributeList::changeCount() || kept.length != length) {
    kept.count = 0;
    const std::uint32_t n = attributes.getNbrOfAttr();
    // The bound i + 1 < n leaves out the last attribute, the sumcheck.
    for (std::uint32_t i = 0; i + 1 < n && i < DM_MAX_NBR_FIELDS_PER_TABLE; ++i) {
      const CAttribute* a = attributes.getAttribute(i);
      const std::uint32_t len = a->getLen(), at = a->getOffset();
      // Only 2- and 4-byte non-string fields that end within length bytes are swapped.
      if ((len != 2 && len != 4) || a->isString() || at + len > length) continue;
      SwapRun* last = kept.count != 0 ? &kept.runs[kept.count - 1] : nullptr;
      // A field of the same width that starts where the last run ends extends that run: 4-byte
      // fields at 4, 8 and 12 make {4, 3, 4}, and a 2-byte field at 16 then opens {16, 1, 2}.
      if (last != nullptr && last->width == len && last->offset + last->count * len == at) {
        ++last->count;
      } else {
        kept.runs[kept.count++] = SwapRun{at, 1, len};
      }
    }
    kept.list = &attributes;
    kept.changes = CAttributeList::changeCount();
    kept.length = length;
  }
  // The answer points into the static copy, which the next call for another list or length
  // overwrites.
  count = kept.count;
  return kept.runs;
}

void CRecord::swapRun(char* at, std::uint32_t count, std::uint32_t width) {
  if (width == 2) {
    for (std::uint32_t k = 0; k < count; ++k, at += 2) swap_word(at);
    return;
  }
  for (std::uint32_t k = 0; k < count; ++k, at += 4) swap_long(at);
}
