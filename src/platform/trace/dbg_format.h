// The debug console's own formatting engine behind dbg_printf. Conversions:
// d i u o O x X p c s f n %, flags - + blank # 0 *, precision, sizes h l ll.
// There is no e, E, g or G: another letter prints itself. Output goes to the
// console sink in chunks of 511 characters.
//  - "l" reads a long at full width; "ll" reads a long long and keeps its low
//    32 bits; "h" keeps the low 16 bits (sign-extended for d and i).
//  - "%p" prints the whole address in hexadecimal; "%s" of null "(null)".
//  - "#" with x or X puts "0x" or "0X" first and raises the precision by 2
//    ("%#x" of 5 is "0x05"); with o it puts "0" first and raises it by 1.
//  - "f" writes the point even without decimals ("%.0f" of 2.5 is "3.").
//  - "n" stores the characters in the current chunk, not the total.
#ifndef KELDO_PLATFORM_TRACE_DBG_FORMAT_H
#define KELDO_PLATFORM_TRACE_DBG_FORMAT_H

#include <cstdarg>
#include <cstdint>

// The number of characters produced; 0, printing nothing, after a time-out
// on the "DBGP" semaphore.
int dbg_vprintf(const char* format, va_list args);

// Digits of number in base (capitals for letters when caps), at least one,
// zero-padded to precision; NUL-terminated. Gives the digit count.
int dbg_itoa(char* buffer, std::uint64_t number, unsigned base, bool caps, int precision);
// "-" for a negative value, the integer part, ".", decimals digits, and "e"
// with a decimal exponent for values of 2^32 or more. NUL-terminated.
int dbg_ftoa(char* buffer, double value, int decimals);

#endif
