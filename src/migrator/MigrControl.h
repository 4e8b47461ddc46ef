// The control of one migration run: the command tags written back into the
// configuration file, then the run's configuration and the migration itself.
#ifndef KELDO_MIGRATOR_MIGRCONTROL_H
#define KELDO_MIGRATOR_MIGRCONTROL_H

#include <string>

class MigrControl {
 public:
  // Results of deleteCommandTags.
  enum { tagNotFound = 0, tagDeleted = 1, tagCommentedOut = 2 };
  // A tag's present value is read with this many characters at most.
  static constexpr unsigned long tagValueSize = 19;

  explicit MigrControl(const std::string& runKey);
  MigrControl(const MigrControl&) = delete;
  MigrControl& operator=(const MigrControl&) = delete;
  ~MigrControl();

  // Writes the options -ext, -chain, -nt and -loopback as the tags "EXT",
  // "CHAIN", "NT" and "LOOPBACK" right after "END_PATH_CFG", each decided by
  // itself: a tag whose value differs is removed, and written anew when the
  // option has a value; a tag commented out with "#" is left alone.
  void updateCommandTags(const std::string& file, const std::string& nt, const std::string& ext,
                         const std::string& chain, const std::string& loopback);
  // Removes the tag's first whole-word occurrence with the blanks, the
  // present value and the line end after it.
  int deleteCommandTags(const std::string& file, const std::string& tag, const std::string& presentValue);
  void writeCommandTags(const std::string& file, const std::string& tag, const std::string& value);

  // Prepares the run: work directories, input archive, versions and paths.
  void configure(const std::string& cfgFile, const std::string& inputFile, const std::string& fromVersion,
                 const std::string& toVersion, const std::string& databaseName, int capFlag, bool nceFlag);
  // Runs the migration; its exit status.
  int initMigration(const std::string& outputFile);

 private:
  bool readConfiguration(const std::string& file, std::string& text);
  void replaceConfiguration(const std::string& file, const std::string& text);

  std::string runKey_m;
};

// Registers the migration steps of every application.
void migApplicationInits();

#endif
