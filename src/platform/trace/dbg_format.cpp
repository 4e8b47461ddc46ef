/*
 * Formats printf-style text for the debug console with its own conversion code. dbg_vprintf copies
 * literal characters into an Output area and hands each "%" sequence to convert. convert parses
 * flags, width, precision and size into a Field, reads the matching argument and pads the
 * converted text through putPadded. The area goes to dbg_output whenever 511 characters collect
 * and once more at the end, so a long text reaches the sink in chunks. When operating-system calls
 * are allowed, formatting runs under the DBGP semaphore, and a time-out on it drops the whole
 * text.
 */
#include "platform/trace/dbg_format.h"

#include <cmath>
#include <cstring>

#include "platform/common/err_service.h"
#include "platform/common/os_calls.h"
#include "platform/psos/psos.h"
#include "platform/trace/dbg_dispatch.h"

namespace {

constexpr int areaSize = 512;       // output collects here, 511 characters a chunk
constexpr int conversionSize = 36;  // one converted number with its sign and prefix
constexpr int maxIntPrecision = 33;
constexpr int maxFloatPrecision = 20;
constexpr int defaultFloatPrecision = 6;
constexpr std::uint32_t dbgpWaitTicks = 5000;
constexpr std::uint32_t timeoutStatus = 6;

// Time-outs on "DBGP"; one report per 256 of them.
std::uint8_t dbgpTimeouts = 0;

// The output area and what it has produced so far.
struct Output {
  char area[areaSize];
  int used = 0;
  int total = 0;

