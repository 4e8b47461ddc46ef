// The backup zone of the protected tables: a copy of the regular files of the
// engine's protected directory in a byte store reached through two callbacks,
// and its restore. Without callbacks the zone is kept on disk in "dmbu/":
// "backup.data" holds the zone bytes, "retry.flag" the retry counter.
//
// Zone layout (the sizes in host order):
//   0    1   magic byte 99 for a complete backup (0xFF: cleared)
//   1    1   checksum: bytes 2 .. 257 and all file bytes, modulo 256
//   2    256 128 u16 sizes in listing order, 0 after the last
//   258  ... the files, whole, one after the other
// Offsets are 16-bit: a backup takes at most 128 files and 258 + their bytes
// must stay below 0xFFFF (the address of the retry counter, Start = End =
// 0xFFFF). The counter runs 0xFF, 127, 63 .. 1, 0 over successive restores
// of one backup; the restore after 0 clears the zone and the directory.
#ifndef KELDO_DATAMNGT_CORE_BACKUP_H
#define KELDO_DATAMNGT_CORE_BACKUP_H

#include <cstdint>
#include <string>
#include <vector>

class CController;
class Ostream;

// Writes or reads the zone bytes Start .. End (inclusive); 0 for success.
typedef int (*T_DM_RW_BUzone)(int Start, int End, void* buffer);
// Non-zero: a backup may be taken now.
typedef int (*T_BU_Allowed)();

class CBackup {
 public:
  static constexpr unsigned maxFiles = 128;

  CBackup();
  virtual ~CBackup() = default;

  // Without zone callbacks, the disk variant when "dmbu/" exists, else no zone.
  void init(CController* controller, T_DM_RW_BUzone writeCallback, T_DM_RW_BUzone readCallback,
            T_BU_Allowed allowedCallback = nullptr);
  // Stores the protected directory unless the zone already holds it.
  void backup();
  // Rewrites the protected directory from the zone.
  void restore();
  // True once the zone holds no valid backup; false without a zone or when the zone refuses.
  [[nodiscard]] bool clearBackupZone();
  void printMemUsage(Ostream& stream) const;

  [[nodiscard]] static std::uint8_t calcNewSC(std::uint8_t old, const char* buffer, int size);
  [[nodiscard]] static int isBackupAllowed() { return 1; }
  // The disk variant's callbacks: 0, or 0x3501E.
  [[nodiscard]] static int readFromDisk(int Start, int End, void* buffer);
  [[nodiscard]] static int writeToDisk(int Start, int End, void* buffer);

  static T_DM_RW_BUzone callbackWriteBUzone_m;
  static T_DM_RW_BUzone callbackReadBUzone_m;
  static T_BU_Allowed callbackIsBUallowed_m;

 private:
  struct ProtectedFile {
    std::string name;
    unsigned long size;
  };

  [[nodiscard]] bool zonePresent() const { return callbackWriteBUzone_m != nullptr && callbackReadBUzone_m != nullptr; }
  // The regular files of the directory in listing order: 1, 0 where they do
  // not fit the zone, -1 where the folder or a file could not be read
  // (reported).
  [[nodiscard]] int listFiles(const std::string& directory, std::vector<ProtectedFile>& files) const;
  void cleanDirectoryIfCorrupted(const std::string& directory);
  // clearBackupZone where the caller goes on either way: a clearing the zone
  // refuses (reported there) is said in the trace too.
  void clearBackupZoneOrSay();
  [[nodiscard]] bool writeToBackupZone(bool verifyOnly, const std::string& directory, const std::vector<ProtectedFile>& files);
  [[nodiscard]] bool copyFile(bool verifyOnly, const std::string& path, int& offset, std::uint8_t& checksum,
                std::uint16_t& size);
  // Reads sizes and data, checks the checksum, then every stored file before
  // any is created.
  [[nodiscard]] bool initRestoreFromBackupZone(const std::string& directory);
  [[nodiscard]] bool storedFilesValid(const std::vector<char>& data, unsigned count) const;
  [[nodiscard]] bool writeStoredFiles(const std::string& directory, const std::vector<char>& data, unsigned count);

  std::uint16_t fileSizeArr_m[maxFiles];
  const std::uint8_t magicByte_m;
  CController* controllerP_m;
};

#endif
