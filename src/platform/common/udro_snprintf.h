// The node's own bounded formatter. It formats like the C library routine of
// the same shape, but with no locale, no allocation and its own rules:
//  - conversions d i o u x X p c s f n % ; e E g G use up their value and print
//    nothing; "w" prints nothing and swallows the next format character;
//  - "%s" of null prints nothing unless a width asks for room ("%8s": "  <NULL>");
//  - "f" takes at most 16 decimals; fractions are exact in 64 bits;
//  - nothing is ever stored at or beyond count, but every character is counted.
#ifndef KELDO_PLATFORM_COMMON_UDRO_SNPRINTF_H
#define KELDO_PLATFORM_COMMON_UDRO_SNPRINTF_H

#include <cstdarg>
#include <cstddef>

// Returns the length the complete output has (it may exceed count - 1). With
// count non-zero the stored text is always NUL-terminated.
int udro_snprintf(char* str, std::size_t count, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
int udro_vsnprintf(char* str, std::size_t count, const char* fmt, va_list args);

#endif
