/*
 * Keeps a table as one file: a header, a block of attribute descriptors, then fixed-length record
 * slots, where slot idx starts at relPrInfo_m.Offset + idx * recordLen_m. create writes the header
 * with all-ones protect info, then the descriptors, reopens the file, sums the bytes on disk and
 * rewrites the header with the real offset, magic number and sum. open decodes the header into the
 * members, then checks the id, magic, layout, sum, stored name and descriptors, and drops the id
 * again when any check fails. Before records are read, getAccess scans the file once to build the
 * free-slot bitmap, wiping crashed or mis-summed slots and renumbering misplaced ones. Reads try
 * the memory image first (memory levels only), then the controller's cache, then the table file
 * pool. Writes go to the cache and reach the file later through putRecordsOnDisk.
 */
#include "datamngt/core/FileTable.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "datamngt/core/Cache.h"
#include "datamngt/core/Controller.h"
#include "datamngt/core/DmFile.h"
#include "datamngt/core/Record.h"
#include "datamngt/core/TableFileFormat.h"
#include "datamngt/core/TableName.h"
#include "datamngt/error/DmTrace.h"
#include "datamngt/error/Error.h"
#include "platform/fsapi/fsapi.h"
#include "platform/fshost/fs_error_text.h"
#include "platform/trace/Ostream.h"
#include "platform/xapi/xapi_memory.h"

namespace {

const char fileTableSource[] = "src/DATAMNGT/sources/core/FileTable";
constexpr unsigned OPEN_RDONLY = FS_O_RDONLY;
constexpr unsigned OPEN_RDWR = FS_O_RDWR;
// buildTableFreeRecList reads this many bytes of slots per read, rounded down to whole slots but
// never less than one slot.
constexpr std::uint32_t scanChunkBytes = 64 * 1024;
// The first read of an open: the header and the descriptors of most tables.
constexpr unsigned headBlockBytes = 4096;

// Gives lowercase hex without a prefix; callers put "0x" in front. Twelve chars hold any 32-bit
// value's 8 digits plus the terminator.
std::string hexText(std::uint32_t value) {
  char text[12];
  std::snprintf(text, sizeof text, "%lx", static_cast<unsigned long>(value));
  return text;
}

}  // namespace

// A table with no file yet, filled in by open. The flag decides whether the destructor drops this
// table's cache entries.
CFileTable::CFileTable(CController* controller, bool cleanCacheUponDestruction)
    : CTable(controller), cleanCacheUponDestruction_m(cleanCacheUponDestruction) {}

CFileTable::CFileTable(CController* controller, const char* name, std::uint32_t maxNbrRecords,
                       T_DMpersistencyLevel persistencyLevel, const CAttributeList& attrList)
    : CTable(controller, name, maxNbrRecords, attrList), cleanCacheUponDestruction_m(true) {
  persistencyLevel_m = persistencyLevel;
  const char* dir = nullptr;
  // The level picks the directory. The read-only disk levels also make their directory when it is
  // missing. An unknown level is asserted and leaves path_m empty and no file made.
  switch (persistencyLevel) {
    case E_DM_DISK:
    case E_DM_MEM_DISK: dir = controller->getFullPathDisk(); break;
    case E_DM_DISK_PROT:
    case E_DM_MEM_DISK_PROT: dir = controller->getFullPathProtDisk(); break;
    case E_DM_DISK_RDONLY:
    case E_DM_MEM_DISK_RDONLY:
      dir = controller->getFullPathDiskRdonly();
      // A folder not made is a fault reported: no file is made for it.
      if (CDir::exist(dir) == 0 && !CDir::makeDirLogged(dir)) return;
      break;
    case E_DM_RAM_DISK: dir = controller->getFullPathRamDisk(); break;
    default:
      CError::Assert("pL==E_DM_DISK||pL==E_DM_DISK_PROT||pL==E_DM_DISK_RDONLY||pL==E_DM_MEM_DISK||"
                     "pL==E_DM_MEM_DISK_PROT||pL==E_DM_MEM_DISK_RDONLY||pL==E_DM_RAM_DISK",
                     fileTableSource, __LINE__);
      return;
  }
  // path_m is cut at DM_MAX_PATH_NAME_LEN characters.
  dm_copyText(path_m, dir, DM_MAX_PATH_NAME_LEN);
  // A constructor has no result: a file that could not be made is a fault create reports, and the
  // table's first access finds no file.
  static_cast<void>(create(FS_O_CREAT));
}

// The pool's handle for this table is closed first, so the pool holds nothing of a table that is
// gone. Cache entries are dropped only for a table that still has an id, so a table whose open was
// refused leaves another table's records alone.
CFileTable::~CFileTable() {
  controllerP_m->getTableFiles().close(this);
  CCache* cache = controllerP_m->getCache();
  if (hasTableId() && cleanCacheUponDestruction_m && cache != nullptr) cache->removeEntries(tableId_m);
  if (memStorage_m != nullptr) xm_dealloc(memStorage_m);
}

// No separator is added between path and name. path_m must end in one, as open's copy does, since
// it keeps the slash.
FsFileName CFileTable::getFileName() const { return FsFileName(path_m) + tableName_m; }

// These three levels keep a full memory image of the slots besides the file.
bool CFileTable::isMemoryLevel() const {
  return persistencyLevel_m == E_DM_MEM_DISK || persistencyLevel_m == E_DM_MEM_DISK_PROT ||
         persistencyLevel_m == E_DM_MEM_DISK_RDONLY;
}

