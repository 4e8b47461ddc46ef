#include "platform/trace/Ostream.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/common/err_service.h"
#include "platform/common/host_standins.h"
#include "platform/common/os_calls.h"
#include "platform/common/trc_printer.h"
#include "platform/psos/psos.h"
#include "platform/xapi/xapi_debug.h"
#include "platform/xapi/xapi_notepad.h"
#include "platform/xapi/xapi_task.h"

Ostream Ostream::pmd_stream;
// No register until initManager has reserved one.
std::uint32_t Ostream::notepad_nr = 0xFFFFFFFF;

namespace {

constexpr std::uint32_t ostrErrorType = 0x1000F;
constexpr int scratchSize = 1024;  // one formatted value
constexpr int printfSize = 2048;   // one printf text
constexpr int maxWidth = 99;       // widths are taken modulo this
const char overflowMark[] = "OSTREAM ERROR";

// Shared by all streams; used only inside the critical section.
char scratch[scratchSize];

struct CriticalSection {
  CriticalSection() { xt_entercritical(); }
  ~CriticalSection() { xt_exitcritical(); }
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;
};

void ostrReport(const char* text) {
  err_report(ostrErrorType, ERR_CLASS_RECOV, "ostr", __FILE__, __LINE__, text,
             static_cast<unsigned short>(std::strlen(text)));
}

bool hasNotepads(std::uint32_t tid) {
  T_xapi_notepad_block* block = nullptr;
  return xapi_task_block(tid, &block) == 0 && block != nullptr;
}

void removeStreamOnDelete(void* argument) {
  Ostream::removeStream(static_cast<std::uint32_t>(reinterpret_cast<kword>(argument)), nullptr);
}

}  // namespace

Ostream::Ostream() { init(1, 0); }

Ostream::Ostream(unsigned long trcId) { init(trcId, 0); }

Ostream::Ostream(unsigned long trcId, unsigned long taskCheck) { init(trcId, taskCheck); }

Ostream::Ostream(char* buffer, unsigned long size, unsigned long trcId) {
  init(trcId, 0);
  if (buffer != nullptr && size != 0) {
    _buffer = buffer;
    _maxSize = size - 1;
  } else {
    _maxSize = 0;
  }
}

Ostream::~Ostream() {}

void Ostream::init(unsigned long trcId, unsigned long taskCheck) {
  _buffer = _defaultBuffer;
  _currentSize = 0;
  _maxSize = defaultBufferSize;
  _defaultBuffer[0] = '\0';
  _fillChar = ' ';
  _mode = 0;
  _uppercase = 0;
  _indent = 0;
  _lineStart = true;
  _allign = '+';
  _trcId = trcId;
  _ownerTask = 0;
  _prev = nullptr;
  _width = 0;
  _doTaskCheck = taskCheck;
  task_delchk = false;
  buildFormat();
}

// "%", the fill or the left alignment, the width (0 without one); a print
// appends its conversion letters.
void Ostream::buildFormat() {
  const char* flag = _fillChar == '0' ? "0" : _allign == '-' ? "-" : "";
  _formatLength = std::snprintf(_format, sizeof _format, "%%%s%d", flag, _width % maxWidth);
}

void Ostream::checkTaskId() {
  if (_doTaskCheck == 0) return;
  std::uint32_t tid = 0;
  t_ident(nullptr, 0, &tid);
  if (_ownerTask == 0) {
    _ownerTask = tid;
  } else if (_ownerTask != tid) {
    ostrReport("TaskCheck Failed");
  }
}

void Ostream::printFormatted(const char* conversion, const char* failure, ...) {
  char format[sizeof _format + 4];
  std::snprintf(format, sizeof format, "%s%s", _format, conversion);
  va_list args;
  va_start(args, failure);
  int n = std::vsnprintf(scratch, sizeof scratch, format, args);
  va_end(args);
  if (n <= 0) {
    ostrReport(failure);
    return;
  }
  putInBuffer(scratch, n < scratchSize ? static_cast<unsigned long>(n) : scratchSize - 1);
}

