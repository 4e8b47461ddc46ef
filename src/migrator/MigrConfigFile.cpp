/*
 * Parses the three tables of the configuration's path block (release to database version, cloning
 * paths and migration paths) and answers version and path questions from them. getInstance builds
 * a MigrConfig and hands its path block to the constructor, which calls parse. parse reads the
 * tables in a fixed order, then checkConsistency checks every path row against the version table,
 * reporting any failure through migrFatal. getFirstDBVersion resets the scan position i_m and k_m,
 * which getNextDBVersion continues from, so a run of getNextDBVersion calls starts with
 * getFirstDBVersion.
 */
#include "migrator/MigrConfigFile.h"

#include <cstring>

#include "migrator/MigrConfig.h"
#include "migrator/MigrErrors.h"
#include "migrator/MigrGraph.h"

namespace {

// Indexed by the table numbers parse loops over, in the order the tables must appear.
const char* const tableNames[] = {"releasetodbversion", "cloningpaths", "migrpaths"};

const char* const recordsText = "Syntax errors in reading configrecords";
const char* const typeText = "Syntax errors in reading configtype";
const char* const migrInconsistentText = "Inconsistency in tables migrpathArray and releasetodbVersionArray";
const char* const cloningInconsistentText = "Inconsistency in tables cloningPathsArray and releasetodbVersionArray";
const char* const noConfigDataText = "Unable to get configdata";

constexpr std::size_t mainReleaseLength = 4;
const char wildcardMark = 'x';
const char* const reachabilityGraph = "test";

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isWhite(char c) { return isBlank(c) || c == '\n' || c == '\r'; }

// A reader over the path block: positions never run past its end.
struct Cursor {
  const std::string& text;
  std::size_t pos;

