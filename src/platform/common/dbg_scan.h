// Word scanners for debug-command procedures. A word is a run of bytes other
// than NUL, 1 to 32, 127 and 128 to 255. Each scanner reads word *index of the
// line and, on success, moves *index to the next word. They sit at the
// bottom so that command sets of every layer (kernel, XAPI) can use them.
#ifndef KELDO_PLATFORM_COMMON_DBG_SCAN_H
#define KELDO_PLATFORM_COMMON_DBG_SCAN_H

#include <cstdint>

constexpr std::uint32_t DBG_ERR_NO_WORD = 0x12000;   // no word, or ";" where a value is expected
constexpr std::uint32_t DBG_ERR_NO_DIGIT = 0x12002;  // a character that is no digit of the kind; index kept
constexpr int DBG_SCANSTR_SIZE = 256;                // result size of dbg_scanstr and dbg_scanstrn with maxlen 0

// Copies word number n (from 0) cut to size - 1 characters; 1 when it exists, else 0.
int get_substrings(const char* line, char* output, int n, int size);

// Leading "-" characters are dropped. maxlen 0: the result holds DBG_SCANSTR_SIZE
// bytes; otherwise maxlen bytes (at most maxlen - 1 characters).
std::uint32_t dbg_scanstrn(const char* line, int* index, char* result, int maxlen);
std::uint32_t dbg_scanstr(const char* line, int* index, char* result);
// Decimal digits only (the first 10 characters of the word count).
std::uint32_t dbg_scanint(const char* line, int* index, int* result);
std::uint32_t dbg_scanunsignedshort(const char* line, int* index, std::uint16_t* result);
// As dbg_scanint, with one leading "-" allowed.
std::uint32_t dbg_scansignedint(const char* line, int* index, int* result);
// Hexadecimal digits after an optional "0x".
std::uint32_t dbg_scanhex(const char* line, int* index, std::uint32_t* result);
// "0x" and hexadecimal digits; otherwise decimal when every digit is decimal, else hexadecimal.
std::uint32_t dbg_scan32(const char* line, int* index, std::uint32_t* result);
// dbg_scan32 as 0 or 1; every failure is DBG_ERR_NO_WORD.
std::uint32_t dbg_scanbool(const char* line, int* index, std::uint8_t* result);
// Six groups of one or two hexadecimal digits separated by "-" or ":".
std::uint32_t dbg_scanmac(const char* line, int* index, std::uint8_t result[6]);

// An optional "-", then "0x" (base 16), "0b" (base 2), "0" (base 8) or base 10
// digits up to the first non-digit; end (when not null) receives that position.
long dbg_ctoi(const char* text, const char** end);
void str_tolower(char* text);
// True when word *index begins with "on".
bool is_on_str(const char* line, int* index);
void dbg_swap_long(void* address);
void dbg_swap_word(void* address);

#endif
