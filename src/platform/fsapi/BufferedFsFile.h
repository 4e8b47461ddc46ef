// A file that reads and writes through a memory buffer to save file-system
// calls, and a serialisation stream of raw bytes over it that keeps numbers
// big-endian. Offered to node code; the tool itself constructs neither.
#ifndef KELDO_PLATFORM_FSAPI_BUFFEREDFSFILE_H
#define KELDO_PLATFORM_FSAPI_BUFFEREDFSFILE_H

#include <cstdint>

#include "platform/fsapi/File.h"

class BufferedFsFile : public FsFile {
 public:
  BufferedFsFile();
  explicit BufferedFsFile(unsigned buffLen);
  BufferedFsFile(const BufferedFsFile&) = delete;
  BufferedFsFile& operator=(const BufferedFsFile&) = delete;

  // Only 2 (write), 4 (read) and 514 (write, created and truncated); any
  // other option gives error -22.
  [[nodiscard]] bool open(const char* name, unsigned option, int& error) override;
  [[nodiscard]] bool open(const char* name, unsigned option) override;
  // The bytes delivered (fewer at the end of the file), -22 for a null
  // buffer, -13 unless open for reading, or an underlying read's code.
  [[nodiscard]] int read(char* buffer, unsigned lenReq) override;
  // Does nothing: 0.
  [[nodiscard]] long seek(long offset, SeekPosition position) override;
  // A null buffer is an assertion; -13 unless open for writing. The last
  // underlying write's result, or 1 when none was needed.
  [[nodiscard]] int write(const char* buffer, unsigned lenReq) override;
  // finish, then frees the buffer.
  ~BufferedFsFile() override;
  // Passes what is buffered to flush and closes the file: 1, or the failure
  // of that flush or of the close (a writer's bytes not known to be stored).
  [[nodiscard]] int finish();
  // Writes the bytes straight to the file when open for writing, else 1.
  [[nodiscard]] virtual int flush(const char* buffer, unsigned len);

  // Copies buffered bytes up to delim, which becomes a NUL (readLen: the
  // bytes copied; 1). The buffer is filled only at position 0; when the
  // buffered data ends first what was copied is terminated (1). -1 when
  // buffLen bytes came without delim, -22 for a null buffer or length 0,
  // -13 unless open for reading.
  [[nodiscard]] int readUntilDelim(char* buffer, unsigned buffLen, unsigned& readLen, char delim);
  [[nodiscard]] std::uint32_t getFsAccessCount() const { return fsAccessCount_m; }

 private:
  [[nodiscard]] int writeBuffer();
  [[nodiscard]] bool atEndOfFile() const;

  std::uint32_t pos_m;
  std::uint32_t buffLen_m;
  std::uint32_t lastByte_m;
  std::uint32_t openOption_m;
  std::uint32_t fsAccessCount_m;
  char* buffer_m;
  bool filled_m;  // a fill has happened: lastByte_m below buffLen_m then means the end of the file
};

namespace SystemData {

// A stream of raw bytes.
class stream {
 public:
  virtual ~stream() {}
  virtual stream& operator<<(bool value) = 0;
  virtual stream& operator<<(char value) = 0;
  virtual stream& operator<<(unsigned char value) = 0;
  virtual stream& operator<<(char* text) = 0;
  virtual stream& operator<<(const char* text) = 0;
  virtual stream& operator<<(unsigned char* text) = 0;
  virtual stream& operator<<(const unsigned char* text) = 0;
  virtual stream& operator<<(long long value) = 0;
  virtual stream& operator<<(unsigned long long value) = 0;
  virtual stream& operator<<(long value) = 0;
  virtual stream& operator<<(unsigned long value) = 0;
  virtual stream& operator<<(short value) = 0;
  virtual stream& operator<<(unsigned short value) = 0;
  virtual stream& operator>>(bool& value) = 0;
  virtual stream& operator>>(char& value) = 0;
  virtual stream& operator>>(unsigned char& value) = 0;
  virtual stream& operator>>(char*& text) = 0;
  virtual stream& operator>>(const char*& text) = 0;
  virtual stream& operator>>(unsigned char*& text) = 0;
  virtual stream& operator>>(const unsigned char*& text) = 0;
  // At most room - 1 bytes of the next text and a NUL; the rest of the text is skipped.
  virtual stream& getString(char* buffer, unsigned long room) = 0;
  virtual stream& getString(unsigned char* buffer, unsigned long room) = 0;
  virtual stream& operator>>(long long& value) = 0;
  virtual stream& operator>>(unsigned long long& value) = 0;
  virtual stream& operator>>(long& value) = 0;
  virtual stream& operator>>(unsigned long& value) = 0;
  virtual stream& operator>>(short& value) = 0;
  virtual stream& operator>>(unsigned short& value) = 0;
  virtual void put(const unsigned char* buffer, unsigned long count, unsigned long start) = 0;
  [[nodiscard]] virtual unsigned long get(unsigned char* buffer, unsigned long count, unsigned long start) = 0;
  [[nodiscard]] virtual unsigned long getPos() = 0;
  virtual void setPos(unsigned long pos) = 0;
  virtual void skip(long n) { setPos(getPos() + static_cast<unsigned long>(n)); }
};

}  // namespace SystemData

