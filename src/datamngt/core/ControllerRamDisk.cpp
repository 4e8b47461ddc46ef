// RAM-disk tables: a file table of level E_DM_RAM_DISK in a RAM device
// mounted over the record slots of a reset-safe table. The host's mount
// answers at once, so no device is ever made here.
#include <cctype>
#include <cstring>
#include <string>

#include "datamngt/core/Controller.h"
#include "datamngt/core/FileTable.h"
#include "datamngt/core/ResultText.h"
#include "datamngt/core/RsTable.h"
#include "datamngt/core/TableName.h"
#include "datamngt/error/Error.h"
#include "platform/fsapi/File.h"
#include "platform/fsapi/fsapi.h"

namespace {

const char ramDiskSource[] = "src/DATAMNGT/sources/core/Controller";
// A RAM-disk table needs more records than the device's reserve.
constexpr std::uint32_t ramDiskReserve = 1200;
// Equals ramDiskReserve plus deviceSpareRecords: 1200 + 16 = 1216.
constexpr std::uint32_t ramDiskMinimum = 1216;
// The device memory starts this many records after the table header, and its size leaves out
// deviceSpareRecords records. Example: 1216 records of 64 bytes give a device of (1216 - 16) * 64
// = 76800 bytes starting 512 bytes past the header.
constexpr std::uint32_t deviceOffsetRecords = 8;
constexpr std::uint32_t deviceSpareRecords = 16;
constexpr int ramDeviceRequest = 2;

// Passed by address to inst_dev to describe the memory the device covers.
struct T_RamDevice {
  void* memory;
  std::uint32_t size;
};

}  // namespace

// Returns 1 on success, 29 when the directory cannot be made or the mount gives any answer other
// than 1 or -74, and 17 when the device cannot be installed. The caller returns this value
// unchanged as its result.
int createRamDiskFile(const char* deviceName, const char* mountPath, void* memory, std::uint32_t size) {
  const std::string mountDir = std::string(mountPath) + "/";
  if (!FsDirectory::makeDir(mountDir.c_str())) return 29;
  int mounted = FSmount(deviceName, mountDir.c_str());
  // Only a -2 mount answer leads to installing the device, through fsAccess_table->inst_dev, and
  // to a second mount attempt.
  if (mounted == -2) {
    T_RamDevice device{memory, size};
    if (fsAccess_table == nullptr || fsAccess_table->inst_dev == nullptr ||
        fsAccess_table->inst_dev(const_cast<char*>(deviceName), ramDeviceRequest, &device) != 0)
      return 17;
    mounted = FSmount(deviceName, mountDir.c_str());
  }
  if (mounted != 1 && mounted != -74) return 29;
  // The mount point goes where the host lets it: on the host nothing is mounted on it.
  static_cast<void>(FSrmdir(mountDir.c_str()));
  return 1;
}

// The name checks of both RAM-disk creations: a name that would leave the
// container's directories refused at once (0x35016, no report), assertions on
// the length (texts naming the argument), refused write access reported,
// every other refusal ends the run. 0 when the creation may go on.
T_DMresult CController::ramDiskChecks(const char* name, std::uint32_t maxNbrRecords, const char* argument,
                                      const char* operation) {
  const std::string arg = argument;
  if (name == nullptr) {
    CError::Assert((arg + " != 0").c_str(), ramDiskSource, __LINE__);
    return DM_ERR_INVALID_TABLE_NAME;
  }
  // An unsafe name is refused here, before the length assertions and the write-access report.
  if (dm_tableNameUnsafe(name)) return DM_ERR_INVALID_TABLE_NAME;
  const std::size_t len = std::strlen(name);
  if (len > DM_MAX_TABLE_NAME_SIZE || len >= FILENAME_SIZE) {
    CError::Assert(("strlen(" + arg + (len > DM_MAX_TABLE_NAME_SIZE ? ") <= DM_MAX_TABLE_NAME_SIZE"
                                                                     : ") < FILENAME_SIZE"))
                       .c_str(),
                   ramDiskSource, __LINE__);
    return DM_ERR_INVALID_TABLE_NAME;
  }
  // Refused write access is only reported; the checks go on.
  if (!disk_m.isWriteAccessAllowed(E_DM_RAM_DISK))
    CError::RecError(DM_ERR_RESOURCE, (std::string(operation) + ": writing while access is disabled!").c_str(),
                     ramDiskSource, __LINE__);
  const std::uint32_t limit = CTable::getMaxNbrRecordsConfig();
  // Only the first refusal that applies is reported. Example: a name starting with '9' is reported
  // as starting with a number, even when maxNbrRecords is also too small.
  const struct {
    bool refused;
    std::string text;
  } refusals[] = {
      {!std::isalpha(static_cast<unsigned char>(name[0])), std::string("Create table:tableName starts with number:") + name},
      {dm_tableNameReserved(name, false), "Create table:" + arg + " not allowed" + name},
      {maxNbrRecords < ramDiskMinimum, std::string("Create table:maxNbrRecords too small:") + name},
      {maxNbrRecords > limit, std::string("Create table: Max. nbr of records exeeded for table ") + name + "(" +
                                  std::to_string(maxNbrRecords) + ">" + std::to_string(limit) + ")"},
  };
  for (const auto& r : refusals) {
    if (!r.refused) continue;
    CError::NRecError(DM_ERR_RESOURCE, r.text.c_str(), ramDiskSource, __LINE__);
    return DM_ERR_INVALID_TABLE_NAME;
  }
  T_TableId existing = C_FREE_TABLE;
  // A table of that name that cannot be deleted fails the preparation.
  return tableContainer_m.tableIdent(name, existing) ? dmi_delete_class(name) : DM_OK;
}