void Ostream::printChar(char c) {
  CriticalSection section;
  checkTaskId();
  if (_width != 0) buildFormat();
  printFormatted("c", "printChar Failed", c);
  if (_width != 0) {
    _width = 0;
    buildFormat();
  }
}

// The conversion: the base letter, else d or u.
void Ostream::printInt(int i, bool isUnsigned) {
  CriticalSection section;
  checkTaskId();
  if (_width != 0) buildFormat();
  const char conversion[] = {_mode != 0 ? _mode : isUnsigned ? 'u' : 'd', '\0'};
  printFormatted(conversion, "printInt Failed", i);
  if (_width != 0) {
    _width = 0;
    buildFormat();
  }
}

// A number with no width in decimal, as "%ld" or "%lu" writes it: the
// exports write one for every number field of every record.
void Ostream::putDecimal(long l, bool isUnsigned) {
  char digits[24];
  char* const end = digits + sizeof digits;
  char* p = end;
  const bool negative = !isUnsigned && l < 0;
  unsigned long v = negative ? 0UL - static_cast<unsigned long>(l) : static_cast<unsigned long>(l);
  do {
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  if (negative) *--p = '-';
  putInBuffer(p, static_cast<unsigned long>(end - p));
}

void Ostream::printLong(long l, bool isUnsigned) {
  CriticalSection section;
  checkTaskId();
  if (_width == 0 && _mode == 0) return putDecimal(l, isUnsigned);
  if (_width != 0) buildFormat();
  const char conversion[] = {'l', _mode != 0 ? _mode : isUnsigned ? 'u' : 'd', '\0'};
  printFormatted(conversion, "printLong Failed", l);
  if (_width != 0) {
    _width = 0;
    buildFormat();
  }
}

// The whole address, in unsigned hexadecimal without prefix.
void Ostream::printPointer(const void* p) {
  CriticalSection section;
  checkTaskId();
  if (_width != 0) buildFormat();
  printFormatted("lx", "printPointer Failed", static_cast<unsigned long>(reinterpret_cast<kword>(p)));
  if (_width != 0) {
    _width = 0;
    buildFormat();
  }
}

// Nothing for a null or empty text, and a pending width waits for the next
// value. A text too long for the scratch area goes straight into the buffer:
// no width (at most 98) can pad it.
void Ostream::printString(const char* s) {
  if (s == nullptr || s[0] == '\0') return;
  CriticalSection section;
  checkTaskId();
  if (_width != 0) buildFormat();
  std::size_t length = std::strlen(s);
  // Without a width "%s" writes the text as it is.
  if (_width != 0 && length + maxWidth < scratchSize) {
    printFormatted("s", "printString Failed", s);
  } else {
    putInBuffer(s, length);
  }
  if (_width != 0) {
    _width = 0;
    buildFormat();
  }
}

// A new line starts with the indent, kept below the capacity so some text
// always fits behind it; a buffer flushed in the middle of a line is not a
// new line.
void Ostream::putInBuffer(const char* text, unsigned long length) {
  if (_currentSize == 0 && _lineStart) putIndent();
  _lineStart = false;
  putPiece(text, length);
}

void Ostream::putIndent() {
  unsigned long n = _indent;
  if (_maxSize == 0) return;
  if (n >= _maxSize) n = _maxSize - 1;
  std::memset(_buffer, ' ', n);
  _currentSize = n;
}

// Fills the buffer, flushing it whenever it is full; only a sink that keeps
// its text (StringStream) is still full afterwards, and gets the overflow mark.
void Ostream::putPiece(const char* text, unsigned long length) {
  while (length > 0) {
    if (_currentSize >= _maxSize) {
      markOverflow();
      return;
    }
    unsigned long room = _maxSize - _currentSize;
    unsigned long n = length < room ? length : room;
    std::memcpy(_buffer + _currentSize, text, n);
    if (_uppercase) toupper_string(_buffer + _currentSize, n);
    _currentSize += n;
    text += n;
    length -= n;
    if (n == room) flushBuffer();
  }
}

// The mark and its NUL end the buffer; a buffer shorter than the mark keeps
// as much of it as fits.
void Ostream::markOverflow() {
  unsigned long bytes = _maxSize + 1;
  unsigned long n = bytes < sizeof overflowMark ? bytes : sizeof overflowMark;
  std::memcpy(_buffer + bytes - n, overflowMark, n - 1);
  _buffer[bytes - 1] = '\0';
  _currentSize = _maxSize;
}

void Ostream::toupper_string(char* text, unsigned long length) {
  for (unsigned long i = 0; i < length; ++i) text[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
}

void Ostream::printBuffer() { trc_printf(static_cast<std::uint32_t>(_trcId != 0 ? _trcId : 1), "%s", _buffer); }

void Ostream::flushBuffer() {
  if (_currentSize > 0) {
    const char last = _buffer[_currentSize - 1];
    _lineStart = last == '\n' || last == '\r';
  }
  _buffer[_currentSize] = '\0';
  printBuffer();
  _currentSize = 0;
}

Ostream& Ostream::endl() {
  CriticalSection section;
  printString("\n\r");
  flushBuffer();
  return *this;
}

const char* Ostream::text() {
  _buffer[_currentSize] = '\0';
  return _buffer;
}

Ostream& Ostream::operator<<(char c) {
  printChar(c);
  return *this;
}
Ostream& Ostream::operator<<(unsigned char c) {
  printChar(static_cast<char>(c));
  return *this;
}
Ostream& Ostream::operator<<(const char* s) {
  printString(s);
  return *this;
}
Ostream& Ostream::operator<<(const unsigned char* s) {
  printString(reinterpret_cast<const char*>(s));
  return *this;
}
Ostream& Ostream::operator<<(const void* p) {
  printPointer(p);
  return *this;
}
Ostream& Ostream::operator<<(int i) {
  printInt(i, false);
  return *this;
}
Ostream& Ostream::operator<<(short i) {
  printInt(i, false);
  return *this;
}
Ostream& Ostream::operator<<(unsigned int u) {
  printInt(static_cast<int>(u), true);
  return *this;
}
Ostream& Ostream::operator<<(unsigned short u) {
  printInt(u, true);
  return *this;
}
Ostream& Ostream::operator<<(long l) {
  printLong(l, false);
  return *this;
}
Ostream& Ostream::operator<<(unsigned long u) {
  printLong(static_cast<long>(u), true);
  return *this;
}
Ostream& Ostream::operator<<(Ostream& other) {
  printString(other.text());
  return *this;
}
Ostream& Ostream::operator<<(Ostream& (*manip)(Ostream&)) {
  checkTaskId();
  return manip(*this);
}
Ostream& Ostream::operator<<(const OstreamManip& manip) {
  checkTaskId();
  return manip._f(*this, manip._i);
}

Ostream& Ostream::flush() {
  flushBuffer();
  return *this;
}
Ostream& Ostream::hex() {
  _mode = 'x';
  return *this;
}
Ostream& Ostream::oct() {
  _mode = 'o';
  return *this;
}
Ostream& Ostream::dec() {
  _mode = 0;
  return *this;
}
Ostream& Ostream::uppercase() {
  _uppercase = 1;
  return *this;
}
Ostream& Ostream::nouppercase() {
  _uppercase = 0;
  return *this;
}

Ostream& Ostream::left() {
  CriticalSection section;
  _allign = '-';
  buildFormat();
  return *this;
}

Ostream& Ostream::right() {
  CriticalSection section;
  _allign = '+';
  buildFormat();
  return *this;
}

Ostream& Ostream::setfill(int c) {
  CriticalSection section;
  _fillChar = c == '0' ? '0' : ' ';
  buildFormat();
  return *this;
}

Ostream& Ostream::setw(int n) {
  CriticalSection section;
  _width = n;
  return *this;
}

Ostream& Ostream::increaseIndent(int n) {
  checkTaskId();
  _indent = static_cast<std::uint8_t>(_indent + n);
  return *this;
}

Ostream& Ostream::decreaseIndent(int n) {
  checkTaskId();
  _indent = static_cast<std::uint8_t>(n >= _indent ? 0 : _indent - n);
  return *this;
}

void Ostream::saveState(State& state) {
  checkTaskId();
  state.fillChar = _fillChar;
  state.mode = _mode;
  state.uppercase = _uppercase;
  state.indent = _indent;
  state.unused = 0;
  state.allign = _allign;
}

void Ostream::restoreState(const State& state) {
  CriticalSection section;
  checkTaskId();
  _fillChar = state.fillChar;
  _mode = state.mode;
  _uppercase = state.uppercase;
  _indent = state.indent;
  _allign = state.allign;
  buildFormat();
}

int Ostream::printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = vprintf(format, args);
  va_end(args);
  return n;
}

// The text goes on as a value, never as a format.
int Ostream::vprintf(const char* format, va_list args) {
  char text[printfSize];
  int n = std::vsnprintf(text, sizeof text, format, args);
  printfText(text);
  return n < printfSize ? n : printfSize - 1;
}

void Ostream::printfText(const char* text) { trc_printf(static_cast<std::uint32_t>(_trcId), "%s", text); }

void Ostream::initManager() {
  xt_allocreg(&notepad_nr);
  // The register holds the task's stream: no console command may write it.
  xapi_notepad_mark_address(notepad_nr);
  // The host's task-deletion hook service keeps nothing; the node's deletes the stream.
  taskdel_attach(removeStreamOnDelete, nullptr);
}

// A task XAPI does not know has no register for a stream: it shares pmd_stream.
Ostream* Ostream::getStream(std::uint32_t tid) {
  if (!os_calls_allowed() || notepad_nr == 0xFFFFFFFF || !hasNotepads(tid)) return &pmd_stream;
  kword value = 0;
  if (xt_getreg(tid, notepad_nr, &value) != 0) return &pmd_stream;
  if (value == 0) {
    Ostream* stream = new Ostream();
    stream->setdelchk(true);
    xt_setreg(tid, notepad_nr, reinterpret_cast<kword>(stream));
    return stream;
  }
  return reinterpret_cast<Ostream*>(value);
}

std::uint32_t Ostream::setStream(Ostream* stream, std::uint32_t tid) {
  if (notepad_nr != 0xFFFFFFFF && hasNotepads(tid)) xt_setreg(tid, notepad_nr, reinterpret_cast<kword>(stream));
  return 0;
}

void Ostream::removeStream(std::uint32_t tid, void* /*argument*/) {
  kword value = 0;
  if (notepad_nr == 0xFFFFFFFF || !hasNotepads(tid) || xt_getreg(tid, notepad_nr, &value) != 0 || value == 0) return;
  Ostream* stream = reinterpret_cast<Ostream*>(value);
  if (!stream->getdelchk()) return;
  xt_setreg(tid, notepad_nr, 0);
  delete stream;
}

Ostream& endl(Ostream& s) { return s.endl(); }
Ostream& flush(Ostream& s) { return s.flush(); }
Ostream& hex(Ostream& s) { return s.hex(); }
Ostream& oct(Ostream& s) { return s.oct(); }
Ostream& dec(Ostream& s) { return s.dec(); }
Ostream& left(Ostream& s) { return s.left(); }
Ostream& right(Ostream& s) { return s.right(); }
Ostream& uppercase(Ostream& s) { return s.uppercase(); }
Ostream& nouppercase(Ostream& s) { return s.nouppercase(); }

namespace {

Ostream& applyWidth(Ostream& s, int n) { return s.setw(n); }
Ostream& applyFill(Ostream& s, int c) { return s.setfill(c); }

}  // namespace

OstreamManip setw(int n) { return OstreamManip{applyWidth, n}; }
OstreamManip setfill(int c) { return OstreamManip{applyFill, c}; }