  bool atEnd() const { return pos >= text.size(); }
  // At the end, peek gives '\0', so every take fails there.
  char peek() const { return atEnd() ? '\0' : text[pos]; }
  void skip(bool (*isSkipped)(char)) {
    while (!atEnd() && isSkipped(text[pos])) ++pos;
  }
  bool take(char c) {
    if (peek() != c) return false;
    ++pos;
    return true;
  }
};

// "{" element ("," element)* "}"
bool readRecord(Cursor& in, MigrConfigFile::ConfigRecord& record) {
  if (!in.take('{')) return false;
  std::vector<std::string> elements;
  for (;;) {
    std::size_t start = in.pos;
    while (!in.atEnd() && in.peek() != ',' && in.peek() != '}') {
      // A '!' anywhere in a record rejects the whole table.
      if (in.peek() == '!') return false;
      ++in.pos;
    }
    if (in.atEnd() || in.pos - start > MigrConfigFile::maxElementLength) return false;
    elements.push_back(in.text.substr(start, in.pos - start));
    if (in.take('}')) break;
    in.take(',');
  }
  // Only the first and last elements are kept: "{a,b,c}" gives a to c, and "{a}" gives a to a.
  // Empty elements are allowed.
  record.from = elements.front();
  record.to = elements.back();
  return true;
}

// blank* "=" ws* "[" ws* record ("," ws* record)* ws* "]", after the name.
bool readTable(Cursor& in, std::vector<MigrConfigFile::ConfigRecord>& rows) {
  // Only blanks may come before '=', but newlines are also allowed after it and around the
  // records.
  in.skip(isBlank);
  if (!in.take('=')) return false;
  in.skip(isWhite);
  if (!in.take('[')) return false;
  in.skip(isWhite);
  for (;;) {
    MigrConfigFile::ConfigRecord record;
    if (!readRecord(in, record)) return false;
    rows.push_back(record);
    // A comma must be followed by another record, so a comma right before ']' fails.
    if (in.take(',')) {
      in.skip(isWhite);
      continue;
    }
    in.skip(isWhite);
    return in.take(']');
  }
}

bool releaseMatches(const std::string& rowRelease, const std::string& release) {
  std::size_t mark = release.find(wildcardMark);
  if (mark == std::string::npos) return rowRelease == release;
  // The character before the mark is dropped as well: "R10.x" has its mark at 4, so the prefix is
  // "R10". A mark at position 0 gives an empty prefix, which matches every row.
  const std::string prefix = release.substr(0, mark > 0 ? mark - 1 : 0);
  return rowRelease.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

MigrConfigFile* MigrConfigFile::getInstance() {
  // Built once on first call, from its own MigrConfig, which reads the file again apart from
  // getFileInstance's reader.
  static MigrConfigFile instance{MigrConfig()};
  return &instance;
}

// After a fatal report, the tables stay as far as they were filled.
MigrConfigFile::MigrConfigFile(const MigrConfig& reader) : i_m(0), k_m(0) {
  if (!reader.hasConfigData()) {
    migrFatal(MIGR_ERR_ENGINE, __FILE__, __LINE__, noConfigDataText);
    return;
  }
  parse(reader.getconfigData());
}

// Each table is searched from where the one before ended, so tables out of
// order are missed: then a table is absent, or "migrpaths" is not the last.
void MigrConfigFile::parse(const std::string& block) {
  std::vector<ConfigRecord>* const tables[] = {&releasetodbVersionArray_m, &cloningpathArray_m, &migrpathArray_m};
  bool found[] = {false, false, false};
  int lastFound = -1;
  Cursor in{block, 0};
  for (int t = releasetodbversion; t <= migrpaths; ++t) {
    // Table names are found as plain substrings, not whole words, searched from where the previous
    // table ended.
    std::size_t at = block.find(tableNames[t], in.pos);
    if (at == std::string::npos) continue;
    in.pos = at + std::strlen(tableNames[t]);
    found[t] = true;
    lastFound = t;
    if (!readTable(in, *tables[t])) {
      migrFatal(MIGR_ERR_ENGINE, __FILE__, __LINE__, recordsText);
      return;
    }
  }
  // A missing migrpaths is reported as a records error. Another missing table is reported as a
  // type error.
  if (lastFound != migrpaths) {
    migrFatal(MIGR_ERR_ENGINE, __FILE__, __LINE__, recordsText);
    return;
  }
  for (bool tableFound : found) {
    if (!tableFound) {
      migrFatal(MIGR_ERR_ENGINE, __FILE__, __LINE__, typeText);
      return;
    }
  }
  checkConsistency();
}

bool MigrConfigFile::checkConsistency() {
  const struct {
    const std::vector<ConfigRecord>* rows;
    const char* text;
  } pathTables[] = {{&migrpathArray_m, migrInconsistentText}, {&cloningpathArray_m, cloningInconsistentText}};
  for (const auto& table : pathTables) {
    for (const ConfigRecord& row : *table.rows) {
      // Both ends of every path row must appear in the "to" column of the release-to-version
      // table.
      if (!isDatabaseVersion(row.from) || !isDatabaseVersion(row.to)) {
        migrFatal(MIGR_ERR_ENGINE, __FILE__, __LINE__, table.text);
        return false;
      }
    }
  }
  return true;
}

bool MigrConfigFile::isDatabaseVersion(const std::string& version) const {
  for (const ConfigRecord& row : releasetodbVersionArray_m) {
    if (row.to == version) return true;
  }
  return false;
}

bool MigrConfigFile::getFirstDBVersion(const std::string& fromRelease, const std::string& toRelease,
                                       std::string& dbFrom, std::string& dbTo) {
  i_m = 0;
  k_m = 0;
  return getNextDBVersion(fromRelease, toRelease, dbFrom, dbTo);
}

bool MigrConfigFile::getNextDBVersion(const std::string& fromRelease, const std::string& toRelease,
                                      std::string& dbFrom, std::string& dbTo) {
  const int rows = static_cast<int>(releasetodbVersionArray_m.size());
  // For each row matching fromRelease, the scan tries each row matching toRelease whose database
  // versions have a direct migration row. k_m moves past the match before returning, so the next
  // call resumes at the following row, and it is reset whenever i_m advances.
  for (; i_m < rows; ++i_m, k_m = 0) {
    const ConfigRecord& from = releasetodbVersionArray_m[static_cast<std::size_t>(i_m)];
    if (!releaseMatches(from.from, fromRelease)) continue;
    for (; k_m < rows; ++k_m) {
      const ConfigRecord& to = releasetodbVersionArray_m[static_cast<std::size_t>(k_m)];
      if (!releaseMatches(to.from, toRelease) || !checkMigrPath(from.to, to.to)) continue;
      dbFrom = from.to;
      dbTo = to.to;
      ++k_m;
      return true;
    }
  }
  return false;
}

bool MigrConfigFile::getCloningPaths(std::string& from, std::string& to, int& position) const {
  // A negative position starts at 0. On a match, position becomes one past the row returned, so
  // passing it back continues the scan.
  for (int i = position < 0 ? 0 : position; i < static_cast<int>(cloningpathArray_m.size()); ++i) {
    const ConfigRecord& row = cloningpathArray_m[static_cast<std::size_t>(i)];
    // Only rows whose first four characters agree, that is the same main release, are offered.
    if (row.from.compare(0, mainReleaseLength, row.to, 0, mainReleaseLength) != 0) continue;
    from = row.from;
    to = row.to;
    position = i + 1;
    return true;
  }
  return false;
}

// The cloning rows, then the migration rows; an empty text in the compared
// column ends the scan.
bool MigrConfigFile::checkVersion(const std::string& version, std::string ConfigRecord::*column) const {
  for (const std::vector<ConfigRecord>* rows : {&cloningpathArray_m, &migrpathArray_m}) {
    for (const ConfigRecord& row : *rows) {
      const std::string& text = row.*column;
      // An empty text in the compared column ends the whole scan, migration rows included.
      // Otherwise version matches when it starts with the row's text.
      if (text.empty()) return false;
      if (version.compare(0, text.size(), text) == 0) return true;
    }
  }
  return false;
}

bool MigrConfigFile::checkFromVersion(const std::string& version) const {
  return checkVersion(version, &ConfigRecord::from);
}

bool MigrConfigFile::checkToVersion(const std::string& version) const {
  return checkVersion(version, &ConfigRecord::to);
}

bool MigrConfigFile::doesFromTopathExist(const std::string& to, const std::string& from) const {
  MigrGraph graph(reachabilityGraph);
  for (const std::vector<ConfigRecord>* rows : {&migrpathArray_m, &cloningpathArray_m}) {
    // Edges come from both the migration and cloning tables. Note the argument order: to comes
    // first, from second.
    for (const ConfigRecord& row : *rows) graph.addEdge(row.from, row.to);
  }
  return graph.isReachable(from, to);
}

bool MigrConfigFile::checkMigrPath(const std::string& from, const std::string& to) const {
  for (const ConfigRecord& row : migrpathArray_m) {
    if (row.from == from && row.to == to) return true;
  }
  return false;
}
