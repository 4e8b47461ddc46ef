// The character sources of the DML tokenizer: a file of the file API (a DML
// import) and a text in memory (a statement typed on the "dm" command line).
#ifndef KELDO_DEBUG_DML_DMLEXREADER_H
#define KELDO_DEBUG_DML_DMLEXREADER_H

#include <string>

class FsFile;

class CDmLexReader {
 public:
  // The next character; 0 at the end of the source.
  [[nodiscard]] virtual char getChar() = 0;
  // Steps back one character: the next getChar returns the last one again.
  virtual void unGetChar() = 0;
  virtual ~CDmLexReader() = default;
};

// Over a file opened (and closed) by the caller. The file is read in blocks;
// a read error ends the source like its end. Stepping back after the end
// leaves the end in place, so it is reported again.
class CDmLexReader_File : public CDmLexReader {
 public:
  explicit CDmLexReader_File(FsFile* file) : file_m(file) {}
  [[nodiscard]] char getChar() override;
  void unGetChar() override;
  // Why a read of the file failed (minus the host's error number), 0 while
  // none did: the text ended there, and what was parsed is no whole file.
  [[nodiscard]] int failure() const { return failure_m; }

 private:
  FsFile* file_m;
  std::string block_m;
  std::size_t next_m = 0;
  bool atEnd_m = false;
  int failure_m = 0;
};

// Over a text that stays the caller's; its terminating zero is the end.
class CDmLexReader_String : public CDmLexReader {
 public:
  explicit CDmLexReader_String(const char* string) : string_m(string) {}
  [[nodiscard]] char getChar() override { return *string_m++; }
  void unGetChar() override { --string_m; }

 private:
  const char* string_m;
};

#endif