  // The area is flushed once 511 characters are stored, which leaves room for the terminator. used
  // restarts at 0 while total keeps counting. A 600-character text flushes 511 here and 89 at the
  // end of dbg_vprintf, and total ends at 600.
  void put(char c) {
    area[used++] = c;
    ++total;
    if (used == areaSize - 1) {
      area[used] = '\0';
      dbg_output(area, used);
      used = 0;
    }
  }
  void put(const char* text, int length) {
    for (int i = 0; i < length; ++i) put(text[i]);
  }
  void repeat(char c, int n) {
    for (; n > 0; --n) put(c);
  }
};

struct Field {
  bool left = false;
  bool plus = false;
  bool blank = false;
  bool alternate = false;
  bool zero = false;
  int width = 0;
  int precision = 0;
  bool hasPrecision = false;
  int size = 0;  // 0, 'h', 'l' or 'L' (ll)
};

// Wider fields only pad; the cap keeps the number from overflowing.
void addDigit(int& number, char digit) {
  // A width written as "1234567" stops growing at 123456.
  if (number < 100000) number = number * 10 + (digit - '0');
}

// Reads the flags, width, precision and size after "%"; returns the position
// of the conversion letter.
const char* parseField(const char* p, Field& field, va_list& args) {
  for (;; ++p) {
    switch (*p) {
      case '-': field.left = true; continue;
      case '+': field.plus = true; continue;
      case ' ': field.blank = true; continue;
      case '#': field.alternate = true; continue;
      // '0' is a flag only here, because widths start at 1 to 9 below. In "%05d", '0' is the zero
      // flag and 5 the width.
      case '0': field.zero = true; continue;
      case '*':
        // A negative '*' width means left alignment, so -6 gives a left-aligned field of width 6.
        field.width = va_arg(args, int);
        if (field.width < 0) {
          field.left = true;
          field.width = -field.width;
        }
        continue;
      case '.':
        field.hasPrecision = true;
        field.precision = 0;
        // A negative '.*' precision is kept here, and clampPrecision later makes it 0.
        if (p[1] == '*') {
          field.precision = va_arg(args, int);
          ++p;
        } else {
          while (p[1] >= '0' && p[1] <= '9') addDigit(field.precision, *++p);
        }
        continue;
      case 'h': field.size = 'h'; continue;
      case 'l': field.size = field.size == 'l' ? 'L' : 'l'; continue;
      default: break;
    }
    if (*p >= '1' && *p <= '9') {
      field.width = 0;
      for (; *p >= '0' && *p <= '9'; ++p) addDigit(field.width, *p);
      // Steps back so that the loop's ++p lands on the first character after the digits.
      --p;
      continue;
    }
    return p;
  }
}

// The argument of an integer conversion, read with the type its size names.
std::int64_t signedArg(const Field& field, va_list& args) {
  switch (field.size) {
    case 'l': return va_arg(args, long);
    // 'L' keeps only the low 32 bits: 0x100000005 prints 5, and 0xFFFFFFFF prints -1 as signed.
    case 'L': return static_cast<std::int32_t>(static_cast<std::uint32_t>(va_arg(args, long long)));
    case 'h': return static_cast<short>(va_arg(args, int));
    default: return va_arg(args, int);
  }
}

std::uint64_t unsignedArg(const Field& field, va_list& args) {
  switch (field.size) {
    case 'l': return va_arg(args, unsigned long);
    case 'L': return static_cast<std::uint32_t>(va_arg(args, unsigned long long));
    case 'h': return static_cast<unsigned short>(va_arg(args, unsigned));
    default: return va_arg(args, unsigned);
  }
}

// The padding rule shared by every conversion but "%" and unknown letters.
void putPadded(Output& out, const Field& field, const char* text, int length) {
  // Zeros go before everything in text, including a sign or 0x prefix placed there.
  int missing = field.width > length ? field.width - length : 0;
  if (!field.left) out.repeat(field.zero ? '0' : ' ', missing);
  out.put(text, length);
  if (field.left) out.repeat(' ', missing);
}

int clampPrecision(int precision, int limit) { return precision < 0 ? 0 : precision > limit ? limit : precision; }

void convertInteger(Output& out, Field field, char conversion, va_list& args) {
  char text[conversionSize + 1];
  int n = 0;
  std::uint64_t magnitude = 0;
  unsigned base = 10;
  if (conversion == 'd' || conversion == 'i') {
    std::int64_t v = signedArg(field, args);
    // Negating in unsigned 64-bit keeps the magnitude of the most negative value exact.
    magnitude = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    char sign = v < 0 ? '-' : field.plus ? '+' : field.blank ? ' ' : '\0';
    // With the zero flag, "%05d" of -42 puts '-' first, shrinks the width to 4 and pads "42" to
    // "0042", giving "-0042".
    if (sign != '\0' && field.zero) {
      // The sign goes ahead of the zeros.
      out.put(sign);
      if (field.width > 0) --field.width;
    } else if (sign != '\0') {
      text[n++] = sign;
    }
  } else if (conversion == 'p') {
    magnitude = reinterpret_cast<std::uintptr_t>(va_arg(args, void*));
    base = 16;
  } else {
    magnitude = unsignedArg(field, args);
    base = conversion == 'u' ? 10 : conversion == 'o' || conversion == 'O' ? 8 : 16;
    // Raising the precision by the prefix length also makes it non-zero, which turns zero padding
    // off below.
    if (field.alternate && base == 16) {
      text[n++] = '0';
      text[n++] = conversion;
      field.precision += 2;
    } else if (field.alternate && base == 8) {
      text[n++] = '0';
      field.precision += 1;
    }
  }
  int precision = clampPrecision(field.precision, maxIntPrecision);
  // A non-zero precision turns the zero flag off, so "%08.3d" of 5 pads with blanks: "     005".
  if (precision != 0) field.zero = false;
  // Only 'X' gets capital digits. 'p' prints lowercase hex with no prefix.
  n += dbg_itoa(text + n, magnitude, base, conversion == 'X', precision);
  putPadded(out, field, text, n);
}

void convertFloat(Output& out, Field field, va_list& args) {
  double value = va_arg(args, double);
  int decimals = field.hasPrecision ? clampPrecision(field.precision, maxFloatPrecision) : defaultFloatPrecision;
  char text[conversionSize + 1];
  int n = dbg_ftoa(text, value, decimals);
  // Floats always pad with blanks.
  field.zero = false;
  putPadded(out, field, text, n);
}

void convertString(Output& out, const Field& field, va_list& args) {
  const char* text = va_arg(args, const char*);
  if (text == nullptr) text = "(null)";
  int length = static_cast<int>(std::strlen(text));
  // Only a positive precision shorter than the text truncates, so "%.0s" prints the whole text.
  if (field.hasPrecision && field.precision > 0 && field.precision < length) length = field.precision;
  putPadded(out, field, text, length);
}

// Gives the position after the conversion letter, or null at the end of the format.
const char* convert(Output& out, const char* p, va_list& args) {
  Field field;
  p = parseField(p, field, args);
  char conversion = *p;
  switch (conversion) {
    case '\0':
      return nullptr;
    case 'd':
    case 'i':
    case 'u':
    case 'o':
    case 'O':
    case 'x':
    case 'X':
    case 'p':
      convertInteger(out, field, conversion, args);
      break;
    case 'f':
      convertFloat(out, field, args);
      break;
    case 's':
      convertString(out, field, args);
      break;
    case 'c': {
      char c = static_cast<char>(va_arg(args, int));
      putPadded(out, field, &c, 1);
      break;
    }
    case 'n':
      *va_arg(args, int*) = out.used;
      break;
    default:
      // "%%" and unknown letters print the letter itself, with no padding and no argument
      // consumed.
      out.put(conversion);
      break;
  }
  return p + 1;
}

enum DbgpState { dbgpTaken, dbgpTimedOut, dbgpNotTaken };

// The semaphore exists once the dispatcher has started; before that a take
// fails and the text is printed unguarded.
DbgpState takeDbgp() {
  std::uint32_t rc = sm_p(dbg_printf_sem, 0, dbgpWaitTicks);
  if (rc == 0) return dbgpTaken;
  // Any failure other than the time-out status leaves the text to print without the lock.
  if (rc != timeoutStatus) return dbgpNotTaken;
  // The 8-bit counter wraps, so the report comes on the 1st, 257th, 513th time-out, and so on.
  if (dbgpTimeouts++ == 0) {
    err_printf(1, ERR_CLASS_NOTIFY_ONLY, "DBGP", __FILE__, __LINE__, "%s", "DBGP sem is already lock !!!\r\n");
  }
  return dbgpTimedOut;
}

}  // namespace

