// The node's own formatted output stream, used everywhere instead of the
// standard streams. Values are written with << and manipulators; text collects
// in a fixed buffer and a virtual sink emits it when the buffer is full and at
// every line end or flush. The base class's sink is the trace printer; the
// sink classes are in OstreamSinks.h, the log streams in the log layer.
//
// Nothing is flushed by the destructor: text after the last endl or flush is
// lost, except on the log streams. A copy shares the buffer of its source
// (copying is member by member), so the source must outlive the copy.
#ifndef KELDO_PLATFORM_TRACE_OSTREAM_H
#define KELDO_PLATFORM_TRACE_OSTREAM_H

#include <cstdarg>
#include <cstdint>

class Ostream;

// A manipulator with an int argument (setw, setfill).
struct OstreamManip {
  Ostream& (*_f)(Ostream&, int);
  int _i;
};

class Ostream {
 public:
  static constexpr unsigned long defaultBufferSize = 128;

  // The format state saveState keeps; the trace id is not saved or restored.
  struct State {
    char fillChar;
    char mode;
    char uppercase;
    std::uint8_t indent;
    char unused;  // always 0
    char allign;
    unsigned long trcId;
  };

  Ostream();
  explicit Ostream(unsigned long trcId);
  Ostream(unsigned long trcId, unsigned long taskCheck);
  Ostream(const Ostream&) = default;
  Ostream& operator=(const Ostream&) = default;
  virtual ~Ostream();

  // Prints "\n\r" (a pending width pads it), then flushes.
  virtual Ostream& endl();
  // Emits the buffer's text; the base sink is the trace printer.
  virtual void printBuffer();
  // NUL-terminates the buffer, emits it and empties it.
  virtual void flushBuffer();

  Ostream& operator<<(char c);
  Ostream& operator<<(unsigned char c);
  Ostream& operator<<(const char* s);
  Ostream& operator<<(const unsigned char* s);
  Ostream& operator<<(const void* p);
  Ostream& operator<<(int i);
  Ostream& operator<<(short i);
  Ostream& operator<<(unsigned int u);
  Ostream& operator<<(unsigned short u);
  Ostream& operator<<(long l);
  Ostream& operator<<(unsigned long u);
  Ostream& operator<<(Ostream& other);
  Ostream& operator<<(Ostream& (*manip)(Ostream&));
  Ostream& operator<<(const OstreamManip& manip);

  // Empties the buffer into the sink; a sink that gathers writes it out.
  virtual Ostream& flush();
  Ostream& hex();
  Ostream& oct();
  Ostream& dec();
  Ostream& uppercase();
  Ostream& nouppercase();
  Ostream& left();
  Ostream& right();
  // '0' or ' '; any other character counts as ' '.
  Ostream& setfill(int c);
  // The width of the next value only.
  Ostream& setw(int n);
  // Blanks put at the start of every new buffer; 8 bits, wrapping.
  Ostream& increaseIndent(int n);
  Ostream& decreaseIndent(int n);
  void saveState(State& state);
  void restoreState(const State& state);

  void setTraceId(unsigned long trcId) { _trcId = trcId; }
  void setTaskCheck(unsigned long check) { _doTaskCheck = check; }
  void setdelchk(bool deletable) { task_delchk = deletable; }
  bool getdelchk() const { return task_delchk; }
  void storeStream(Ostream* stream) { _prev = stream; }
  Ostream* retrieveStream() const { return _prev; }

  // Format (to at most 2047 characters) and hand the text straight to
  // printfText, bypassing the buffer.
  int printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  int vprintf(const char* format, va_list args);
  // Where printf's text goes: the trace printer on this stream's channel,
  // unless a sink has a channel of its own.
  virtual void printfText(const char* text);

  // The text collected so far, NUL-terminated in the buffer.
  const char* text();
  unsigned long length() const { return _currentSize; }

  // Stream manager: every task's default stream, kept in an XAPI notepad.
  static void initManager();
  // Before operating-system calls are allowed: pmd_stream.
  static Ostream* getStream(std::uint32_t tid);
  static std::uint32_t setStream(Ostream* stream, std::uint32_t tid);
  static void removeStream(std::uint32_t tid, void* argument);

  static Ostream pmd_stream;
  static std::uint32_t notepad_nr;

 protected:
  // A stream over a caller's buffer of size bytes (size - 1 characters).
  Ostream(char* buffer, unsigned long size, unsigned long trcId);
  void putInBuffer(const char* text, unsigned long length);
  static void toupper_string(char* text, unsigned long length);

  char* _buffer;
  unsigned long _currentSize;
  unsigned long _maxSize;
  char _defaultBuffer[defaultBufferSize + 1];

 private:
  void init(unsigned long trcId, unsigned long taskCheck);
  void buildFormat();
  void checkTaskId();
  // One value: the format with its conversion, then the value.
  void printChar(char c);
  void printInt(int i, bool isUnsigned);
  void printLong(long l, bool isUnsigned);
  void printPointer(const void* p);
  void printString(const char* s);
  // Formats into the shared scratch area and puts the result in the buffer.
  void putDecimal(long l, bool isUnsigned);
  void printFormatted(const char* conversion, const char* failure, ...);
  void putPiece(const char* text, unsigned long length);
  void putRepeated(char c, unsigned long count);
  void putIndent();
  void markOverflow();

  char _format[20];
  int _formatLength;
  char _fillChar;
  char _mode;
  char _uppercase;
  std::uint8_t _indent;
  // The next text starts a line: only then is the indent put in front.
  bool _lineStart;
  char _allign;
  unsigned long _trcId;
  unsigned long _ownerTask;
  Ostream* _prev;
  int _width;
  unsigned long _doTaskCheck;
  bool task_delchk;
};

// Manipulators without argument.
Ostream& endl(Ostream& s);
Ostream& flush(Ostream& s);
Ostream& hex(Ostream& s);
Ostream& oct(Ostream& s);
Ostream& dec(Ostream& s);
Ostream& left(Ostream& s);
Ostream& right(Ostream& s);
Ostream& uppercase(Ostream& s);
Ostream& nouppercase(Ostream& s);

OstreamManip setw(int n);
OstreamManip setfill(int c);

#endif
