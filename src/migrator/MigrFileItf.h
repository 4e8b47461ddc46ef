// The keyword reader of the configuration file, as the migration rules see it.
// A keyword line is the keyword at its first whole-word occurrence and the
// words after it, separated by blanks, continued on following lines that
// begin with "+" ("#" lines and empty lines are passed over).
#ifndef KELDO_MIGRATOR_MIGRFILEITF_H
#define KELDO_MIGRATOR_MIGRFILEITF_H

#include <string>

class MigrFileItf {
 public:
  // Rows of the word array of the first overload: a word and its NUL.
  static constexpr unsigned long wordRowSize = 80;

  virtual ~MigrFileItf() = default;

  // The keyword line as words, the keyword first, each row cut to 79
  // characters; at most maxNbrWords of them. The number of words.
  virtual int readMyCmdLine(const char* keyword, char (*words)[wordRowSize], unsigned long maxNbrWords) = 0;
  // The word after the keyword as one number (base 16 with hex, else 10).
  virtual bool readMyCmdLine(const char* keyword, unsigned long* value, bool hex) = 0;
  // The words after the keyword as numbers, as many as bufferSize bytes hold.
  virtual int readMyCmdLine(const char* keyword, unsigned long* values, unsigned long bufferSize, bool hex) = 0;
  // The word after the keyword when it has at most size characters; cmdVal
  // needs size + 1 bytes and is left alone otherwise.
  virtual bool readMyCmdLine(const char* keyword, char* cmdVal, unsigned long size) = 0;
  // The whole text of the configuration file, for a reader whose keyword
  // has rules of its own (the CDE profile directory, see MigrCdePath.h).
  virtual const std::string& getConfigText() const = 0;
};

#endif
