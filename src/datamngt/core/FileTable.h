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

  bool allocateNewRecordAndSave(T_RecordId& recordId) override;
  bool setMaxNbrRec(std::uint32_t maxNbrRecords) override;
  bool updateHeader() override;
  bool getRecord(std::uint32_t idx, char* info) override;
  // The caller's host-order record is left as it is.
  bool putRecord(std::uint32_t idx, const char* record) override;
  bool readRecords(std::uint32_t recIdx, std::uint32_t nbrRec, char* bP, std::uint32_t& nextRecIdx,
                   std::uint32_t& nbrRetrRec) override;
  bool migrateField(const char* fieldName, T_DMmigrateCallback callback) override;
  bool removeRecord(T_RecordId recordId) override;
  bool rename(const char* name) override;
  // Builds the free-slot bitmap from the file on the first access.
  bool getAccess(bool checkRecordId) override;
  // The file API's result; -2 for localOnly (no board-local copy here).
  int deleteStorage(bool localOnly) override;

  // Checks the header, the layout and the descriptors before taking any of it.
  int open(const FsFileName& fileName);
  // (Re)writes header and descriptors: options 0 or the create option.
  bool create(unsigned options);
  bool persist(CDmFile& file);
  bool construct(CDmFile& file);
  // The header sum of the file as it is on disk; false when it ends first.
  bool openOwn(CDmFile& file, const char* name, unsigned option);
  bool calcSumcheck(CDmFile& file, std::uint32_t& sum);
  bool readRecordFromDisk(std::uint32_t idx, CRecord& record);
  // Scans the file into the bitmap and the record count, repairing slots.
  bool buildTableFreeRecList(bool checkRecordId);
  void putRecordsOnDisk(CRecordList& list);
  bool updateTableIdsInAllRecords();
  FsFileName getFileName() const;
  std::uint32_t getNextRecIdxDisk() const { return nextRecIdxDisk_m; }
  const char* getPath() const { return path_m; }

 private:
  bool isMemoryLevel() const;
  void allocateMemoryImage();
  char* memorySlot(std::uint32_t idx) const;
  std::uint32_t slotOffset(std::uint32_t idx) const { return relPrInfo_m.Offset + idx * recordLen_m; }
  std::uint32_t wholeSlots(const CDmFile& file) const;
  // Open's checks; each reports and gives the open result, or openOk.
  int checkHeader(const char* fileName);
  int checkLayout(const char* fileName);
  // The rest of the header and descriptor block behind what the first read
  // gave; false when the file ends first.
  bool completeHeadBlock(CDmFile& file, const char* name, std::vector<unsigned char>& block);
  // The first block.size() bytes of the file name: kept from an earlier
  // read of the same file while nothing wrote it since, or read through file
  // (opened then). The count, the read's failure, or noHeadBlock when the
  // open failed.
  static constexpr int noHeadBlock = -0x7fffffff;
  static int readHeadBlock(CDmFile& file, const char* name, std::vector<unsigned char>& block);
  // The buffer of an open's header and descriptors, size bytes to begin
  // with: one for every open (a database open reads every table's), or one
  // of its own for an open that finds it held by another task's open.
  class CHeadBlock {
   public:
    explicit CHeadBlock(std::size_t size);
    ~CHeadBlock();
    CHeadBlock(const CHeadBlock&) = delete;
    CHeadBlock& operator=(const CHeadBlock&) = delete;
    std::vector<unsigned char>& bytes() { return *bytes_m; }

   private:
    std::vector<unsigned char> own_m;
    std::vector<unsigned char>* bytes_m;
  };
  int readDescriptors(const std::vector<unsigned char>& block, const char* fileName);
  int checkDescriptors(const char* fileName);
  int layoutError(const char* fileName);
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