// The image covers the effective maximum and is kept when the header is
// rewritten, so it stays consistent with the file.
void CFileTable::allocateMemoryImage() {
  // Does nothing on a second call. A size above 32 bits is refused before the cast to size_t, e.g.
  // 100000 slots of 64000 bytes gives 6.4e9. After a failure memStorage_m stays null, so
  // memorySlot gives null and reads go on through the cache and the file.
  if (memStorage_m != nullptr) return;
  const std::uint64_t slots = getMaxNbrRecords();
  const std::uint64_t size = slots * recordLen_m;
  void* block = nullptr;
  if (size > 0xFFFFFFFFu || xm_alloc("DMMD", XM_TYPE_APPL, static_cast<std::size_t>(size), &block) != 0 ||
      block == nullptr) {
    CError::NRecError(DM_ERR_RESOURCE, ("Memory image size(" + std::to_string(size) + ") not avail.").c_str(),
                      fileTableSource, __LINE__);
    return;
  }
  // Filled with the same byte the file uses for a wiped slot, so an image slot never written reads
  // as a free record.
  std::memset(block, DM_FREE_SLOT_BYTE, static_cast<std::size_t>(size));
  memStorage_m = static_cast<char*>(block);
  memStorageSlots_m = static_cast<std::uint32_t>(slots);
}

// Null without an image or for an index past the image. Callers take null as "use the cache or the
// file".
char* CFileTable::memorySlot(std::uint32_t idx) const {
  return memStorage_m != nullptr && idx < memStorageSlots_m ? memStorage_m + std::size_t(idx) * recordLen_m : nullptr;
}

// Counts only complete slots behind the descriptor block; a cut last slot is ignored. Example:
// Offset 512, record length 100, file length 1350 gives (1350-512)/100 = 8.
std::uint32_t CFileTable::wholeSlots(const CDmFile& file) const {
  const unsigned long length = file.getLength();
  return length <= relPrInfo_m.Offset ? 0 : static_cast<std::uint32_t>((length - relPrInfo_m.Offset) / recordLen_m);
}

// Swaps each attribute by its own type. migrateField calls this twice around its change, once to
// reach host order and once to return to file order.
void CFileTable::toHostOrder(char* record) const {
  CRecord image(recordLen_m, record);
  image.swapEndian(attrList_m);
}

// The id goes in first because the sum, stored big-endian in the last four bytes, is taken over
// the image that already holds the new id.
void CFileTable::renumber(unsigned char* image, std::uint32_t idx) const {
  dm_putBE32(image, makeRecordId(idx));
  dm_putBE32(image + recordLen_m - 4, dm_recordSum(image, recordLen_m));
}

// Writes only the DM_HEADER_SIZE bytes at offset 0, and the descriptors and slots stay as they
// are. The name is cut to DM_NAME_FIELD_SIZE-1 characters.
bool CFileTable::persist(CDmFile& file) {
  T_TableHeader h{};
  h.tableId = tableId_m;
  h.firstRecord = relPrInfo_m.Offset;
  h.magic = relPrInfo_m.MagicNbr;
  h.headerSum = relPrInfo_m.SC32;
  dm_copyText(h.name, tableName_m, DM_NAME_FIELD_SIZE - 1);
  h.recordLen = recordLen_m;
  h.maxNbrRecords = maxNbrRecords_m;
  h.persistencyLevel = persistencyLevel_m;
  h.persistentFlags = persistentFlags_m;
  unsigned char bytes[DM_HEADER_SIZE];
  dm_encodeHeader(h, bytes);
  return file.seekTo(0) && file.writeNrec(reinterpret_cast<const char*>(bytes), DM_HEADER_SIZE);
}

// The inverse of persist. It takes the header as read, without any of open's checks.
bool CFileTable::construct(CDmFile& file) {
  unsigned char bytes[DM_HEADER_SIZE];
  if (!file.seekTo(0) || !file.readNrec(reinterpret_cast<char*>(bytes), DM_HEADER_SIZE)) return false;
  T_TableHeader h{};
  dm_decodeHeader(bytes, h);
  tableId_m = h.tableId;
  relPrInfo_m = T_RelProtectInfo{h.firstRecord, h.magic, h.headerSum};
  dm_copyText(tableName_m, h.name, DM_MAX_TABLE_NAME_SIZE);
  recordLen_m = h.recordLen;
  maxNbrRecords_m = h.maxNbrRecords;
  persistencyLevel_m = static_cast<T_DMpersistencyLevel>(h.persistencyLevel);
  persistentFlags_m = h.persistentFlags;
  return true;
}

// The table's own file opened: one the host refuses to open (for another
// reason than not being there) is a fault that ends the run, never a table
// without records.
bool CFileTable::openOwn(CDmFile& file, const char* name, unsigned option) {
  int error = 0;
  if (file.open(name, option, error)) return true;
  // A missing file gives false with no report. Any other open error is reported by dmFileFault,
  // whose result is returned.
  return error == FS_ENOENT ? false : dmFileFault("CFileTable::open", name, error, fileTableSource, __LINE__);
}

