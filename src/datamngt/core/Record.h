// The image of one record slot, and the batch of images a cache flush hands
// to a table.
#ifndef KELDO_DATAMNGT_CORE_RECORD_H
#define KELDO_DATAMNGT_CORE_RECORD_H

#include <cstddef>
#include <cstdint>

#include "datamngt/error/dm_types.h"

class CAttributeList;
class CDmFileWithCache;

class CRecord {
 public:
  // Over the caller's buffer, or the record's own zeroed one when null. A
  // length above the maximum record length is a database assertion and is
  // cut to it.
  explicit CRecord(std::uint32_t len, char* buffer = nullptr);
  CRecord(const CRecord&) = delete;
  CRecord& operator=(const CRecord&) = delete;
  virtual ~CRecord() = default;

  // The maximum record length of the process, set once (at most 2048).
  static void setMaxRecordLen(std::uint32_t mrl);
  [[nodiscard]] static std::uint32_t getMaxRecordLen() { return maxRecordLen_m; }

  [[nodiscard]] std::uint32_t getLength() const { return length_m; }
  [[nodiscard]] char* getBufferPtr() const { return ptr_m; }

  // Bytes 0 .. 3, big-endian.
  [[nodiscard]] T_RecordId getRecordId() const;
  void setRecordId(T_RecordId id);
  [[nodiscard]] std::uint32_t calcSumcheck() const;
  void setSumcheck();
  [[nodiscard]] bool isSumcheckOk() const;
  // The free-slot image: every byte 0xFF.
  void setNotUsed();
  void writeToMemory(char* memory) const;
  void readFromMemory(const char* memory);
  [[nodiscard]] bool writeToDisk(CDmFileWithCache& file, std::uint32_t len) const;
  // Host order <-> file order, in place: every field but the last that is 2
  // or 4 bytes long and not a string. Its own inverse.
  void swapEndian(const CAttributeList& attributes);

 private:
  // Number fields of one width that follow one another in the record.
  struct SwapRun {
    std::uint32_t offset, count, width;
  };
  // The runs of attributes' number fields that lie within length bytes.
  [[nodiscard]] static const SwapRun* swapRunsOf(const CAttributeList& attributes, std::uint32_t length,
                                                 std::uint32_t& count);
  static void swapRun(char* at, std::uint32_t count, std::uint32_t width);

  std::uint32_t length_m;
  char* ptr_m;
  char buffer_m[DM_MAX_MAX_RECORD_LEN];

  static std::uint32_t maxRecordLen_m;
};

struct T_RecordList {
  std::uint32_t recordIdx_m;
  char* recordP_m;  // big-endian image in the cache; null: a deleted record
};

class CRecordList {
 public:
  static constexpr std::uint32_t maxEntries = 255;

  explicit CRecordList(std::uint32_t len);
  // XAPI memory "DMRL".
  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* block) noexcept;

  void addRecord(std::uint32_t recordIdx, char* recordP);
  void clear() { nbrElem_m = elem_m = 0; }
  [[nodiscard]] bool isEmpty() const { return nbrElem_m == 0; }
  [[nodiscard]] std::uint32_t size() const { return nbrElem_m; }
  [[nodiscard]] const T_RecordList* getFirst();
  [[nodiscard]] const T_RecordList* getNext();
  // Prints the record list's memory use and answers the amount printed (a
  // print, not a status).
  static std::uint32_t printMemUsage(class Ostream& stream);

 private:
  T_RecordList list_m[maxEntries];
  std::uint32_t nbrElem_m = 0;
  std::uint32_t elem_m = 0;
};

#endif
