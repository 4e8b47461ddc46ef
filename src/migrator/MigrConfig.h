// The configuration file as text: the whole file, its path block (between
// the lines that begin with "START_PATH_CFG" and "END_PATH_CFG") and its
// keyword lines. A missing file, an unreadable one or a missing marker ends
// the tool (0x10004, "migr").
#ifndef KELDO_MIGRATOR_MIGRCONFIG_H
#define KELDO_MIGRATOR_MIGRCONFIG_H

#include <string>
#include <vector>

#include "migrator/MigrFileItf.h"

class MigrConfig : public MigrFileItf {
 public:
  static const char* const startMarker;  // "START_PATH_CFG"
  static const char* const endMarker;    // "END_PATH_CFG"

  // The file every reader reads; set before the first one is made.
  static void setConfigFielName(const char* flName);
  // The process-wide reader, made (and the file read) on first use.
  static MigrConfig* getFileInstance();
  static void deleteFileInstance();

  // Reads the file named by setConfigFielName.
  MigrConfig();

  bool hasConfigData() const { return hasConfigData_m; }
  const std::string& getconfigData() const { return configData_m; }
  // Reads the file's text again; the path block stays as it was.
  void refreshBuffer();

  // The keyword line's words, uncut; the number of words (0: no such keyword).
  int readKeywordLine(const char* keyword, std::vector<std::string>& words) const;

  int readMyCmdLine(const char* keyword, char (*words)[wordRowSize], unsigned long maxNbrWords) override;
  bool readMyCmdLine(const char* keyword, unsigned long* value, bool hex) override;
  int readMyCmdLine(const char* keyword, unsigned long* values, unsigned long bufferSize, bool hex) override;
  bool readMyCmdLine(const char* keyword, char* cmdVal, unsigned long size) override;
  const std::string& getConfigText() const override { return content_m; }

  // The first occurrence of word with no letter, digit or '_' on either side.
  static std::size_t findKeyword(const std::string& text, const std::string& word);
  // Where the end marker that closes the path block starts; npos without one.
  // A marker is the word at the start of a line, blanks before it allowed.
  static std::size_t findPathBlockEnd(const std::string& text);
  // Where the line after the end marker's whole line starts (the text's end
  // when that line is the last); npos without a path block.
  static std::size_t findAfterPathBlock(const std::string& text);

  // A command tag's line: the line from start to next (its line end
  // included) and the tag's value; commented when a '#' stands right before
  // the tag.
  struct TagLine {
    std::size_t start = 0;
    std::size_t next = 0;
    std::string value;
    bool commented = false;
  };
  // The first line after the end marker's own line that is wholly a tag
  // line: the tag at the line's start (or right after a '#'), blanks, one
  // value of at most maxValue characters, blanks at most. Text anywhere
  // else, a comment that names the tag included, is no tag line.
  static bool findTagLine(const std::string& text, const std::string& tag, std::size_t maxValue, TagLine& line);

 private:
  bool readContent();

  std::string content_m;
  std::string configData_m;
  bool hasConfigData_m;

  static std::string fileName_m;
  static MigrConfig* instance_m;
};

#endif
