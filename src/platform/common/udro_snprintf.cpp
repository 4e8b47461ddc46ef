/*
 * Formats a printf-style text into a bounded buffer by walking the format one character at a time
 * through a small state machine (flags, width, dot, precision, length letter, conversion). The
 * settings of each conversion are gathered in a Field and handed to convert, which reads the
 * argument and calls the integer, float or string printer. Every printer emits through
 * printCharInBuffer into one Output, which stores only below maxLength but counts every character,
 * so the final count is the length the whole text would have. udro_vsnprintf works on its own copy
 * of the argument list, then puts the NUL at the count or at the buffer's last byte, whichever is
 * lower.
 */
#include "platform/common/udro_snprintf.h"

#include <climits>
#include <cmath>
#include <cstdint>

namespace {

// Where the format parser stands between two characters.
enum ParseState { stDefault, stFlags, stWidth, stDot, stPrecision, stModifier, stConversion, stDone };

// Flag bits of one conversion.
constexpr unsigned flLeft = 1;       // "-"
constexpr unsigned flPlus = 2;       // "+"
constexpr unsigned flBlank = 4;      // " "
constexpr unsigned flAlternate = 8;  // "#": accepted, no effect
constexpr unsigned flZero = 16;      // "0"
constexpr unsigned flUpper = 32;     // "X", "E", "G"
constexpr unsigned flUnsigned = 64;  // "o", "u", "x", "X"

// Length modifiers (cflags).
enum LengthModifier { lmNone = 0, lmShort = 1, lmLong = 2, lmLongDouble = 3, lmLongLong = 4 };

// Settings of one conversion, reset to these defaults after each conversion so nothing carries
// into the next one.
struct Field {
  unsigned flags = 0;
  LengthModifier cflags = lmNone;
  int min = 0;   // width
  int max = -1;  // precision; -1: none given
};

// Wider widths and precisions only produce more padding than anyone can store;
// the cap keeps the accumulation from overflowing.
constexpr int maxFieldValue = INT_MAX / 10 - 9;

// Precisions above 16 are cut to 16, so pow10Table[max] stays inside its 17 entries and 10^16
// still fits 64 bits.
constexpr int maxFloatDecimals = 16;
constexpr int maxIntDigits = 22;          // 64 bits in octal
constexpr int maxFloatIntDigits = 310;    // the largest double has 309
constexpr int maxPowersOfTen = 100;       // taken off a huge value before it counts as 0
// Entry k is 10 to the power k, indexed by the precision in convertFloat.
constexpr std::uint64_t pow10Table[maxFloatDecimals + 1] = {
    1ULL,          10ULL,          100ULL,          1000ULL,          10000ULL,          100000ULL,
    1000000ULL,    10000000ULL,    100000000ULL,    1000000000ULL,    10000000000ULL,    100000000000ULL,
    1000000000000ULL, 10000000000000ULL, 100000000000000ULL, 1000000000000000ULL, 10000000000000000ULL};

struct Output {
  char* buffer;
  std::size_t maxLength;
  std::size_t currentLength;  // counts what did not fit too
};

// Stores c only while there is room but always counts it: with maxLength 4, "hello" stores "hell"
// and leaves currentLength at 5.
void printCharInBuffer(Output& out, char c) {
  if (out.currentLength < out.maxLength) out.buffer[out.currentLength] = c;
  ++out.currentLength;
}

// A count of zero or less prints nothing, so callers may pass a negative fill.
void printRepeated(Output& out, char c, long n) {
  for (; n > 0; --n) printCharInBuffer(out, c);
}

// Digits held least significant first, printed most significant first.
void printReversed(Output& out, const char* digits, int n) {
  while (n > 0) printCharInBuffer(out, digits[--n]);
}

// Any character that is not a flag gives 0, which ends stFlags; a repeated flag just sets the same
// bit again.
unsigned flagBit(char c) {
  switch (c) {
    case '-': return flLeft;
    case '+': return flPlus;
    case ' ': return flBlank;
    case '#': return flAlternate;
    case '0': return flZero;
    default: return 0;
  }
}

// A minus beats "+" and " ", and "+" beats " "; NUL means no sign is printed or counted.
char signOf(bool negative, unsigned flags) {
  if (negative) return '-';
  if (flags & flPlus) return '+';
  if (flags & flBlank) return ' ';
  return '\0';
}

// A precision starts at -1, so its first digit resets it to 0 (".12": -1, 0, 1, 12). The cap holds
// the result within int: from 214748354 the largest step gives 2147483549, and digits after the
// cap are dropped.
void accumulate(int& field, char digit) {
  if (field < 0) field = 0;
  if (field < maxFieldValue) field = field * 10 + (digit - '0');
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The fill counts the whole output: a precision shorter than the text cuts it.
void convertString(Output& out, const char* value, unsigned flags, int min, int max) {
  // The two callers differ: "%s" of null gets room 0 from convert and prints nothing, while "%8s"
  // gets room 8, fill 2, and prints two blanks then "<NULL>".
  const char* text = value != nullptr ? value : "<NULL>";
  long length = 0;
  while (text[length] != '\0') ++length;
  long fill = min > length ? min - length : 0;
  // Room is the precision and bounds the padding as well as the text: "%.3s" of "abcdef" prints
  // "abc".
  long room = max;
  if (!(flags & flLeft)) {
    for (; fill > 0 && room > 0; --fill, --room) printCharInBuffer(out, ' ');
  }
  for (const char* p = text; *p != '\0' && room > 0; ++p, --room) printCharInBuffer(out, *p);
  if (flags & flLeft) {
    for (; fill > 0 && room > 0; --fill, --room) printCharInBuffer(out, ' ');
  }
}

// "%05d" of -42: n 2, zeros 0, blanks 5-2-1 = 2; the "0" flag turns them into zeros, giving
// "-0042". "%-6.3x" of 255: zeros 1, blanks 3, giving "0ff   ".
void convertInteger(Output& out, std::uint64_t magnitude, bool negative, unsigned base, int min, int max,
                    unsigned flags) {
  // No precision counts as 0, so only the digits set the least length; the do-while still gives
  // one "0" digit for a value of 0.
  if (max < 0) max = 0;
  // Unsigned conversions never print a sign, even with "+" or " ".
  char sign = (flags & flUnsigned) ? '\0' : signOf(negative, flags);
  const char* digitSet = (flags & flUpper) ? "0123456789ABCDEF" : "0123456789abcdef";
  char digits[maxIntDigits];
  int n = 0;
  do {
    digits[n++] = digitSet[magnitude % base];
    magnitude /= base;
  } while (magnitude != 0 && n < maxIntDigits);
  long zeros = max - n;
  long blanks = static_cast<long>(min) - (max > n ? max : n) - (sign != '\0' ? 1 : 0);
  if (zeros < 0) zeros = 0;
  if (blanks < 0) blanks = 0;
  // With "0" the width padding goes after the sign as zeros; with "-" as well, nothing trails.
  if (flags & flZero) {
    if (blanks > zeros) zeros = blanks;
    blanks = 0;
  }
  if (!(flags & flLeft)) printRepeated(out, ' ', blanks);
  if (sign != '\0') printCharInBuffer(out, sign);
  printRepeated(out, '0', zeros);
  printReversed(out, digits, n);
  if (flags & flLeft) printRepeated(out, ' ', blanks);
}

// The whole part of u, exact where it fits 64 bits; beyond, taken off power by
// power of ten, and 0 for a value no hundred powers bring into range (and for
// infinities and NaN, which no power brings there either).
bool splitFloat(double u, double& whole, double& fraction) {
  double scaled = u;
  // Worked cases: 1e20 is divided 11 times to below 2^31 and keeps its whole part; 1e200 would
  // need 191 divisions, so it becomes 0 at the hundredth; an infinity stays infinite and also ends
  // at 100; NaN fails every comparison, enters the loop and is caught at once by scaled == scaled.
  for (int powers = 0; !(scaled < 2147483648.0); ++powers) {
    if (powers == maxPowersOfTen || !(scaled == scaled)) {
      whole = fraction = 0.0;
      return false;
    }
    scaled /= 10.0;
  }
  whole = std::floor(u);
  fraction = u - whole;
  return true;
}

// Integer digits of a whole double, least significant first.
int wholeDigits(double whole, char* digits) {
  int n = 0;
  if (whole < 18446744073709551616.0) {
    std::uint64_t v = static_cast<std::uint64_t>(whole);
    do {
      digits[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0);
    return n;
  }
  // Beyond 64 bits the digits are those of the double's decimal approximation.
  double x = whole;
  do {
    double q = std::floor(x / 10.0);
    // The digit is the fraction of x/10 times ten, raised by 0.05 against rounding loss and
    // clamped to 0..9; the bound keeps n inside the 310-character array.
    int d = static_cast<int>((x / 10.0 - q + 0.05) * 10.0);
    digits[n++] = static_cast<char>('0' + (d < 0 ? 0 : d > 9 ? 9 : d));
    x = q;
  } while (x >= 1.0 && n < maxFloatIntDigits);
  return n;
}

// "%.2f" of 2.996: 99.6 hundredths gives 99, the 0.6 rest rounds up to 100, which reaches the unit
// 100 and carries, giving "3.00". "%08.2f" of -3.5: fill 8-1-2-1-1 = 3, printed as "-0003.50".
void convertFloat(Output& out, double value, int min, int max, unsigned flags) {
  if (max < 0) max = 6;
  if (max > maxFloatDecimals) max = maxFloatDecimals;
  // Minus zero is not below 0, so it prints without a minus.
  char sign = signOf(value < 0, flags);
  double whole = 0.0;
  double fraction = 0.0;
  splitFloat(std::fabs(value), whole, fraction);
  // Rounded half up; a fraction that rounds to a whole unit carries over.
  const std::uint64_t unit = pow10Table[max];
  double scaled = fraction * static_cast<double>(unit);
  std::uint64_t decimals = static_cast<std::uint64_t>(scaled);
  if (scaled - static_cast<double>(decimals) >= 0.5) ++decimals;
  if (decimals >= unit) {
    whole += 1.0;
    decimals -= unit;
  }
  char intDigits[maxFloatIntDigits];
  int nInt = wholeDigits(whole, intDigits);
  char fracDigits[maxFloatDecimals];
  // The fraction's digits are taken least significant first, so printReversed restores their
  // order.
  for (int i = 0; i < max; ++i, decimals /= 10) fracDigits[i] = static_cast<char>('0' + decimals % 10);
  // The point is counted even where no decimal follows it.
  long fill = static_cast<long>(min) - nInt - max - 1 - (sign != '\0' ? 1 : 0);
  if (fill < 0) fill = 0;
  if (flags & flZero) {
    if (sign != '\0') printCharInBuffer(out, sign);
    printRepeated(out, '0', fill);
    fill = 0;
  } else {
    if (!(flags & flLeft)) printRepeated(out, ' ', fill);
    if (sign != '\0') printCharInBuffer(out, sign);
  }
  printReversed(out, intDigits, nInt);
  if (max > 0) {
    printCharInBuffer(out, '.');
    printReversed(out, fracDigits, max);
  }
  if (flags & flLeft) printRepeated(out, ' ', fill);
}

// Each argument is read with the type its length letter names.
std::int64_t signedArg(LengthModifier cflags, va_list& args) {
  if (cflags == lmLongLong) return va_arg(args, long long);
  if (cflags == lmLong) return va_arg(args, long);
  return va_arg(args, int);
}

std::uint64_t unsignedArg(LengthModifier cflags, va_list& args) {
  if (cflags == lmLongLong) return va_arg(args, unsigned long long);
  if (cflags == lmLong) return va_arg(args, unsigned long);
  return va_arg(args, unsigned int);
}

// "L" reads a long double and narrows it to double; without "L" a float argument has already been
// promoted to double.
double floatArg(LengthModifier cflags, va_list& args) {
  if (cflags == lmLongDouble) return static_cast<double>(va_arg(args, long double));
  return va_arg(args, double);
}

// The stored count includes characters that did not fit, narrowed to the type the length letter
// names.
void storeLength(LengthModifier cflags, std::size_t length, va_list& args) {
  switch (cflags) {
    case lmShort: *va_arg(args, short*) = static_cast<short>(length); break;
    case lmLong: *va_arg(args, long*) = static_cast<long>(length); break;
    case lmLongLong: *va_arg(args, long long*) = static_cast<long long>(length); break;
    default: *va_arg(args, int*) = static_cast<int>(length); break;
  }
}

// The Field is passed by value so "X" can add flUpper for this conversion only. Each value
// conversion reads exactly one argument, so later ones stay aligned even where nothing is printed;
// "%" and unknown letters read none.
void convert(Output& out, char conversion, Field field, va_list& args) {
  switch (conversion) {
    case 'd':
    case 'i': {
      std::int64_t v = signedArg(field.cflags, args);
      // Subtracting in unsigned arithmetic gives the magnitude of the most negative value too:
      // -9223372036854775808 becomes 9223372036854775808.
      std::uint64_t magnitude = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
      convertInteger(out, magnitude, v < 0, 10, field.min, field.max, field.flags);
      break;
    }
    case 'o':
      convertInteger(out, unsignedArg(field.cflags, args), false, 8, field.min, field.max, field.flags | flUnsigned);
      break;
    case 'u':
      convertInteger(out, unsignedArg(field.cflags, args), false, 10, field.min, field.max, field.flags | flUnsigned);
      break;
    case 'X':
      field.flags |= flUpper;
      [[fallthrough]];
    case 'x':
      convertInteger(out, unsignedArg(field.cflags, args), false, 16, field.min, field.max, field.flags | flUnsigned);
      break;
    // The pointer is printed as bare hex digits, without any prefix.
    case 'p':
      convertInteger(out, reinterpret_cast<std::uintptr_t>(va_arg(args, void*)), false, 16, field.min, field.max,
                     field.flags | flUnsigned);
      break;
    case 'f':
      convertFloat(out, floatArg(field.cflags, args), field.min, field.max, field.flags);
      break;
    case 'e':
    case 'E':
    case 'g':
    case 'G':
      floatArg(field.cflags, args);
      break;
    // A char argument arrives promoted to int.
    case 'c':
      printCharInBuffer(out, static_cast<char>(va_arg(args, int)));
      break;
    case 's': {
      const char* text = va_arg(args, const char*);
      int max = field.max;
      // Without a precision the text's own length is the room; null counts as length 0.
      if (max < 0) {
        std::size_t length = 0;
        while (text != nullptr && text[length] != '\0') ++length;
        max = length > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(length);
      }
      // Raising room to the width leaves space for the padding.
      if (field.min > max) max = field.min;
      convertString(out, text, field.flags, field.min, max);
      break;
    }
    case 'n':
      storeLength(field.cflags, out.currentLength, args);
      break;
    case '%':
      printCharInBuffer(out, '%');
      break;
    default:
      break;
  }
}

// A state that does not advance format always changes state (stFlags hands the same character to
// stWidth), so the loop reaches the NUL and stops there in any state.
void convTypeToChars(Output& out, const char* format, va_list& args) {
  ParseState state = stDefault;
  Field field;
  while (state != stDone) {
    char ch = *format;
    // A format ending inside a conversion stops there: that conversion prints nothing and its
    // argument is never read.
    if (ch == '\0') {
      state = stDone;
      continue;
    }
    switch (state) {
      case stDefault:
        if (ch == '%') {
          state = stFlags;
        } else {
          printCharInBuffer(out, ch);
        }
        ++format;
        break;
      case stFlags:
        if (flagBit(ch) != 0) {
          field.flags |= flagBit(ch);
          ++format;
        } else {
          state = stWidth;
        }
        break;
      case stWidth:
        if (isDigit(ch)) {
          accumulate(field.min, ch);
          ++format;
        } else {
          if (ch == '*') {
            // A "*" width is read from the next int argument, before the value it formats.
            field.min = va_arg(args, int);
            ++format;
          }
          state = stDot;
        }
        break;
      case stDot:
        if (ch == '.') ++format;
        state = ch == '.' ? stPrecision : stModifier;
        break;
      case stPrecision:
        if (isDigit(ch)) {
          accumulate(field.max, ch);
          ++format;
        } else {
          if (ch == '*') {
            field.max = va_arg(args, int);
            ++format;
          }
          state = stModifier;
        }
        break;
      case stModifier:
        if (ch == 'h') {
          field.cflags = lmShort;
        } else if (ch == 'l') {
          field.cflags = lmLong;
          // A second "l" is looked at one character ahead; its first "l" is consumed here and the
          // other by the general step below.
          if (format[1] == 'l') {
            field.cflags = lmLongLong;
            ++format;
          }
        } else if (ch == 'L') {
          field.cflags = lmLongDouble;
        }
        // Consumes the length letter (the last one of "ll"); with none, the current character is
        // the conversion.
        if (field.cflags != lmNone) ++format;
        state = stConversion;
        break;
      case stConversion:
        convert(out, ch, field, args);
        ++format;
        // A "w" also swallows the next character, unless it is the format's end.
        if (ch == 'w' && *format != '\0') ++format;
        field = Field();
        state = stDefault;
        break;
      case stDone:
        break;
    }
  }
}

}  // namespace

// The helpers advance a local copy of the list through a reference, which a va_list parameter
// cannot always give, since on some platforms va_list is an array type.
int udro_vsnprintf(char* str, std::size_t count, const char* fmt, va_list args) {
  Output out{str, count, 0};
  va_list own;
  va_copy(own, args);
  convTypeToChars(out, fmt, own);
  va_end(own);
  // With count 4 and "hello", index 3 gets the NUL, leaving "hel", and 5 is returned; with count 0
  // nothing is written at all.
  if (count != 0) str[out.currentLength < count - 1 ? out.currentLength : count - 1] = '\0';
  // Counts beyond INT_MAX are reported as INT_MAX.
  return out.currentLength > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(out.currentLength);
}

int udro_snprintf(char* str, std::size_t count, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int n = udro_vsnprintf(str, count, fmt, args);
  va_end(args);
  return n;
}