// The header just written, read back for its sum: a read that fails or
// comes short leaves the table file without a valid header, a fault of the
// table file as any failed write of it is.
bool CFileTable::calcSumcheck(CDmFile& file, std::uint32_t& sum) {
  // Offset covers the header and all descriptors, so the sum spans exactly the block open later
  // checks.
  std::vector<unsigned char> bytes(relPrInfo_m.Offset);
  if (file.seek(0, FsFile::begin) != 0) return false;  // the seek reports itself
  const int n = file.read(reinterpret_cast<char*>(bytes.data()), relPrInfo_m.Offset);
  // A negative count is mapped through fsIoFailure. A short but non-negative count is reported as
  // FS_EIO.
  if (n != static_cast<int>(relPrInfo_m.Offset))
    return dmFileFault("CFileTable::calcSumcheck", file.getFilePath(), n < 0 ? fsIoFailure(n) : FS_EIO,
                       fileTableSource, __LINE__);
  sum = dm_headerSum(bytes.data(), relPrInfo_m.Offset);
  return true;
}

bool CFileTable::create(unsigned options) {
  // Only the header-rewrite call (options 0) makes the memory image. The constructor's create with
  // FS_O_CREAT does not; open makes it for opened tables.
  if (isMemoryLevel() && options == 0) allocateMemoryImage();
  const FsFileName name = getFileName();
  // The pooled handle is closed before the rewrite, so no pool handle stays open across it.
  controllerP_m->getTableFiles().close(this);
  CDmFile file;
  if (!file.openNrec(name, OPEN_RDWR | options)) return false;
  // The sum cannot be known before the descriptors are in the file, so the first header carries
  // all-ones placeholders.
  relPrInfo_m = T_RelProtectInfo{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
  bool ok = persist(file);
  // Descriptors follow the header in list order, and the loop stops at the first failed write.
  for (std::uint32_t i = 0; ok && i < attrList_m.getNbrOfAttr(); ++i) ok = attrList_m.getAttribute(i)->write(file);
  // The file is closed and reopened so that calcSumcheck reads back what actually reached the
  // file.
  if (!ok || !file.closeNrec() || !file.openNrec(name, OPEN_RDWR)) return false;
  // Example: five attributes put the first slot at DM_HEADER_SIZE + 5 * DM_DESCRIPTOR_SIZE.
  relPrInfo_m.Offset = DM_HEADER_SIZE + DM_DESCRIPTOR_SIZE * attrList_m.getNbrOfAttr();
  relPrInfo_m.MagicNbr = DM_MAGIC_NUMBER;
  // The sum is taken from the disk bytes, then the header is written again with the offset, magic
  // number and sum. If a step fails, the file keeps the header with the placeholders.
  return calcSumcheck(file, relPrInfo_m.SC32) && persist(file) && file.closeNrec();
}

bool CFileTable::updateHeader() {
  // A table without an id is refused. Otherwise create(0) rewrites the header and the descriptors
  // of an existing file, without the create option.
  if (!hasTableId()) {
    CError::Assert("tableId_m!=C_FREE_TABLE", fileTableSource, __LINE__);
    return false;
  }
  return create(0);
}

// Every layout failure reports the same text and makes open give openCorrupt.
int CFileTable::layoutError(const char* fileName) {
  CError::RecError(DM_ERR_FILE_CORRUPT, (std::string("Invalid file header(layout error) ") + fileName).c_str(),
                   fileTableSource, __LINE__);
  return openCorrupt;
}

// Checked in order: id, then magic number, then layout. The first failure decides the result.
int CFileTable::checkHeader(const char* fileName) {
  T_TableId id = tableId_m;
  if (!controllerP_m->isTableIdValid(id)) {
    CError::RecError(DM_ERR_FILE_CORRUPT,
                     ("Invalid object Id(0x" + hexText(tableId_m) + ") " + fileName).c_str(), fileTableSource,
                     __LINE__);
    return openCorrupt;
  }
  if (relPrInfo_m.MagicNbr != DM_MAGIC_NUMBER) {
    CError::RecError(DM_ERR_FILE_CORRUPT, (std::string("Invalid file header(magic number error) ") + fileName).c_str(),
                     fileTableSource, __LINE__);
    return openMagic;
  }
  const std::uint32_t offset = relPrInfo_m.Offset;
  // The offset must be the header plus a whole number of descriptors. The first test keeps the
  // unsigned subtraction from wrapping; e.g. DM_HEADER_SIZE + 3 * DM_DESCRIPTOR_SIZE + 1 is
  // refused.
  if (offset < DM_HEADER_SIZE || (offset - DM_HEADER_SIZE) % DM_DESCRIPTOR_SIZE != 0) return layoutError(fileName);
  const std::uint32_t descriptors = (offset - DM_HEADER_SIZE) / DM_DESCRIPTOR_SIZE;
  if (descriptors < DM_MIN_DESCRIPTORS || descriptors > DM_MAX_DESCRIPTORS) return layoutError(fileName);
  return openOk;
}

int CFileTable::checkLayout(const char* fileName) {
  return recordLayoutValid() ? openOk : layoutError(fileName);
}

int CFileTable::readDescriptors(const std::vector<unsigned char>& block, const char* fileName) {
  // The list is rebuilt from scratch. Descriptor 0 is not parsed: the oi attribute from get_oi_
  // stands for it, and descriptors 1 to n-1 are read from the block.
  attrList_m.destroy();
  attrList_m.addAttribute(CAttribute::get_oi_());
  const std::uint32_t descriptors = (relPrInfo_m.Offset - DM_HEADER_SIZE) / DM_DESCRIPTOR_SIZE;
  const char* path = fileName;
  for (std::uint32_t i = 1; i < descriptors; ++i) {
    CAttribute* attribute = new CAttribute;
    if (attribute == nullptr) return openNoFile;
    // A descriptor that does not parse gives openNoFile, not openCorrupt, and the attribute made
    // for it is freed.
    if (!attribute->read(block.data() + DM_HEADER_SIZE + std::size_t(i) * DM_DESCRIPTOR_SIZE, path)) {
      delete attribute;
      return openNoFile;
    }
    attrList_m.addAttribute(attribute);
  }
  // The record length from the header is set on the list before the descriptors are checked
  // against it.
  attrList_m.setRecLen(recordLen_m);
  return checkDescriptors(fileName);
}

int CFileTable::checkDescriptors(const char* fileName) {
  return descriptorsValid() ? openOk : layoutError(fileName);
}

bool CFileTable::completeHeadBlock(CDmFile& file, const char* name, std::vector<unsigned char>& block) {
  // rest is how many bytes up to Offset the first read did not deliver. Example: 4096 bytes held
  // and Offset 5000 gives a read of 904 bytes starting at 4096.
  const std::size_t have = block.size(), rest = have < relPrInfo_m.Offset ? relPrInfo_m.Offset - have : 0;
  // With nothing missing this gives true at once. When the file is not open (the bytes came from
  // an earlier open) it is opened read-only here. If that open fails, rest is not zero and the
  // result is false.
  if (rest == 0 || (!file.isOpen() && !openOwn(file, name, OPEN_RDONLY))) return rest == 0;
  block.resize(relPrInfo_m.Offset);
  return file.seek(static_cast<long>(have), FsFile::begin) == static_cast<long>(have) &&
         file.read(reinterpret_cast<char*>(block.data() + have), static_cast<unsigned>(rest)) == static_cast<int>(rest);
}

int CFileTable::open(const FsFileName& fileName) {
  const char* name = fileName;
  const char* slash = std::strrchr(name, '/');
  // dirLen includes the slash. A name without a slash gives 0 and an empty path.
  const std::size_t dirLen = slash != nullptr ? static_cast<std::size_t>(slash + 1 - name) : 0;
  // An over-long path, name or directory is refused as a layout error before any file access.
  if (std::strlen(name) > DM_MAX_FILE_PATH_LEN || std::strlen(name + dirLen) > DM_MAX_TABLE_NAME_SIZE ||
      dirLen > DM_MAX_PATH_NAME_LEN)
    return layoutError(name);
  CDmFile file;
  // The header and, as a rule, the whole descriptor block in one read, or the kept bytes of an earlier open.
  CHeadBlock head(headBlockBytes);  // one buffer for every open, unless another open holds it
  std::vector<unsigned char>& block = head.bytes();
  // readHeadBlock may leave file open for completeHeadBlock. It gives a count, a failed read's
  // result, or noHeadBlock.
  const int got = readHeadBlock(file, name, block);
  if (got == noHeadBlock) return openNoFile;
  // Fewer bytes than a header, including a negative read result, means no table and gives
  // openNoFile.
  if (got < static_cast<int>(DM_HEADER_SIZE)) {
    CError::notifyError(DM_ERR_FILE_SYSTEM, (std::string("File (") + name + ") read error.").c_str(),
                        fileTableSource, __LINE__);
    return openNoFile;
  }
  // The block is trimmed to what was read, so completeHeadBlock knows where its read must start.
  block.resize(static_cast<std::size_t>(got));
  const unsigned char* bytes = block.data();
  // The header is taken into the members, but the id only once every check
  // passed: a refused table must not drop another table's cached records.
  T_TableHeader h{};
  dm_decodeHeader(bytes, h);
  tableId_m = h.tableId;
  relPrInfo_m = T_RelProtectInfo{h.firstRecord, h.magic, h.headerSum};
  std::memcpy(tableName_m, h.name, sizeof tableName_m - 1);
  recordLen_m = h.recordLen;
  maxNbrRecords_m = h.maxNbrRecords;
  persistencyLevel_m = static_cast<T_DMpersistencyLevel>(h.persistencyLevel);
  persistentFlags_m = h.persistentFlags;
  // Sum, stored name, layout and descriptors are checked only while the result is still openOk, so
  // the first failure is the one reported.
  int result = checkHeader(name);
  if (result == openOk && !completeHeadBlock(file, name, block)) {
    CError::RecError(DM_ERR_FILE_CORRUPT, (std::string("file header incomplete(sumcheck error) ") + name).c_str(),
                     fileTableSource, __LINE__);
    result = openSumcheck;
  } else if (result == openOk && dm_headerSum(block.data(), relPrInfo_m.Offset) != relPrInfo_m.SC32) {
    CError::RecError(DM_ERR_FILE_CORRUPT, (std::string("Invalid file header(sumcheck error) ") + name).c_str(),
                     fileTableSource, __LINE__);
    result = openSumcheck;
  }
  // completeHeadBlock may have resized the vector and moved its data, so the pointer is taken
  // again.
  bytes = block.data();
  // The name stored in the header starts at byte 16.
  if (result == openOk && !dm_storedTableNameValid(reinterpret_cast<const char*>(bytes + 16))) result = layoutError(name);
  if (result == openOk) result = checkLayout(name);
  if (result == openOk) result = readDescriptors(block, name);
  // The file is closed on every path past the read.
  file.close();
  if (result == openOk) {
    std::memcpy(path_m, name, dirLen);
    path_m[dirLen] = '\0';
    // The file's last path part must equal the name stored in it. Example: ".../abc" holding the
    // header name "abd" gives openCorrupt.
    if (std::strcmp(name + dirLen, tableName_m) != 0) {  // path_m is name up to dirLen
      CError::fileLog((std::string("file ") + name + " contains other table contents:" + tableName_m).c_str(),
                      fileTableSource, __LINE__);
      result = openCorrupt;
    }
  }
  if (result != openOk) {
    // Resetting the id makes hasTableId false, so the destructor leaves other tables' cache
    // entries alone.
    tableId_m = C_FREE_TABLE;
    return result;
  }
  if (isMemoryLevel()) allocateMemoryImage();
  return openOk;
}

// A bitmap that is present means the file was already scanned.
bool CFileTable::getAccess(bool checkRecordId) { return bm_isPresent() || buildTableFreeRecList(checkRecordId); }

bool CFileTable::buildTableFreeRecList(bool checkRecordId) {
  // The count restarts at zero, since the scan recounts every used slot.
  nbrRecords_m = 0;
  const FsFileName name = getFileName();
  CDmFile file;
  if (!openOwn(file, name, OPEN_RDWR)) return false;
  // With no maximum (0), the bitmap is sized from the whole file length divided by the record
  // length.
  bitMapSize_m = maxNbrRecords_m != 0 ? maxNbrRecords_m : static_cast<std::uint32_t>(file.getLength() / recordLen_m);
  bm_delete();
  bm_create();
  const std::uint32_t slots = wholeSlots(file);
  // Example: 200-byte records give 65536/200 = 327 slots per read. A record longer than 64 KiB
  // still reads one slot at a time.
  const std::uint32_t chunkSlots = std::max<std::uint32_t>(1, scanChunkBytes / recordLen_m);
  std::vector<unsigned char> chunk(std::size_t(chunkSlots) * recordLen_m);
  std::uint32_t freeSlots = 0, crashed = 0, sumErrors = 0, wrongIdx = 0, wrongTable = 0;
  std::uint32_t idx = 0;
  while (idx < slots) {
    // A file with more slots than the maximum is reported and the scan stops there; the slots
    // beyond it are left as they are.
    if (idx >= getMaxNbrRecords()) {
      CError::RecError(DM_ERR_INVALID_RECORD_ID,
                       (std::string("File ") + static_cast<const char*>(name) + " contains to many records").c_str(),
                       fileTableSource, __LINE__);
      break;
    }
    const std::uint32_t n = std::min({slots - idx, chunkSlots, getMaxNbrRecords() - idx});
    if (!file.seekTo(slotOffset(idx)) || !file.readNrec(reinterpret_cast<char*>(chunk.data()), n * recordLen_m))
      return false;
    for (std::uint32_t j = 0; j < n; ++j, ++idx) {
      unsigned char* image = chunk.data() + std::size_t(j) * recordLen_m;
      const T_RecordId id = dm_getBE32(image);
      bool rewrite = false;
      if (id == C_FREE_RECORD) {
        ++freeSlots;
        continue;
      }
      // A crash bit with a good sum counts as a crash. Any bad sum sets the table's sum-error
      // flag. Either way the slot is wiped to free in the file at once and not counted as used.
      if (dm_recordSum(image, recordLen_m) != dm_getBE32(image + recordLen_m - 4) || dm_isCrashBitSet(id)) {
        if (dm_isCrashBitSet(id) && dm_recordSum(image, recordLen_m) == dm_getBE32(image + recordLen_m - 4)) {
          ++crashed;
        } else {
          setSumcheckErr();
          ++sumErrors;
        }
        std::memset(image, DM_FREE_SLOT_BYTE, recordLen_m);
        if (!file.seekTo(slotOffset(idx)) || !file.writeNrec(reinterpret_cast<const char*>(image), recordLen_m))
          return false;
        continue;
      }
      // Only with checkRecordId, an id naming another slot or another table is renumbered to this
      // slot and table and written back. A wrong index is counted first when both are wrong.
      if (checkRecordId && (recordIdx(id) != idx || recordTable(id) != tableId_m)) {
        ++(recordIdx(id) != idx ? wrongIdx : wrongTable);
        renumber(image, idx);
        CError::RecError(DM_ERR_INVALID_RECORD_ID,
                         ("Record id corrected from 0x" + hexText(id) + " to 0x" + hexText(dm_getBE32(image))).c_str(),
                         fileTableSource, __LINE__);
        rewrite = true;
      }
      if (rewrite &&
          (!file.seekTo(slotOffset(idx)) || !file.writeNrec(reinterpret_cast<const char*>(image), recordLen_m)))
        return false;
      bm_setRecordUsed(idx);
      ++nbrRecords_m;
      // The memory image is filled from the file here, as each used slot is found.
      if (char* slot = memorySlot(idx)) std::memcpy(slot, image, recordLen_m);
    }
  }
  if (!file.closeNrec()) return false;
  // Both next indices become the first slot not scanned: the whole-slot count, or the maximum
  // where the scan stopped.
  nextRecIdxDisk_m = idx;
  nextRecIdx_m = idx;
  // The counts are formatted only when the file log wants them.
  if (!CError::fileLogWanted()) return true;
  const std::string counts = std::string(tableName_m) + ", " + std::to_string(nbrRecords_m) + " obj, " +
                             std::to_string(freeSlots) + " free, " + std::to_string(crashed) + " crash, " +
                             std::to_string(sumErrors) + " sumE, " + std::to_string(wrongIdx) + " errId, " +
                             std::to_string(wrongTable) + " errTb";
  CError::fileLog(counts.c_str(), fileTableSource, __LINE__);
  return true;
}

// Renumbers every valid record whose id names another slot or table. Free, crashed and mis-summed
// slots are skipped and not wiped, unlike in the scan. A short read is reported and ends the pass
// with false.
bool CFileTable::updateTableIdsInAllRecords() {
  const FsFileName name = getFileName();
  CDmFile file;
  if (!openOwn(file, name, OPEN_RDWR)) return false;
  const std::uint32_t slots = wholeSlots(file);
  std::vector<unsigned char> image(recordLen_m);
  char* bytes = reinterpret_cast<char*>(image.data());
  for (std::uint32_t idx = 0; idx < slots; ++idx) {
    if (!file.seekTo(slotOffset(idx))) return false;
    if (file.read(bytes, recordLen_m) != static_cast<int>(recordLen_m)) {
      CError::notifyError(DM_ERR_FILE_SYSTEM, (std::string("File (") + path_m + ") read error").c_str(),
                          fileTableSource, __LINE__);
      return false;
    }
    const T_RecordId id = dm_getBE32(bytes);
    const bool valid = id != C_FREE_RECORD && !dm_isCrashBitSet(id) &&
                       dm_recordSum(image.data(), recordLen_m) == dm_getBE32(bytes + recordLen_m - 4);
    if (!valid || (recordIdx(id) == idx && recordTable(id) == tableId_m)) continue;
    renumber(image.data(), idx);
    if (!file.seekTo(slotOffset(idx)) || !file.writeNrec(bytes, recordLen_m)) return false;
  }
  return file.closeNrec();
}

bool CFileTable::readRecordFromDisk(std::uint32_t idx, CRecord& record) {
  const auto notPresent = [this, idx] {
    return "Record(" + std::to_string(idx) + ") not present on disk for (" + tableName_m + ")"; };
  // Only slots below nextRecIdxDisk_m exist in the file. A higher index is reported without any
  // file access.
  if (idx >= nextRecIdxDisk_m) {
    CError::notifyError(DM_ERR_RESOURCE, notPresent().c_str(), fileTableSource, __LINE__);
    return false;
  }
  CTableFilePool& pool = controllerP_m->getTableFiles();
  const long offset = static_cast<long>(slotOffset(idx));
  // The pool's read-ahead is tried first. It is tried once more after the pool opens the file, and
  // the plain seek and read is used only when both attempts fail.
  if (pool.readAhead(this, offset, record.getBufferPtr(), record.getLength())) return true;
  CDmFile* file = pool.file(this, getFileName());
  if (file != nullptr && pool.readAhead(this, offset, record.getBufferPtr(), record.getLength())) return true;
  // A record cut by the end of the file is read, and reported, as ever.
  if (file == nullptr || file->seek(offset, FsFile::begin) != offset) {
    CError::notifyError(DM_ERR_RESOURCE, notPresent().c_str(), fileTableSource, __LINE__);
    return false;
  }
  return file->readNrec(record);
}

bool CFileTable::getRecord(std::uint32_t idx, char* info) {
  if (info == nullptr) {
    CError::Assert("info!=0", fileTableSource, __LINE__);
    return false;
  }
  // An empty table gives false without a report.
  if (nbrRecords_m == 0) return false;
  if (bm_isRecordFree(idx)) {
    CError::notifyError(DM_ERR_RESOURCE,
                        ("Object(" + std::to_string(idx) + ") deleted from disk (" + tableName_m + ")").c_str(),
                        fileTableSource, __LINE__);
    return false;
  }
  CRecord record(recordLen_m, info);
  if (const char* slot = memorySlot(idx)) {
    record.readFromMemory(slot);
    const T_RecordId id = record.getRecordId();
    // A free or mis-summed image slot is reported and not converted.
    if (id == C_FREE_RECORD || !record.isSumcheckOk()) {
      CError::notifyError(DM_ERR_NOTIFY,
                          ((id == C_FREE_RECORD ? "Object not used:0x" : "Sumcheck error in record:0x") + hexText(id))
                              .c_str(),
                          fileTableSource, __LINE__);
      return false;
    }
    toHostOrder(info);
    return true;
  }
  const T_RecordId wanted = makeRecordId(idx);
  CCache* cache = controllerP_m->getCache();
  // 0 is a cache hit and 2 a miss, also used when there is no cache. Any other value fails without
  // reading the file.
  const std::uint32_t cached = cache != nullptr ? cache->getRecord(wanted, record) : 2;
  if (cached == 0) {
    cacheUsage_m.incGetFromCache(tableId_m);
    toHostOrder(info);
    return true;
  }
  if (cached != 2 || !readRecordFromDisk(idx, record)) return false;
  if (!record.isSumcheckOk()) {
    CError::notifyError(DM_ERR_NOTIFY,
                        ("Sumcheck error in object: requested Id " + hexText(wanted) + " read Id " +
                         hexText(record.getRecordId()))
                            .c_str(),
                        fileTableSource, __LINE__);
    *dm_trc_g << ">>>>> DM : Sumcheck error for table recordId= 0x" << hex << static_cast<unsigned long>(wanted)
              << dec << endl;
    return false;
  }
  // A record read from the file is added to the cache in file order, before the conversion to host
  // order.
  if (cache != nullptr) cache->addReadRecord(record);
  cacheUsage_m.incGetFromDisk(tableId_m);
  toHostOrder(info);
  return true;
}

bool CFileTable::readRecords(std::uint32_t recIdx, std::uint32_t nbrRec, char* bP, std::uint32_t& nextRecIdx,
                             std::uint32_t& nbrRetrRec) {
  nbrRetrRec = 0;
  // With a memory image the batch comes from readUsedSlots and the file is not opened.
  if (memStorage_m != nullptr) return readUsedSlots(recIdx, nbrRec, bP, nextRecIdx, nbrRetrRec);
  CDmFile file;
  if (!openOwn(file, getFileName(), OPEN_RDONLY)) return false;
  const std::uint32_t slots = wholeSlots(file);
  if (slots == 0) return false;
  if (recIdx >= getMaxNbrRecords()) {
    CError::notifyError(DM_ERR_INVALID_RECORD_ID,
                        ("Wrong idx(" + std::to_string(recIdx) + ") in readRecords (table=" + tableName_m + ")").c_str(),
                        fileTableSource, __LINE__);
    return false;
  }
  if (file.seek(slotOffset(recIdx), FsFile::begin) != static_cast<long>(slotOffset(recIdx))) return false;
  std::vector<char> slot(recordLen_m);
  // Used slots from recIdx on are copied in host order. True comes only when one more used slot is
  // found after nbrRec copies, and its index is taken from its id. Example: nbrRec 2 with used
  // slots 3, 5 and 9 copies 3 and 5 and gives nextRecIdx 9. With only 3 and 5 it gives false and
  // nbrRetrRec 2.
  for (std::uint32_t idx = recIdx; idx < slots; ++idx) {
    if (file.read(slot.data(), recordLen_m) != static_cast<int>(recordLen_m)) return false;
    const T_RecordId id = dm_getBE32(slot.data());
    if (id == C_FREE_RECORD) continue;
    if (nbrRetrRec == nbrRec) {
      nextRecIdx = recordIdx(id);
      return true;
    }
    std::memcpy(bP, slot.data(), recordLen_m);
    toHostOrder(bP);
    bP += recordLen_m;
    ++nbrRetrRec;
  }
  return false;
}

// The file order is made on a copy: the caller's buffer keeps its host
// order, so a caller may change a field and store the same buffer again.
bool CFileTable::putRecord(std::uint32_t idx, const char* record) {
  // The crash bit is cleared before the sum, so the sum covers the id as it is stored.
  CRecord image(recordLen_m);
  image.readFromMemory(record);
  image.swapEndian(attrList_m);
  image.setRecordId(image.getRecordId() & ~DM_CRASH_BIT);
  image.setSumcheck();
  // The image and the cache are updated only after the base class accepts the record.
  if (!CTable::putRecord(idx, record)) return false;
  if (char* slot = memorySlot(idx)) image.writeToMemory(slot);
  CCache* cache = controllerP_m->getCache();
  // A missing cache is asserted after the memory slot was already written.
  if (cache == nullptr) {
    CError::Assert("dmCacheP_m", fileTableSource, __LINE__);
    return false;
  }
  cache->addWriteRecord(image);
  return true;
}

bool CFileTable::allocateNewRecordAndSave(T_RecordId& recordId) {
  // The cache is checked before the base class allocates, so no id is handed out without a place
  // to write its record.
  CCache* cache = controllerP_m->getCache();
  if (cache == nullptr) {
    CError::Assert("dmCacheP_m", fileTableSource, __LINE__);
    return false;
  }
  if (!CTable::allocateNewRecordAndSave(recordId)) return false;
  CRecord image(recordLen_m);
  // The new image starts as not used, takes the attributes' initial values, and goes to file order
  // before the id and sum are set.
  image.setNotUsed();
  attrList_m.getInitRecord(image);
  image.swapEndian(attrList_m);
  image.setRecordId(recordId);
  image.setSumcheck();
  cache->addWriteRecord(image);
  if (char* slot = memorySlot(recordIdx(recordId))) image.writeToMemory(slot);
  return true;
}

bool CFileTable::removeRecord(T_RecordId recordId) {
  // The cache entry is deleted only after the base class removed the record. Without a cache only
  // the base class removal happens.
  if (!CTable::removeRecord(recordId)) return false;
  if (CCache* cache = controllerP_m->getCache()) cache->deleteRecord(recordId);
  return true;
}

void CFileTable::putRecordsOnDisk(CRecordList& list) {
  CDmFileWithCache file;
  // If the file does not open, nothing is written and nextRecIdxDisk_m stays as it was.
  if (!file.openNrec(getFileName(), OPEN_RDWR)) return;
  std::vector<char> freeImage(recordLen_m, static_cast<char>(DM_FREE_SLOT_BYTE));
  // The first write that fails is a fault writeNrec reports: nothing after it is written over.
  const auto put = [&file, this](std::uint32_t idx, const char* image) {
    file.seek_fc(slotOffset(idx));
    return file.writeNrec(image, recordLen_m);
  };
  bool ok = true;
  for (const T_RecordList* entry = list.getFirst(); ok && entry != nullptr; entry = list.getNext()) {
    const std::uint32_t idx = entry->recordIdx_m;
    // An entry without a record is a deletion. It is written as a free slot only when the slot
    // already exists in the file.
    if (entry->recordP_m == nullptr) {
      if (idx < nextRecIdxDisk_m) ok = put(idx, freeImage.data());
      continue;
    }
    // A record behind the end of the file: the slots before it become free slots.
    for (; ok && nextRecIdxDisk_m < idx; ++nextRecIdxDisk_m) ok = put(nextRecIdxDisk_m, freeImage.data());
    // Example: nextRecIdxDisk_m 5 and an entry for slot 8 writes slots 5, 6 and 7 free, then 8,
    // and nextRecIdxDisk_m becomes 9.
    ok = ok && put(idx, entry->recordP_m);
    if (ok && idx == nextRecIdxDisk_m) ++nextRecIdxDisk_m;
  }
  // A close after the writes that fails is a fault closeNrec reports, as writeNrec reports a write's.
  if (!ok || !file.closeNrec()) file.close();
  // The pool's handle is closed after the writes, so its next open sees them.
  controllerP_m->getTableFiles().close(this);
}

bool CFileTable::setMaxNbrRec(std::uint32_t maxNbrRecords) {
  // A zero maximum rewrites only the header, without a scan or any check of the records.
  if (maxNbrRecords == 0) {
    maxNbrRecords_m = 0;
    return updateHeader();
  }
  // Shrinking below the current record count is refused.
  if (!getAccess(true) || maxNbrRecords < nbrRecords_m) return false;
  // The rescan stops at the maximum: records at or above it would be lost.
  std::uint32_t idx = maxNbrRecords;
  // Any used record at or above the new maximum refuses the change before the header is touched.
  if (getRecordIdx(idx)) return false;
  maxNbrRecords_m = maxNbrRecords;
  if (!updateHeader()) return false;
  bm_delete();
  // The bitmap is rebuilt under the new maximum, with record ids checked.
  return buildTableFreeRecList(true);
}

bool CFileTable::rename(const char* name) {
  if (name == nullptr) {
    CError::Assert("name", fileTableSource, __LINE__);
    return false;
  }
  // The same length limit as open's file-name check.
  if (std::strlen(name) > DM_MAX_TABLE_NAME_SIZE) {
    CError::Assert("strlen(name)<= 14", fileTableSource, __LINE__);
    return false;
  }
  const FsFileName newName = FsFileName(path_m) + name;
  controllerP_m->getTableFiles().close(this);
  // The file is renamed before the name member changes. The header rewritten next then stores the
  // new name.
  if (!FsFile::rename(getFileName(), newName)) return false;
  std::strcpy(tableName_m, name);
  return updateHeader();
}

// The node's board-local copy ("/NTown") does not exist on the host.
int CFileTable::deleteStorage(bool localOnly) {
  // Nothing is done for localOnly.
  if (localOnly) return -2;
  controllerP_m->getTableFiles().close(this);
  const int rc = FSunlink(getFileName());
  // A table the host kept would stay in the container as if never deleted.
  if (rc != FS_OK && rc != FS_ENOENT) dmFileLoss("CFileTable::deleteStorage", getFileName(), rc, fileTableSource, __LINE__);
  // FS_ENOENT is returned as it is, without a loss report.
  return rc;
}

bool CFileTable::migrateField(const char* fieldName, T_DMmigrateCallback callback) {
  // A table without records, or without the field, has nothing to migrate and succeeds.
  const CAttribute* field = nbrRecords_m != 0 ? getAttribute(fieldName) : nullptr;
  if (field == nullptr) return true;
  if (CCache* cache = controllerP_m->getCache()) {
    // Pending records are moved to the file and the cache is reset, so the file holds every record
    // and the cache keeps no value from before the migration.
    cache->moveToDisk(tableId_m);
    cache->init();
  }
  CDmFile file;
  int error = 0;
  // A table file not there has nothing to migrate; one the host cannot open has.
  if (!file.open(getFileName(), OPEN_RDWR, error))
    return error == FS_ENOENT || dmFileFault("CFileTable::migrateField", getFileName(), error, fileTableSource, __LINE__);
  const std::uint32_t slots = wholeSlots(file);
  std::vector<char> slot(recordLen_m);
  std::vector<char> oldValue(field->getLen());
  std::vector<char> newValue(DM_MAX_MAX_RECORD_LEN, 0);
  // A slot that reads short, or whose id names another slot or table, is reported and skipped, and
  // the loop goes on. Each migrated record gets a new sum over its file-order image before it is
  // written back.
  for (std::uint32_t idx = 0; idx < slots; ++idx) {
    if (!file.seekTo(slotOffset(idx))) return false;
    if (file.read(slot.data(), recordLen_m) != static_cast<int>(recordLen_m)) {
      CError::notifyError(DM_ERR_FILE_SYSTEM, (std::string("File (") + path_m + ") read error").c_str(),
                          fileTableSource, __LINE__);
      continue;
    }
    const T_RecordId id = dm_getBE32(slot.data());
    if (id == C_FREE_RECORD) continue;
    if (recordIdx(id) != idx || recordTable(id) != tableId_m) {
      CError::notifyError(DM_ERR_FILE_SYSTEM, (std::string("File (") + path_m + ") data error").c_str(),
                          fileTableSource, __LINE__);
      continue;
    }
    toHostOrder(slot.data());
    std::memcpy(oldValue.data(), slot.data() + field->getOffset(), field->getLen());
    callback(oldValue.data(), newValue.data());
    std::memcpy(slot.data() + field->getOffset(), newValue.data(), field->getLen());
    toHostOrder(slot.data());
    dm_putBE32(slot.data() + recordLen_m - 4,
               dm_recordSum(reinterpret_cast<const unsigned char*>(slot.data()), recordLen_m));
    // A migrated record that did not reach the file is a fault writeNrec reports: never a field migrated.
    if (!file.seekTo(slotOffset(idx)) || !file.writeNrec(slot.data(), recordLen_m)) return false;
  }
  return file.closeNrec();
}
