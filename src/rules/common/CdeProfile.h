// The text of a node's CDE parameter profile and how a parameter is read
// from it, as pure functions over the text. The profile readers of the rule
// sets put the file access around them; what differs between the readers
// (how many words a line gives, how long a value text stays, the text of one
// failure line) is a CdeProfileVariant.
//
// A profile is lines ending at '\n'; empty lines do not count. A line whose
// first character after leading blanks (' ' only, not tabs) is '/' or '#' is
// a comment. A parameter line holds the name and its values separated by
// blanks or tabs. From the second line on, a line that is exactly "end" ends
// the part that is read ("end\r" does not).
//
// Each function appends the lines it has to say to a CdeLines, in order; the
// caller writes them to its log.
#ifndef KELDO_RULES_COMMON_CDEPROFILE_H
#define KELDO_RULES_COMMON_CDEPROFILE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

typedef std::vector<std::string> CdeLines;

// A word or a value text slot of the callers' arrays, terminator included.
constexpr std::size_t cdeWordSlot = 80;

// Bits of the format of the values form.
enum CdeFormat : unsigned {
  cdeFormatHex = 1,     // numbers are hexadecimal, else decimal
  cdeFormatText = 2,    // the values as texts
  cdeFormatNumber = 4,  // the values as numbers
};

struct CdeProfileVariant {
  std::size_t maxWords;          // words taken from a parameter line, the name included
  std::size_t textCut;           // characters a value text keeps
  const char* numberFailPrefix;  // first failure line of the number form: prefix, name, " from CDE profile fail!"
};

// The MgchMgsl reader: 35 words, value texts of 35 characters.
extern const CdeProfileVariant cdeMgslVariant;
// The MgchUpsl reader: 5 words, value texts of 5 characters.
extern const CdeProfileVariant cdeUpslVariant;

// The words of a parameter line, at most maxWords, each cut to
// cdeWordSlot - 1 characters. Split at blanks (runs count as one), pieces
// beginning with a tab or '\r' skipped. Fewer than two words: says "the
// separator is Tab " and splits again at tabs, skipping pieces beginning with
// a blank or '\r'; this second split sees the line only up to the blank that
// ended its first piece, if one did.
std::vector<std::string> cdeProfile_tokenize(const std::string& line, std::size_t maxWords, CdeLines& lines);

// The words of the first non-comment line holding name (a case-sensitive
// substring anywhere in the line), from the name on; the name is word 0.
// No line in the text: no word and no line said. Not found: "read CDE line
// fail!" and no word. A line "end" reached first: the words of an empty line.
std::vector<std::string> cdeProfile_parameterWords(const std::string& profile, const std::string& name,
                                                   std::size_t maxWords, CdeLines& lines);

// A value word as a number: leading white space and a sign allowed, in base
// 16 also "0x"; stops at the first character that is no digit; no digit
// gives 0. Saturates at the signed 32-bit limits, kept as unsigned 32 bits.
std::uint32_t cdeProfile_toNumber(const std::string& word, bool hex);

// A value word as the text returned: cut after textCut characters, then a
// last '\r' dropped.
std::string cdeProfile_valueText(const std::string& word, std::size_t textCut);

// The number form: the first value of name, 1; or 0 with its lines and
// value untouched.
int cdeProfile_readNumber(const std::string& profile, const std::string& name, std::uint32_t& value, bool hex,
                          const CdeProfileVariant& variant, CdeLines& lines);

// Where the values form puts what it finds. Value i goes into texts[i]
// (without terminator: the caller clears the slots), lengths[i] and
// numbers[i]; the arrays hold variant.maxWords - 1 entries. texts or numbers
// may be null, which skips that form.
struct CdeValuesOut {
  char (*texts)[cdeWordSlot];
  std::uint32_t* lengths;
  std::uint32_t* numbers;
  std::uint32_t* count;  // the number of values; 0xFFFFFFFF when no line was found
};

// The values form with a format of CdeFormat bits: 1 when name has at least
// one value, else 0 with its line. The count is always written.
int cdeProfile_readValues(const std::string& profile, const std::string& name, const CdeValuesOut& out,
                          unsigned format, const CdeProfileVariant& variant, CdeLines& lines);

#endif
