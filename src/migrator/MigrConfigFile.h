// The path tables of the configuration file and the version look-ups built on
// them. Inside the path block, in this order, each with at least one record:
//   releasetodbversion = [ {release, database version}, ... ]
//   cloningpaths       = [ {from version, to version}, ... ]
//   migrpaths          = [ {from version, to version}, ... ]
// A record is "{" elements separated by "," "}": the first element is its
// from, the last its to. Elements are taken character for character (blanks
// included), at most 19 characters, never "!". Every version of the two path
// tables must be a database version of the release table. A fault ends the
// tool (0x1000B, "migr").
#ifndef KELDO_MIGRATOR_MIGRCONFIGFILE_H
#define KELDO_MIGRATOR_MIGRCONFIGFILE_H

#include <string>
#include <vector>

class MigrConfig;

class MigrConfigFile {
 public:
  enum configType { releasetodbversion = 0, cloningpaths = 1, migrpaths = 2 };
  // One record: for the release table, from is the release and to the version.
  struct ConfigRecord {
    std::string from;
    std::string to;
  };
  static constexpr std::size_t maxElementLength = 19;

  // The tables of the configuration file, parsed on first use.
  static MigrConfigFile* getInstance();

  // Parses the path block of reader.
  explicit MigrConfigFile(const MigrConfig& reader);

  // The database-version pairs of a release pair that are rows of
  // "migrpaths", one per call: from-release rows in table order, and for each
  // the to-release rows. A release with an 'x' is a wildcard: rows match that
  // begin with the text before the 'x' less its last character ("5.x": "5").
  bool getFirstDBVersion(const std::string& fromRelease, const std::string& toRelease, std::string& dbFrom,
                         std::string& dbTo);
  bool getNextDBVersion(const std::string& fromRelease, const std::string& toRelease, std::string& dbFrom,
                        std::string& dbTo);
  // The next cloning path from position on whose versions share their main
  // release; position moves past it.
  bool getCloningPaths(std::string& from, std::string& to, int& position) const;
  // Whether a from (to) text of the path tables is a prefix of the version.
  bool checkFromVersion(const std::string& version) const;
  bool checkToVersion(const std::string& version) const;
  // Whether one or more rows of the path tables lead from from to to.
  bool doesFromTopathExist(const std::string& to, const std::string& from) const;
  // Whether {from, to} is a row of "migrpaths".
  bool checkMigrPath(const std::string& from, const std::string& to) const;

 private:
  void parse(const std::string& block);
  bool checkConsistency();
  bool isDatabaseVersion(const std::string& version) const;
  bool checkVersion(const std::string& version, std::string ConfigRecord::*column) const;

  int i_m;  // from-release row of the next look-up
  int k_m;  // to-release row of the next look-up
  std::vector<ConfigRecord> releasetodbVersionArray_m;
  std::vector<ConfigRecord> cloningpathArray_m;
  std::vector<ConfigRecord> migrpathArray_m;
};

#endif
