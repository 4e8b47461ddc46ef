// A disk table: one file in a table directory of the container, laid out as
// TableFileFormat.h states. The file is opened and closed around every
// operation; no handle stays open between calls.
#ifndef KELDO_DATAMNGT_CORE_FILETABLE_H
#define KELDO_DATAMNGT_CORE_FILETABLE_H

#include <cstdint>
#include <vector>

#include "datamngt/core/Table.h"
#include "platform/fsapi/File.h"

class CDmFile;
class CRecord;
class CRecordList;

class CFileTable : public CTable {
 public:
  // Results of open.
  enum OpenResult { openOk = 0, openMagic = 1, openSumcheck = 2, openCorrupt = 3, openNoFile = 4 };

  // An empty table for open; level E_DM_DISK_PROT until the header is read.
  CFileTable(CController* controller, bool cleanCacheUponDestruction);
  // A new table: its directory chosen by the level, its file created at once.
  CFileTable(CController* controller, const char* name, std::uint32_t maxNbrRecords,
             T_DMpersistencyLevel persistencyLevel, const CAttributeList& attrList);
  // Drops the table's cached records (when asked to) and its memory image.
  ~CFileTable() override;

  [[nodiscard]] bool allocateNewRecordAndSave(T_RecordId& recordId) override;
  [[nodiscard]] bool setMaxNbrRec(std::uint32_t maxNbrRecords) override;
  [[nodiscard]] bool updateHeader() override;
  [[nodiscard]] bool getRecord(std::uint32_t idx, char* info) override;
  // The caller's host-order record is left as it is.
  [[nodiscard]] bool putRecord(std::uint32_t idx, const char* record) override;
  [[nodiscard]] bool readRecords(std::uint32_t recIdx, std::uint32_t nbrRec, char* bP, std::uint32_t& nextRecIdx,
                   std::uint32_t& nbrRetrRec) override;
  [[nodiscard]] bool migrateField(const char* fieldName, T_DMmigrateCallback callback) override;
  [[nodiscard]] bool removeRecord(T_RecordId recordId) override;
  [[nodiscard]] bool rename(const char* name) override;
  // Builds the free-slot bitmap from the file on the first access.
  [[nodiscard]] bool getAccess(bool checkRecordId) override;
  // The file API's result; -2 for localOnly (no board-local copy here).
  [[nodiscard]] int deleteStorage(bool localOnly) override;

  // Checks the header, the layout and the descriptors before taking any of it.
  [[nodiscard]] int open(const FsFileName& fileName);
  // (Re)writes header and descriptors: options 0 or the create option.
  [[nodiscard]] bool create(unsigned options);
  [[nodiscard]] bool persist(CDmFile& file);
  [[nodiscard]] bool construct(CDmFile& file);
  // The header sum of the file as it is on disk; false when it ends first.
  [[nodiscard]] bool openOwn(CDmFile& file, const char* name, unsigned option);
  [[nodiscard]] bool calcSumcheck(CDmFile& file, std::uint32_t& sum);
  [[nodiscard]] bool readRecordFromDisk(std::uint32_t idx, CRecord& record);
  // Scans the file into the bitmap and the record count, repairing slots.
  [[nodiscard]] bool buildTableFreeRecList(bool checkRecordId);
  void putRecordsOnDisk(CRecordList& list);
  [[nodiscard]] bool updateTableIdsInAllRecords();
  [[nodiscard]] FsFileName getFileName() const;
  [[nodiscard]] std::uint32_t getNextRecIdxDisk() const { return nextRecIdxDisk_m; }
  [[nodiscard]] const char* getPath() const { return path_m; }

 private:
  [[nodiscard]] bool isMemoryLevel() const;
  void allocateMemoryImage();
  [[nodiscard]] char* memorySlot(std::uint32_t idx) const;
  [[nodiscard]] std::uint32_t slotOffset(std::uint32_t idx) const { return relPrInfo_m.Offset + idx * recordLen_m; }
  [[nodiscard]] std::uint32_t wholeSlots(const CDmFile& file) const;
  // Open's checks; each reports and gives the open result, or openOk.
  [[nodiscard]] int checkHeader(const char* fileName);
  [[nodiscard]] int checkLayout(const char* fileName);
  // The rest of the header and descriptor block behind what the first read
  // gave; false when the file ends first.
  [[nodiscard]] bool completeHeadBlock(CDmFile& file, const char* name, std::vector<unsigned char>& block);
  // The first block.size() bytes of the file name: kept from an earlier
  // read of the same file while nothing wrote it since, or read through file
  // (opened then). The count, the read's failure, or noHeadBlock when the
  // open failed.
  static constexpr int noHeadBlock = -0x7fffffff;
  [[nodiscard]] static int readHeadBlock(CDmFile& file, const char* name, std::vector<unsigned char>& block);
  // The buffer of an open's header and descriptors, size bytes to begin
  // with: one for every open (a database open reads every table's), or one
  // of its own for an open that finds it held by another task's open.
  class CHeadBlock {
   public:
    explicit CHeadBlock(std::size_t size);
    ~CHeadBlock();
    CHeadBlock(const CHeadBlock&) = delete;
    CHeadBlock& operator=(const CHeadBlock&) = delete;
    [[nodiscard]] std::vector<unsigned char>& bytes() { return *bytes_m; }

   private:
    std::vector<unsigned char> own_m;
    std::vector<unsigned char>* bytes_m;
  };
  [[nodiscard]] int readDescriptors(const std::vector<unsigned char>& block, const char* fileName);
  [[nodiscard]] int checkDescriptors(const char* fileName);
  [[nodiscard]] int layoutError(const char* fileName);
  // A slot image with the id of its slot and table, sum recomputed.
  void renumber(unsigned char* image, std::uint32_t idx) const;
  void toHostOrder(char* record) const;

  std::uint32_t nextRecIdxDisk_m = 0;
  char path_m[DM_MAX_PATH_NAME_LEN + 1] = {};
  char* memStorage_m = nullptr;
  std::uint32_t memStorageSlots_m = 0;
  bool cleanCacheUponDestruction_m;
};

#endif