// The stream over a BufferedFsFile with the default buffer. Numbers are
// big-endian: short 2 bytes, long 4 (a value outside 32 bits is an assertion
// on writing; reading sign-extends long and zero-extends unsigned long),
// long long 8; texts end in one NUL. The pointer reads change nothing.
class FsFileStream : public SystemData::stream {
 public:
  FsFileStream(const char* name, unsigned option);
  ~FsFileStream() override;
  FsFileStream(const FsFileStream&) = delete;
  FsFileStream& operator=(const FsFileStream&) = delete;

  stream& operator<<(bool value) override;
  stream& operator<<(char value) override;
  stream& operator<<(unsigned char value) override;
  stream& operator<<(char* text) override;
  stream& operator<<(const char* text) override;
  stream& operator<<(unsigned char* text) override;
  stream& operator<<(const unsigned char* text) override;
  stream& operator<<(long long value) override;
  stream& operator<<(unsigned long long value) override;
  stream& operator<<(long value) override;
  stream& operator<<(unsigned long value) override;
  stream& operator<<(short value) override;
  stream& operator<<(unsigned short value) override;
  stream& operator>>(bool& value) override;
  stream& operator>>(char& value) override;
  stream& operator>>(unsigned char& value) override;
  stream& operator>>(char*& text) override;
  stream& operator>>(const char*& text) override;
  stream& operator>>(unsigned char*& text) override;
  stream& operator>>(const unsigned char*& text) override;
  stream& getString(char* buffer, unsigned long room) override;
  stream& getString(unsigned char* buffer, unsigned long room) override;
  stream& operator>>(long long& value) override;
  stream& operator>>(unsigned long long& value) override;
  stream& operator>>(long& value) override;
  stream& operator>>(unsigned long& value) override;
  stream& operator>>(short& value) override;
  stream& operator>>(unsigned short& value) override;
  // Writes count - start bytes from buffer + start.
  void put(const unsigned char* buffer, unsigned long count, unsigned long start) override;
  // Reads up to count bytes into buffer + start; the number really read.
  [[nodiscard]] unsigned long get(unsigned char* buffer, unsigned long count, unsigned long start) override;
  [[nodiscard]] unsigned long getPos() override;              // 0
  void setPos(unsigned long pos) override;      // skips pos bytes
  void skip(long n) override;                   // reads and discards n bytes

  [[nodiscard]] BufferedFsFile& file() { return fsFile_m; }
  // The first failure of the open, a write or a read, 0 while none came:
  // the stream's operators have no result of their own.
  [[nodiscard]] int failure() const { return failure_m; }

 private:
  void putBytes(const unsigned char* bytes, unsigned n);
  [[nodiscard]] bool getBytes(unsigned char* bytes, unsigned n);
  void putBig(std::uint64_t value, unsigned n);
  [[nodiscard]] bool getBig(std::uint64_t* value, unsigned n);
  // A big-endian number of that many bytes, sign-extended for a signed T.
  template <class T>
  stream& readNumber(T& value, unsigned bytes);

  BufferedFsFile fsFile_m;
  int failure_m = 0;
};

#endif
