// The control of one migration run: the command tags written back into the
// configuration file, then the run's configuration and the migration itself.
//
// configure makes the work directories "from_" + run key (the current
// container) and "to_" + run key (where each hop builds the next one), both
// created exclusively and removed at exit only when this run made them;
// unpacks the input archive, decides the current and target versions and
// unpacks the CDE parameter archive. initMigration migrates or only checks,
// writes the status report, the output archive and the log's one footer.
// Every fault of the run's set-up is non-recoverable: record, footer, status 3.
#ifndef KELDO_MIGRATOR_MIGRCONTROL_H
#define KELDO_MIGRATOR_MIGRCONTROL_H

#include <memory>
#include <string>
#include <vector>

class MigrConfigFile;
class MigrDatabaseFactory;
class MigrDmTar;
class Migrator;

class MigrControl {
 public:
  // Results of deleteCommandTags.
  enum { tagNotFound = 0, tagDeleted = 1, tagCommentedOut = 2 };
  // A tag's present value is read with this many characters at most.
  static constexpr unsigned long tagValueSize = 19;

  // The version a run goes to when -to is not given.
  static const char* const defaultTarget;  // "A4.500"

  // Null services are the process's: the migrator singleton (deleted with
  // this object), the object database and the configuration's path tables.
  explicit MigrControl(const std::string& runKey, Migrator* migrator = nullptr,
                       MigrDatabaseFactory* databases = nullptr, MigrConfigFile* paths = nullptr);
  MigrControl(const MigrControl&) = delete;
  MigrControl& operator=(const MigrControl&) = delete;
  ~MigrControl();

  // Writes the options -ext, -chain, -nt and -loopback as the tags "EXT",
  // "CHAIN", "NT" and "LOOPBACK" right after "END_PATH_CFG", each decided by
  // itself: a tag whose value differs is removed, and written anew when the
  // option has a value; a tag commented out with "#" is left alone. A tag is
  // only ever a whole line after the path block (MigrConfig::findTagLine);
  // nothing else of the file changes.
  void updateCommandTags(const std::string& file, const std::string& nt, const std::string& ext,
                         const std::string& chain, const std::string& loopback);
  // Removes the tag's first tag line, line end included, when it holds the
  // present value.
  int deleteCommandTags(const std::string& file, const std::string& tag, const std::string& presentValue);
  void writeCommandTags(const std::string& file, const std::string& tag, const std::string& value);

  // Prepares the run: work directories, input archive, versions and paths.
  // With capFlag nothing but the migrator and the archive object.
  void configure(const std::string& cfgFile, const std::string& inputFile, const std::string& fromVersion,
                 const std::string& toVersion, const std::string& databaseName, int capFlag, bool nceFlag);
  // Runs the migration or the check: 0, 1 (migration failed) or 2 (check
  // failed). With -cap the capability tables, and the tool ends with 0.
  int initMigration(const std::string& outputFile);
  // Packs the current container into the output archive, then writes the
  // footer with status 0.
  void makeTar(const std::string& outputFile);
  void printStatus(int status, bool checkOnly);
  // The log's footer, written once: the first call closes the log.
  void printFooter(int status);
  // An empty target is the default one.
  void setVersions(const std::string& from, const std::string& to);

  const std::string& currentVersion() const { return currentVersion_m; }
  const std::string& desiredVersion() const { return desiredVersion_m; }
  const std::string& dataBaseName() const { return dataBaseName_m; }

  // Removes the work directories this run made; the exit sweeper's routine.
  static void cleanupTempDirs();

 private:
  bool readConfiguration(const std::string& file, std::string& text);
  void replaceConfiguration(const std::string& file, const std::string& text);

  Migrator& migrator();
  MigrDatabaseFactory& databases();
  MigrConfigFile& paths();
  // Each step of configure: false after a fault.
  bool createWorkDirectories();
  bool unpackInput(const std::string& inputFile, std::string& container);
  bool containerVersion(const std::string& container, bool nceFlag, std::string& version);
  void takeStoredVersionAndName(const std::string& container, std::string& version);
  bool checkedTarget(const std::string& toVersion, std::string& target);
  bool checkPaths(const std::string& current, const std::string& target);
  // The CDE parameter archive of the configuration's "CDE_FILE_PATH": never
  // fails the run, every outcome is a log line.
  void extractCdeArchive(const std::string& cfgFile);
  bool readCdeDirectory(const std::string& cfgFile, std::string& directory);
  // held: the archive's name and the names of its entries.
  void deleteCdeLeftovers(const std::string& directory, const std::vector<std::string>& held);

  std::string runKey_m;
  int capFlag_m;
  Migrator* migrator_m;
  bool ownsMigrator_m;
  MigrDatabaseFactory* databases_m;
  MigrConfigFile* paths_m;
  std::unique_ptr<MigrDmTar> migTar_m;
  std::string currentVersion_m;
  std::string desiredVersion_m;
  std::string dataBaseVer_m;
  std::string dataBaseName_m;
  bool footerWritten_m;
};

// Registers the migration steps of every application.
void migApplicationInits();

#endif