int dbg_itoa(char* buffer, std::uint64_t number, unsigned base, bool caps, int precision) {
  const char* digits = caps ? "0123456789ABCDEF" : "0123456789abcdef";
  char reversed[64];
  int n = 0;
  do {
    // The do-while gives "0" for zero. For 255, base 16 and precision 4, the digits "ff" get two
    // leading zeros, so the result is "00ff" with length 4.
    reversed[n++] = digits[number % base];
    number /= base;
  } while (number != 0);
  int length = 0;
  for (; length < precision - n; ++length) buffer[length] = '0';
  while (n > 0) buffer[length++] = reversed[--n];
  buffer[length] = '\0';
  return length;
}

int dbg_ftoa(char* buffer, double value, int decimals) {
  int n = 0;
  // Zero of either sign gets no minus sign, because value != 0.0 fails.
  if (std::signbit(value) && value != 0.0) {
    buffer[n++] = '-';
    value = -value;
  }
  if (!std::isfinite(value)) {
    const char* word = std::isnan(value) ? "nan" : "inf";
    // Copies the word with its terminator, but only its 3 letters count in the length.
    std::memcpy(buffer + n, word, 4);
    return n + 3;
  }
  double rounding = 0.5;
  for (int i = 0; i < decimals; ++i) rounding /= 10.0;
  // Adds half a unit of the last decimal, so 1.25 with 1 decimal becomes 1.30 and prints "1.3".
  value += rounding;
  int exponent = 0;
  // Only values of 2^32 and above are scaled into [1,10) so the whole part fits 32 bits. 5e9 with
  // 6 decimals prints "5.000000e9".
  if (value >= 4294967296.0) {
    while (value >= 10.0) {
      value /= 10.0;
      ++exponent;
    }
  }
  std::uint32_t whole = static_cast<std::uint32_t>(value);
  n += dbg_itoa(buffer + n, whole, 10, false, 0);
  buffer[n++] = '.';
  double rest = value - whole;
  for (int i = 0; i < decimals; ++i) {
    rest *= 10.0;
    int digit = static_cast<int>(rest);
    // The clamp stops floating-point error from producing a digit above 9.
    if (digit > 9) digit = 9;
    buffer[n++] = static_cast<char>('0' + digit);
    rest -= digit;
  }
  if (exponent != 0) {
    buffer[n++] = 'e';
    n += dbg_itoa(buffer + n, static_cast<std::uint64_t>(exponent), 10, false, 0);
  }
  buffer[n] = '\0';
  return n;
}

int dbg_vprintf(const char* format, va_list args) {
  // Before operating-system calls are allowed, no semaphore is touched.
  DbgpState dbgp = os_calls_allowed() ? takeDbgp() : dbgpNotTaken;
  if (dbgp == dbgpTimedOut) return 0;
  va_list own;
  // The copy is what the helpers take by reference and advance.
  va_copy(own, args);
  Output out;
  for (const char* p = format; p != nullptr && *p != '\0';) {
    if (*p != '%') {
      out.put(*p++);
    } else {
      p = convert(out, p + 1, own);
    }
  }
  va_end(own);
  out.area[out.used] = '\0';
  // DBGP is released before the final flush, so the last chunk reaches the sink without the lock.
  // Earlier chunks are flushed inside put while it is held.
  if (dbgp == dbgpTaken) sm_v(dbg_printf_sem);
  if (out.used > 0) dbg_output(out.area, out.used);
  // Counts every character produced across all chunks. After a time-out, 0 is returned with no
  // output.
  return out.total;
}
