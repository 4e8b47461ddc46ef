// A reset-safe table: its header, field descriptors and record slots kept in
// one buffer of the engine's reset-safe pool named like the table, so that
// they outlive a warm reset without any disk write.
//
// The image has the table file's layout (TableFileFormat.h) with every word
// in host order: 48-byte header, 32-byte descriptors, then maximum + 1 slots
// of the record length (a free slot all 0xFF; a record with its id in the
// first 4 bytes and its record sum in the last 4). The header sum is the
// table file's over host-order words.
//
// A table holds its buffer from create or a successful open until
// deleteStorage gives it back; forgetStorage drops it without giving it back
// (its zone was discarded, or the caller returns it).
#ifndef KELDO_DATAMNGT_CORE_RSTABLE_H
#define KELDO_DATAMNGT_CORE_RSTABLE_H

#include <cstdint>

#include "datamngt/core/Table.h"

class CRsTable : public CTable {
 public:
  enum OpenResult { openOk = 0, openMagic = 1, openInvalid = 2 };

  // An empty table for open.
  explicit CRsTable(CController* controller);
  // A new table, its image still to be made (create(true): in a new pool
  // buffer named like it; a missing buffer ends the run in the pool).
  CRsTable(CController* controller, const char* name, std::uint32_t maxNbrRecords, const CAttributeList& attrList);
  // Gives back a buffer still held.
  ~CRsTable() override;

  // The table kept in zonePtr under name, checked against the buffer's size
  // before any of it is taken: openOk, openMagic, or openInvalid (header sum
  // or layout); nothing is held on a refusal.
  [[nodiscard]] int open(const char* name, void* zonePtr);
  // Writes header and descriptors; allocate takes the buffer and frees every slot.
  [[nodiscard]] bool create(bool allocate);
  [[nodiscard]] bool updateHeader() override;

  [[nodiscard]] bool allocateNewRecordAndSave(T_RecordId& recordId) override;
  [[nodiscard]] bool setMaxNbrRec(std::uint32_t maxNbrRecords) override;
  [[nodiscard]] bool getRecord(std::uint32_t idx, char* info) override;
  // The caller's record is left as it is.
  [[nodiscard]] bool putRecord(std::uint32_t idx, const char* record) override;
  [[nodiscard]] bool readRecords(std::uint32_t recIdx, std::uint32_t nbrRec, char* bP, std::uint32_t& nextRecIdx,
                                 std::uint32_t& nbrRetrRec) override;
  [[nodiscard]] bool migrateField(const char* fieldName, T_DMmigrateCallback callback) override;
  [[nodiscard]] bool removeRecord(T_RecordId recordId) override;
  [[nodiscard]] bool rename(const char* name) override;
  [[nodiscard]] bool getAccess(bool) override { return true; }
  // Gives the buffer back to the pool and forgets it; 0.
  [[nodiscard]] int deleteStorage(bool localOnly) override;
  void forgetStorage() override { memStorage_m = nullptr; }

  // The header sum of the image as it is.
  [[nodiscard]] std::uint32_t calcSumcheck() const;
  void getTblMem(void** memP) const { *memP = memStorage_m; }
  void getTblSize(std::uint32_t& headerSize, std::uint32_t& totalSize) const;
  // The image of a table of that many attributes (the system fields
  // included), record length and maximum; 0xFFFFFFFF when larger.
  [[nodiscard]] static std::uint32_t imageSize(std::uint32_t nbrOfAttr, std::uint32_t recordLen,
                                               std::uint32_t maxNbrRecords);

 private:
  // The image's buffer back to the pool, once.
  void giveBackStorage();
  void persist() const;
  void construct(const char* image);
  [[nodiscard]] char* slot(std::uint32_t idx) const {
    return memStorage_m + header_info_size_m + std::size_t(idx) * recordLen_m;
  }
  [[nodiscard]] std::uint32_t imageSize() const;
  // Open's checks against the buffer of size bytes; each failure reports.
  [[nodiscard]] int checkImage(const char* name, const char* image, std::uint32_t size);
  void readDescriptors(const char* image);
  // Frees damaged slots and counts the records into the bitmap.
  void scanSlots();
  [[nodiscard]] bool slotSumOk(const char* record) const;
  void seal(char* record) const;

  std::uint32_t header_info_size_m = 0;
  std::uint32_t mem_size_m = 0;
  char* memStorage_m = nullptr;
};

#endif