T_DMresult CController::dm_prepare_ramdisk(const char* deviceName, const char* mounthPath, const char* rsTableName,
                                           std::uint32_t maxNbrRecords, const T_FieldDescriptItf* fields,
                                           T_TableId* tableId) {
  return asWriter([&] {
    const T_DMresult checked = ramDiskChecks(rsTableName, maxNbrRecords, "rsTableName", "dmi_prepare_ramdisk ");
    if (checked != DM_OK) return checked;
    // The path must be shorter than DM_MAX_PATH_NAME_LEN. A null or too-long path asserts and
    // returns DM_OK without creating a table, leaving *tableId as it was.
    if (mounthPath == nullptr || std::strlen(mounthPath) + 1 > DM_MAX_PATH_NAME_LEN) {
      CError::Assert("strlen(mounthPath)<DM_MAX_PATH_NAME_LEN", ramDiskSource, __LINE__);
      return DM_OK;
    }
    // Stored with a trailing '/' appended, the same form createRamDiskFile mounts on.
    dm_copyText(fullPathRamDisk_m, (std::string(mounthPath) + "/").c_str(), DM_MAX_PATH_NAME_LEN);
    T_TableId id = C_FREE_TABLE;
    CTable* table = insertNewRsTable(rsTableName, maxNbrRecords, CAttributeList(fields, rsTableName), id);
    if (table == nullptr) return DM_OK;
    table->setTableId(id);
    // The header is written before the device is made, so a header failure leaves no device.
    if (!table->updateHeader()) return DM_ERR_FILE_SYSTEM;
    auto* rs = static_cast<CRsTable*>(table);
    void* image = nullptr;
    std::uint32_t headerSize = 0;
    std::uint32_t totalSize = 0;
    rs->getTblMem(&image);
    rs->getTblSize(headerSize, totalSize);
    const std::uint32_t recordLen = table->getRecordLen();
    // The device lies inside the reset-area table's own memory: header, then 8 records, then the
    // device.
    void* memory = static_cast<char*>(image) + headerSize + deviceOffsetRecords * recordLen;
    const std::uint32_t size = (maxNbrRecords - deviceSpareRecords) * recordLen;
    const int made = createRamDiskFile(deviceName, mounthPath, memory, size);
    // A failed device returns 17 or 29 without setting *tableId or notifying, and the table
    // inserted above remains.
    if (made != 1) return static_cast<T_DMresult>(made);
    *tableId = id;
    notify_m.check(E_DM_TABLE_ADD, id, C_FREE_RECORD);
    traceName(rsTableName, CTraceLog::writeinfo, [&] { return std::string("create table ,table name ") + rsTableName; });
    return DM_OK;
  });
}

T_DMresult CController::dm_create_ramdisk_table(const char* fileTableName, std::uint32_t maxNbrRecords,
                                                const T_FieldDescriptItf* fields, T_TableId* tableId) {
  return asWriter([&] {
    const T_DMresult checked =
        ramDiskChecks(fileTableName, maxNbrRecords, "fileTableName", "dmi_create_ramdisk_table ");
    if (checked != DM_OK) return checked;
    T_TableId id = C_FREE_TABLE;
    // The file table gets maxNbrRecords minus 1200 records; the minimum check guarantees at least
    // 16. Example: 1216 gives 16.
    CTable* table = insertNewFileTable(fileTableName, maxNbrRecords - ramDiskReserve, E_DM_RAM_DISK,
                                       CAttributeList(fields, fileTableName), id);
    if (table == nullptr) return DM_OK;
    table->setTableId(id);
    *tableId = id;
    if (!table->updateHeader()) return DM_ERR_FILE_SYSTEM;
    notify_m.check(E_DM_TABLE_ADD, id, C_FREE_RECORD);
    return DM_OK;
  });
}
